/*
 * Builds PDFs with outside tools and checks that the reader gets what pdfinfo, exiftool and qpdf
 * read from them. A flat ODF text document is converted twice by soffice: once plainly and once
 * with a PDF version option, into the folder the later checks treat as PDF/A. A PostScript file
 * goes through ps2pdf, and qpdf rewrites the plain PDF with object streams, in QDF form, and
 * encrypts the PDF/A one in two ways. Everything happens in one test, in this order, because each
 * qpdf run needs the soffice output made before it.
 */
#include "documents/pdf/PdfReader.h"
#include "tests/documents/pdf/pdf_fixture_helpers.h"
#include "tests/support/tool_helpers.h"

#include <QJsonArray>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Three paragraphs, the last two with style P1, which breaks before a page, so the converted PDF
// should have three pages. The title holds a non-ASCII letter and there are two keywords.
const char* kWriterDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0"
 xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text">
<office:meta><dc:title>Writer Title É</dc:title><dc:subject>Writer Subject</dc:subject><meta:keyword>alpha</meta:keyword>
<meta:keyword>beta</meta:keyword><meta:initial-creator>Ann Author</meta:initial-creator><dc:creator>Ann Author</dc:creator>
</office:meta>
<office:automatic-styles><style:style style:name="P1" style:family="paragraph">
<style:paragraph-properties fo:break-before="page"/></style:style></office:automatic-styles>
<office:body><office:text><text:p>One</text:p><text:p text:style-name="P1">Two</text:p>
<text:p text:style-name="P1">Three</text:p></office:text></office:body></office:document>
)";

// Sets the document information through a DOCINFO pdfmark, with dates that carry a zone offset and
// a Z zone, then draws two pages with two showpage calls.
const char* kPostScript = R"(%!PS
[ /Title (PS Title) /Author (PS Author) /Subject (PS Subject) /Keywords (ps, mark) /Creator (PS Maker)
  /CreationDate (D:20010315143000+05'30') /ModDate (D:20020101000000Z) /DOCINFO pdfmark
/Helvetica findfont 12 scalefont setfont 72 720 moveto (one) show showpage
72 720 moveto (two) show showpage
)";

// LibreOffice with a profile of its own; a loaded machine can make it slow, so it gets minutes.
void ConvertWithWriter(const CTestFolder& folder, const QString& filter, const QString& outFolder) {
    // Merged channels let the failure messages below show standard output and standard error
    // together.
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    // The UserInstallation setting points soffice at a profile inside the test folder, so it never
    // shares one with another instance. The output is named after the input, so it becomes doc.pdf
    // in outFolder.
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("-env:UserInstallation=file://") + folder.File(QStringLiteral("profile")),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"), filter,
                   QStringLiteral("--outdir"), outFolder, folder.File(QStringLiteral("doc.fodt"))});
    // The wait is 300000 ms, five minutes. An ASSERT here returns only from this function, so
    // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test.
    ASSERT_TRUE(soffice.waitForFinished(300000)) << soffice.readAll().toStdString();
    ASSERT_EQ(soffice.exitCode(), 0) << soffice.readAll().toStdString();
}

// Shared check for each generated PDF: the read must succeed, the information fields must match
// pdfinfo's, and the page count must equal pdfinfo's Pages line, compared as decimal text.
void CompareWithPdfinfo(const QString& path) {
    SCOPED_TRACE(path.toStdString());
    bool ok = false;
    const DocumentProperties p = ReadPdf(path, &ok);
    EXPECT_TRUE(ok);
    std::map<QString, QString> info = Pdfinfo(path);
    // Without a non-empty title, an empty record could match pdfinfo's empty output and pass
    // without checking anything.
    EXPECT_FALSE(info[QStringLiteral("Title")].isEmpty());
    ExpectInformationOfPdfinfo(p, info);
    EXPECT_EQ(QString::number(p.m_pageCount.m_nValue), info[QStringLiteral("Pages")]);
}

