// Files whose values pdfinfo and qpdf read, made by hand where no tool writes the case
// (make_pdf_reading_fixtures.py) and by qpdf and exiftool: each cell as those tools read it.
#include "documents/pdf/PdfReader.h"
#include "tests/documents/pdf/pdf_fixture_helpers.h"
#include "tests/support/tool_helpers.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

class PdfToolAgreement : public PdfFixtureSuite<MakeReadingPdfFixtures> {};

// The page count pdfinfo and qpdf read, and ours.
void ExpectPagesOfPdfinfoAndQpdf(const DocumentProperties& p, std::map<QString, QString>& info,
                                 const QString& path) {
    ASSERT_TRUE(p.m_pageCount.m_bPresent);
    EXPECT_EQ(QString::number(p.m_pageCount.m_nValue), info[QStringLiteral("Pages")]);
    EXPECT_EQ(QString::number(p.m_pageCount.m_nValue), QpdfPages(path));
}

TEST_F(PdfToolAgreement, EveryCellAsPdfinfoAndQpdfReadIt) {
    const struct {
        const char* file;
        const char* title; // pdfinfo's, so that the row shows its case
    } cases[] = {
        // A stream filter named by its abbreviation Fl, and FlateDecode written with a number-sign escape
        // (as the names of the catalog, its page tree and the title).
        {"filter_abbreviated.pdf", "Abbreviated filter"},
        {"filter_escaped.pdf", "Escaped names"},
        // startxref and /Prev pointing one byte before their sections, at a line end.
        {"offsets_before_blanks.pdf", "Title past a blank"},
        // An object stream whose /Length is an object of its own.
        {"objstm_length_reference.pdf", "Length by reference"},
        // Encryption whose strings are under the crypt filter Identity: the information dictionary is in
        // the clear, with its dates.
        {"encrypted_attachments_only.pdf", "Title in the clear"},
        {"encrypted_streams_only.pdf", "Title in the clear"},
        // A hybrid file whose table lists as free the information dictionary that the stream it names puts
        // into an object stream: the table's free entry stands.
        {"hybrid_free_info.pdf", ""},
        // One cross-reference stream named by many offsets; five streams past the bound of their data
        // in all, whose newest lists every object needed.
        {"stream_named_many_times.pdf", "One stream, many names"},
        {"chain_of_large_streams.pdf", "Newest of large streams"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = File(c.file);
        bool ok = false;
        const DocumentProperties p = ReadPdf(path, &ok);
        EXPECT_TRUE(ok);
        std::map<QString, QString> info = Pdfinfo(path);
        EXPECT_EQ(info[QStringLiteral("Title")], QLatin1String(c.title));
        ExpectInformationOfPdfinfo(p, info);
        ExpectPagesOfPdfinfoAndQpdf(p, info, path);
    }
    // The dates of the information dictionary in the clear were compared with some there.
    EXPECT_NE(ReadPdf(File("encrypted_attachments_only.pdf")).m_ftLastSaved, 0);
}

// A file qpdf encrypts with its metadata in the clear, then updated by exiftool: the update's trailer
// names the encryption dictionary, which only the older section lists; with that name taken out of the
// update's trailer, the older trailer's still counts. The page count is pdfinfo's and qpdf's and the XMP
// title exiftool's; the information dictionary's strings stay encrypted, so its cells stay empty (pdfinfo
// decrypts them, and takes the file without /Encrypt in its newest trailer for one not encrypted at all).
TEST_F(PdfToolAgreement, AnUpdateKeepsTheEncryptionOfTheSectionsBeforeIt) {
    const QString encrypted = File("encrypted.pdf");
    RunTool(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QString(), QStringLiteral("owner"),
                                     QStringLiteral("256"), QStringLiteral("--cleartext-metadata"),
                                     QStringLiteral("--"), File("update_source.pdf"), encrypted});
    const QString updated = File("updated.pdf");
    RunTool(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-XMP-dc:Title=Updated title"),
                                         QStringLiteral("-o"), updated, encrypted});
    // The same update with /Encrypt blanked out of its trailer (the offsets stay).
    QByteArray bytes = ReadAllBytes(updated);
    const qsizetype trailer = bytes.lastIndexOf("trailer");
    const qsizetype name = bytes.indexOf("/Encrypt", trailer);
    const qsizetype end = bytes.indexOf('R', name) + 1;
    ASSERT_GT(trailer, 0);
    ASSERT_GT(name, trailer);
    bytes.replace(name, end - name, QByteArray(end - name, ' '));
    const QString unnamed = File("update_without_encrypt.pdf");
    WriteAllBytes(unnamed, bytes);

    for (const QString& path : {encrypted, updated, unnamed}) {
        SCOPED_TRACE(path.toStdString());
        bool ok = false;
        const DocumentProperties p = ReadPdf(path, &ok);
        EXPECT_TRUE(ok);
        std::map<QString, QString> info = Pdfinfo(path);
        ExpectPagesOfPdfinfoAndQpdf(p, info, path);
        EXPECT_EQ(p.m_strTitle, Exiftool(path)[QStringLiteral("XMP-dc:Title")].toString());
        EXPECT_FALSE(p.m_strTitle.isEmpty());
        EXPECT_FALSE(info[QStringLiteral("Subject")].isEmpty());
        EXPECT_EQ(p.m_strSubject, QString());
        EXPECT_EQ(p.m_ftCreated, 0);
    }
}

// A cross-reference stream named by sixteen tables' /XRefStm and by a /Prev, each at another of the
// thousands of leading zeros of its object number, is decoded once.
TEST_F(PdfToolAgreement, ACrossReferenceStreamIsDecodedOnceWhateverNamesIt) {
    PdfReader reader;
    DocumentProperties p;
    EXPECT_TRUE(reader.ReadProperties(File("stream_named_many_times.pdf"), p));
    EXPECT_EQ(p.m_strTitle, QStringLiteral("One stream, many names"));
    EXPECT_EQ(reader.XrefStreamDecodings(), 1);
    // Six entries of six bytes and 16 MiB of zeros, as the fixture script writes the stream.
    EXPECT_EQ(reader.XrefStreamBytes(), (int64_t{16} << 20) + 36);
}

// Five cross-reference streams of the most data one stream may hold: the four newest come to the bound of
// all of a file's, the oldest is not decoded, and the read says so once.
TEST_F(PdfToolAgreement, CrossReferenceStreamsOfAFileStayWithinTheirBound) {
    PdfReader reader;
    QStringList problems;
    reader.SetProblemReport([&problems](const QString& reason) { problems << reason; });
    DocumentProperties p;
    EXPECT_TRUE(reader.ReadProperties(File("chain_of_large_streams.pdf"), p));
    EXPECT_EQ(p.m_strTitle, QStringLiteral("Newest of large streams"));
    EXPECT_EQ(reader.XrefStreamDecodings(), 4);
    EXPECT_EQ(reader.XrefStreamBytes(), PdfReader::kMaxXrefStreamDataPerFile);
    const qsizetype oldest = ReadAllBytes(File("chain_of_large_streams.pdf")).indexOf("10 0 obj");
    EXPECT_EQ(problems,
              QStringList{QStringLiteral("cross-reference stream 10 at offset %1 and the cross-reference "
                                         "streams after it: not read, as the cross-reference streams "
                                         "of this file came to more than %2 bytes")
                              .arg(oldest)
                              .arg(PdfReader::kMaxXrefStreamDataPerFile)});
}

} // namespace
