#pragma once

#include <string>
#include <string_view>

// The length of the part of a page that can hold its head: up to "</head", "<body", "</html", or the
// first tag or non-blank text that cannot stand in a head, whichever comes first; the whole input
// when none does. Comments, declarations, and the contents of title, style and script are skipped as
// units, so a "<body" inside them does not count.
size_t HtmlHeadLength(std::string_view page);

// The character set a page declares in its head bytes: a byte-order mark, else the first meta
// element's charset attribute or the charset in an http-equiv content. Empty when none.
std::string HtmlDeclaredCharset(std::string_view head);

// Head bytes as UTF-8 for the parser: by the declared character set, else UTF-8 when valid, else
// Windows-1252. A byte-order mark is removed.
std::string HtmlHeadToUtf8(std::string_view head);