// Files written by LibreOffice, Ghostscript and qpdf, read as pdfinfo, exiftool and qpdf read them.
// One test, so that LibreOffice starts only twice.
TEST(PdfToolFiles, ReadAsPopplerExiftoolAndQpdfReadThem) {
    CTestFolder folder;
    WriteAllBytes(folder.File(QStringLiteral("doc.fodt")), kWriterDocument);
    // Stops the test when a conversion failed, since every later file comes from these outputs.
    ASSERT_NO_FATAL_FAILURE(
        ConvertWithWriter(folder, QStringLiteral("pdf"), folder.File(QStringLiteral("plain"))));
    // Passes the export filter with a JSON option set, so its output lands in the "pdfa" folder,
    // apart from the plain one.
    ASSERT_NO_FATAL_FAILURE(ConvertWithWriter(
        folder, QStringLiteral(R"(pdf:writer_pdf_Export:{"SelectPdfVersion":{"type":"long","value":"1"}})"),
        folder.File(QStringLiteral("pdfa"))));
    const QString plain = folder.File(QStringLiteral("plain/doc.pdf"));
    const QString pdfa = folder.File(QStringLiteral("pdfa/doc.pdf"));
    WriteAllBytes(folder.File(QStringLiteral("a.ps")), kPostScript);
    const QString ps = folder.File(QStringLiteral("ps.pdf"));
    RunTool(QStringLiteral("ps2pdf"), {folder.File(QStringLiteral("a.ps")), ps});
    const QString objstm = folder.File(QStringLiteral("objstm.pdf"));
    RunTool(QStringLiteral("qpdf"), {QStringLiteral("--object-streams=generate"), plain, objstm});
    const QString qdf = folder.File(QStringLiteral("qdf.pdf"));
    RunTool(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), plain, qdf});
    const QString encrypted = folder.File(QStringLiteral("enc.pdf"));
    const QString clearMetadata = folder.File(QStringLiteral("enc_clear.pdf"));
    // The arguments are an empty user password, the owner password "owner" and a 256-bit key. The
    // "--" that each use appends ends the encryption options before the input and output paths.
    const QStringList encrypt = {QStringLiteral("--encrypt"), QString(), QStringLiteral("owner"),
                                 QStringLiteral("256")};
    RunTool(QStringLiteral("qpdf"), encrypt + QStringList{QStringLiteral("--"), pdfa, encrypted});
    RunTool(QStringLiteral("qpdf"), encrypt + QStringList{QStringLiteral("--cleartext-metadata"),
                                                          QStringLiteral("--"), pdfa, clearMetadata});

    // The information dictionary (and, in the PDF/A file and Ghostscript's, XMP with the same texts).
    for (const QString& path : {plain, pdfa, ps, objstm, qdf})
        CompareWithPdfinfo(path);

    // The object stream file: catalog and information in object streams, cross-reference stream with
    // the PNG predictor; the offsets are those qpdf finds.
    {
        DocumentProperties properties;
        PdfReader reader;
        // The return value is not checked here; only the offset tables it fills are compared.
        reader.ReadProperties(objstm, properties);
        const QpdfXref expected = QpdfShowXref(objstm);
        // Without compressed entries the comparison below would prove nothing about object
        // streams.
        ASSERT_FALSE(expected.compressed.empty());
        using Map = std::map<int64_t, int64_t>;
        // Copying into std::map makes the comparison independent of the reader's container order
        // and matches the type QpdfXref uses.
        const Map offsets(reader.ObjectOffsets().begin(), reader.ObjectOffsets().end());
        const Map compressed(reader.CompressedObjects().begin(), reader.CompressedObjects().end());
        EXPECT_EQ(offsets, expected.offsets);
        EXPECT_EQ(compressed, expected.compressed);
    }

    // XMP fields as exiftool reads them.
    {
        const DocumentProperties p = ReadPdf(pdfa);
        const QJsonObject exif = Exiftool(pdfa);
        EXPECT_EQ(p.m_strTitle, exif[QStringLiteral("XMP-dc:Title")].toString());
        EXPECT_EQ(p.m_strAppName, exif[QStringLiteral("XMP-xmp:CreatorTool")].toString());
        EXPECT_EQ(p.m_strLastAuthor, exif[QStringLiteral("XMP-dc:Creator")].toString());
        EXPECT_EQ(p.m_strComments, exif[QStringLiteral("XMP-dc:Description")].toString());
    }

    // Encrypted with an empty user password, which pdfinfo opens: the default encryption dictionary
    // blocks the file, so nothing is read. With the metadata in the clear, the page count and XMP are read
    // but not the (encrypted) information dictionary.
    {
        // ok starts true, so the EXPECT_FALSE below shows that ReadPdf cleared it.
        bool ok = true;
        // Equal to a default-built record means no field was filled at all.
        EXPECT_EQ(ReadPdf(encrypted, &ok), DocumentProperties());
        EXPECT_FALSE(ok);
        const DocumentProperties p = ReadPdf(clearMetadata, &ok);
        EXPECT_TRUE(ok);
        std::map<QString, QString> info = Pdfinfo(clearMetadata);
        const QJsonObject exif = Exiftool(clearMetadata);
        EXPECT_EQ(QString::number(p.m_pageCount.m_nValue), info[QStringLiteral("Pages")]);
        EXPECT_EQ(p.m_strTitle, exif[QStringLiteral("XMP-dc:Title")].toString());
        EXPECT_EQ(p.m_strKeywords, exif[QStringLiteral("XMP-pdf:Keywords")].toString());
        EXPECT_EQ(p.m_strAuthor, exif[QStringLiteral("XMP-dc:Creator")].toString());
        EXPECT_FALSE(info[QStringLiteral("Subject")].isEmpty());
        EXPECT_EQ(p.m_strSubject, QString()); // only the information dictionary gives it
        // exiftool prints the XMP creation date as text, so it is converted before being compared
        // with the reader's FileTime.
        EXPECT_EQ(p.m_ftCreated, IsoToFileTime(exif[QStringLiteral("XMP-xmp:CreateDate")].toString()));
    }
}

} // namespace
