#pragma once

#include <QString>

class XmlDocument;
struct DocumentProperties;

// Readers of documents whose properties are XML. Each returns true when it found its XML part; fields
// are assigned from that part only, a path that matches nothing emptying its field.

// Office Open XML (.docx, .xlsx, .pptx ...): docProps/core.xml and docProps/app.xml.
bool ReadOoxmlProperties(const QString& path, DocumentProperties& properties);
// OpenDocument (.odt, .ods ...): meta.xml.
bool ReadOdfProperties(const QString& path, DocumentProperties& properties);
// EPUB: the first entry matching "*.opf".
bool ReadEpubProperties(const QString& path, DocumentProperties& properties);
// FictionBook, plain (.fb2) and zipped (the first "*.fb2" entry); both decoded by their XML declaration.
bool ReadFb2Properties(const QString& path, DocumentProperties& properties);
bool ReadFb2ZipProperties(const QString& path, DocumentProperties& properties);
// False without a document.
bool ReadFb2Xml(const XmlDocument* document, DocumentProperties& properties);
