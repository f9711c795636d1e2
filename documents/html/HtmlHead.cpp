/*
 * Finds where the head of a raw HTML page ends, reads the character set the page declares, and
 * turns the head bytes into UTF-8. HtmlHeadLength walks the bytes tag by tag with small ASCII
 * helpers and stops at the first tag or text that cannot stand in a head. HtmlDeclaredCharset
 * checks for a byte-order mark, then searches meta tags. HtmlHeadToUtf8 uses that result to choose
 * a converter after stripping the mark. ReadHtmlBytes cuts the page with HtmlHeadLength before it
 * converts, so the charset search and the conversion see only head bytes.
 */
#include "documents/html/HtmlHead.h"

#include "documents/xml/TextEncoding.h"

#include <algorithm>
#include <array>

namespace {

// Lowers ASCII letters only; bytes of 0x80 and up, such as parts of UTF-8 sequences, pass through
// unchanged.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':' || c == '.';
}

// Case-insensitive search for an ASCII needle (given in lower case) from position from.
size_t FindNoCase(std::string_view text, std::string_view needle, size_t from) {
    // When from lies past the last place the needle could start, the loop never runs and npos is
    // returned.
    if (needle.empty() || text.size() < needle.size())
        return std::string_view::npos;
    for (size_t i = from; i + needle.size() <= text.size(); ++i) {
        // The needle must already be lower case, because only the text bytes are lowered before
        // comparing.
        if (Lower(text[i]) != needle[0])
            continue;
        size_t k = 1;
        while (k < needle.size() && Lower(text[i + k]) == needle[k])
            ++k;
        if (k == needle.size())
            return i;
    }
    return std::string_view::npos;
}

// The name is lowered and capped at 32 characters, so an overlong name matches no head element. It
// is empty when the byte at at is no name character, as in "< p" or "<3".
std::string TagName(std::string_view page, size_t at) {
    std::string name;
    while (at < page.size() && IsNameChar(page[at]) && name.size() < 32)
        name += Lower(page[at++]);
    return name;
}

