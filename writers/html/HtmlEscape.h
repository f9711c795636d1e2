#pragma once

#include <QString>

// Escaping of the texts that HTML listings put into a page, each for the place it goes. Texts shown in
// the page (all but URLs) show the bytes of names that are not UTF-8 as ShowUndecodableBytes does.

// Element text: & " ' < > as entities, then each pair of blanks (taken from the left, without
// overlap) as "&nbsp;&nbsp;", so that runs of blanks survive.
QString EscapeHtmlText(const QString& text);

// Attribute value between double or single quotes: & " ' < > as entities.
QString EscapeHtmlAttribute(const QString& text);

// Contents of a JavaScript string literal between single or double quotes, safe inside a
// <script> element too: backslash, quotes, line breaks, U+2028/U+2029, < > & and controls as escapes.
QString EscapeScriptString(const QString& text);

// Contents of a CSS string literal between double quotes, safe inside a <style> element.
QString EscapeCssString(const QString& text);

// Contents of a <script> or <style> element taken from a file or an option: every "</" that would
// close the element ("</script", "</style", any case) gets its slash escaped ("<\/"), which JavaScript
// and CSS read as the same text.
QString NeutraliseRawText(const QString& text, const QString& elementName);

// A file path or name for a URL (before attribute escaping): the characters a URL parser would read
// otherwise ("%", "#", "?", "\", controls) and the bytes of names that are not valid UTF-8 (kept as
// lone surrogates U+DC80..U+DCFF) are percent-encoded, so the link reaches the listed file.
QString EncodeUrlPath(const QString& path);
