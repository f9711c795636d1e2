#pragma once

#include <QString>

class CAmReadContext;
struct DocumentProperties;

// Readers of documents whose properties are XML. Each returns true when it found its XML part; fields
// are assigned from that part only, a path that matches nothing emptying its field. A part that is there
// but cannot be read, or is refused (XmlSelection), is reported to the context as a problem of the file.

// Office Open XML (.docx, .xlsx, .pptx ...): docProps/core.xml and docProps/app.xml.
bool ReadOoxmlProperties(const QString& path, DocumentProperties& properties, const CAmReadContext& context);
// OpenDocument (.odt, .ods ...): meta.xml.
bool ReadOdfProperties(const QString& path, DocumentProperties& properties, const CAmReadContext& context);
// EPUB: the first entry matching "*.opf".
bool ReadEpubProperties(const QString& path, DocumentProperties& properties, const CAmReadContext& context);
// FictionBook, plain (.fb2) and zipped (the first "*.fb2" entry); both decoded by their XML declaration.
bool ReadFb2Properties(const QString& path, DocumentProperties& properties, const CAmReadContext& context);
bool ReadFb2ZipProperties(const QString& path, DocumentProperties& properties, const CAmReadContext& context);