// The end of a tag starting at i ("<" ...): after its ">" outside quotes, or the end of the input.
size_t TagEnd(std::string_view page, size_t i) {
    // A quoted attribute value may hold ">" without ending the tag: in <meta content="a>b">, the
    // first ">" is skipped. An unclosed quote runs to the end of the input.
    char quote = 0;
    for (; i < page.size(); ++i) {
        const char c = page[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return page.size();
}

// Elements that may stand in a head (those whose content is skipped as text are handled apart).
constexpr std::array<std::string_view, 9> kHeadElements = {"html", "head",     "title", "meta",  "link",
                                                           "base", "noscript", "style", "script"};

// The comparison is exact, so it relies on TagName having lowered the name.
bool IsHeadElement(const std::string& name) {
    return std::find(kHeadElements.begin(), kHeadElements.end(), name) != kHeadElements.end();
}

} // namespace

size_t HtmlHeadLength(std::string_view page) {
    size_t i = 0;
    // A UTF-8 byte-order mark is skipped but still counted in the length.
    if (page.substr(0, 3) == "\xEF\xBB\xBF")
        i = 3;
    while (i < page.size()) {
        const char c = page[i];
        if (IsSpace(c)) {
            ++i;
            continue;
        }
        if (c != '<')
            return i; // text belongs to the body
        // A comment ends after its "-->". An unterminated comment swallows the rest, which gives
        // page.size().
        if (page.substr(i, 4) == "<!--") {
            const size_t end = page.find("-->", i + 4);
            i = end == std::string_view::npos ? page.size() : end + 3;
            continue;
        }
        // "<!DOCTYPE ...>" and "<?xml ...?>" end at their first ">", without any quote handling.
        if (i + 1 < page.size() && (page[i + 1] == '!' || page[i + 1] == '?')) {
            const size_t end = page.find('>', i + 2);
            i = end == std::string_view::npos ? page.size() : end + 1;
            continue;
        }
        const bool closing = i + 1 < page.size() && page[i + 1] == '/';
        const std::string name = TagName(page, i + (closing ? 2 : 1));
        if (name.empty())
            return i; // "<" that opens no tag is text
        if (closing) {
            // Returning i leaves the closing tag itself outside the head.
            if (name == "head" || name == "html" || name == "body")
                return i;
            // A closing tag such as "</div>" belongs to no head element, so the head ends there.
            if (!IsHeadElement(name))
                return i;
            i = TagEnd(page, i);
            continue;
        }
        if (!IsHeadElement(name))
            return i; // body, or anything else that starts the body
        i = TagEnd(page, i);
        // For raw-text elements, i jumps to the matching close tag, for example "</script", and
        // stays on it. The next pass then handles it as a closing head element. A missing close
        // tag makes the whole input head.
        if (name == "title" || name == "style" || name == "script") {
            const std::string close = "</" + name;
            const size_t end = FindNoCase(page, close, i);
            if (end == std::string_view::npos)
                return page.size();
            i = end;
        }
    }
    return page.size();
}

std::string HtmlDeclaredCharset(std::string_view head) {
    // A byte-order mark wins over anything a meta tag says.
    if (head.substr(0, 3) == "\xEF\xBB\xBF")
        return "UTF-8";
    if (head.substr(0, 2) == "\xFF\xFE")
        return "UTF-16LE";
    if (head.substr(0, 2) == "\xFE\xFF")
        return "UTF-16BE";
    size_t from = 0;
    while (true) {
        // Each pass examines one meta tag, and from moves past it, so a tag without a usable
        // charset leads on to the next one.
        const size_t meta = FindNoCase(head, "<meta", from);
        if (meta == std::string_view::npos)
            return {};
        const size_t end = TagEnd(head, meta);
        const std::string_view tag = head.substr(meta, end - meta);
        from = end;
        // "charset" is matched anywhere in the tag, including inside a content value such as
        // "text/html; charset=iso-8859-1". An "=" must follow it, with only spaces in between.
        size_t at = FindNoCase(tag, "charset", 0);
        if (at == std::string_view::npos)
            continue;
        at += 7;
        while (at < tag.size() && IsSpace(tag[at]))
            ++at;
        if (at >= tag.size() || tag[at] != '=')
            continue;
        ++at;
        // Spaces and quotes are skipped, so charset = "utf-8" yields utf-8.
        while (at < tag.size() && (IsSpace(tag[at]) || tag[at] == '"' || tag[at] == '\''))
            ++at;
        std::string name;
        // The name keeps its original case and is capped at 40 characters.
        while (at < tag.size() && IsNameChar(tag[at]) && name.size() < 40)
            name += tag[at++];
        // An empty value, as in charset="", moves the search on to the next meta tag.
        if (!name.empty())
            return name;
    }
}

std::string HtmlHeadToUtf8(std::string_view head) {
    // The charset is read before the mark is removed, because the mark decides it.
    std::string charset = HtmlDeclaredCharset(head);
    if (head.substr(0, 3) == "\xEF\xBB\xBF")
        head.remove_prefix(3);
    else if (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF")
        head.remove_prefix(2);
    // The name is lowered both for the comparisons below and for CharsetToUtf8.
    std::transform(charset.begin(), charset.end(), charset.begin(), Lower);
    const bool utf16 = charset.rfind("utf-16", 0) == 0;
    // Without its byte-order mark a page that says UTF-16 in a meta element read as ASCII is not UTF-16.
    if (utf16 && charset.size() > 6) {
        if (auto text = CharsetToUtf8(head, charset))
            return *text;
    } else if (!charset.empty() && !utf16 && charset != "utf-8" && charset != "utf8") {
        if (auto text = CharsetToUtf8(head, charset))
            return *text;
    }
    return AnsiToUtf8(head);
}
