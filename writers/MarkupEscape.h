#pragma once

#include <QString>

// Escaping of text for HTML and XML, shared by the HTML and the workbook writers.

// The entity that stands for & " ' < >, null for any other unit.
const char* MarkupEntity(char16_t unit);

// Which characters escaped text may hold besides the entities.
enum class MarkupCharacters {
    Any, // every other character stays as it is
    Xml, // a character XML 1.0 does not allow (a control other than tab, line feed and carriage return,
         // U+FFFE, U+FFFF) becomes U+FFFD
};

// Element text or an attribute value between either quote: & " ' < > as their entities, lone surrogates
// as ShowUndecodableBytes shows them. Runs of blanks stay as they are. A text with nothing to change comes
// back shared, not copied.
QString EscapeMarkup(const QString& text, MarkupCharacters characters);
