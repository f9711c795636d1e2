#pragma once

#include <QByteArrayView>

// What stands before the root element of a workbook's XML part, read as QXmlStreamReader reads it: in the
// encoding its first bytes show (a byte-order mark, or how "<" is written), which its XML declaration may
// then replace. Found without parsing any declaration, in time linear in the bytes it takes.
enum class XlsxProlog {
    Plain,         // white space, comments and processing instructions; or no XML, which the parser reports
    DocumentType,  // a document type declaration, whose declarations the parser would take in and expand
    OtherEncoding, // the encoding the declaration names reads the prolog otherwise than the first bytes show
};

XlsxProlog ReadXlsxProlog(QByteArrayView part);
