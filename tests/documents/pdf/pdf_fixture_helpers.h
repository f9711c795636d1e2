#pragma once

#include "model/DocumentProperties.h"
#include "tests/support/tool_helpers.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <map>

#include <gtest/gtest.h>

// Writes the hand-made PDF fixtures (tests/documents/pdf/make_pdf_fixtures.py) into folder.
void MakeHandPdfFixtures(const QString& folder);
// Writes those of make_pdf_reading_fixtures.py into folder.
void MakeReadingPdfFixtures(const QString& folder);

// A test suite over one folder of fixtures, made once for the suite by Make(folder).
template <void (*Make)(const QString& folder)> class PdfFixtureSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new CTestFolder;
        Make(s_folder->Path());
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    static QString File(const char* name) { return s_folder->File(QLatin1String(name)); }

private:
    static inline CTestFolder* s_folder = nullptr;
};

// The document properties our reader gives for a file, and whether ReadProperties succeeded.
DocumentProperties ReadPdf(const QString& path, bool* succeeded = nullptr);

// "Key: value" lines of pdfinfo -isodates -enc UTF-8.
std::map<QString, QString> Pdfinfo(const QString& path);
// Every information cell pdfinfo printed (title, author, subject, keywords, creator, the dates as UTC) as
// p holds it.
void ExpectInformationOfPdfinfo(const DocumentProperties& p, std::map<QString, QString>& info);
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
// The page count qpdf --show-npages reads (warnings about the file allowed).
QString QpdfPages(const QString& path);
