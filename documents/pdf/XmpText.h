#pragma once

#include <QString>

// Reads an XMP text as the body of a PDF literal string: escapes undone, parentheses balanced, line
// breaks kept only in UTF-16 text (which begins with U+00FE U+00FF and is then decoded from the low
// bytes of its characters). Empty for a result of 4,094 characters or more.
QString XmpUnescape(const QString& text);
