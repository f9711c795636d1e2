#pragma once

#include "model/DocumentProperties.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <map>

// Writes the hand-made PDF fixtures (tests/documents/pdf/make_pdf_fixtures.py) into folder.
void MakeHandPdfFixtures(const QString& folder);

// The document properties our reader gives for a file, and whether ReadProperties succeeded.
DocumentProperties ReadPdf(const QString& path, bool* succeeded = nullptr);

// "Key: value" lines of pdfinfo -isodates -enc UTF-8.
std::map<QString, QString> Pdfinfo(const QString& path);
// A date of pdfinfo -isodates or exiftool ("2001-03-15T14:30:00+05:30", "2001:03:15 14:30:00+05:30").
FileTime IsoToFileTime(const QString& text);
// exiftool -j -n -G1 -PDF:all -XMP:all of one file.
QJsonObject Exiftool(const QString& path);

// Object offsets and compressed objects (object number to object stream) by qpdf --show-xref.
struct QpdfXref {
    std::map<int64_t, int64_t> offsets;
    std::map<int64_t, int64_t> compressed;
};
QpdfXref QpdfShowXref(const QString& path);
