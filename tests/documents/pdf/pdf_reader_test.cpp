#include "documents/DocumentDispatch.h"
#include "documents/pdf/PdfReader.h"
#include "tests/documents/document_test_helpers.h"
#include "tests/documents/pdf/pdf_fixture_helpers.h"
#include "tests/support/tool_helpers.h"

#include <QJsonArray>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

class PdfReaderFiles : public PdfFixtureSuite<MakeHandPdfFixtures> {};

// Fixtures whose information dictionary poppler reads the same way: every field pdfinfo prints must
// come out of our reader unchanged (dates compared as UTC).
TEST_F(PdfReaderFiles, InformationDictionaryMatchesPdfinfo) {
    for (const char* name :
         {"info_plain.pdf",        "updates3.pdf",        "startxref_wrong.pdf", "xref_stream.pdf",
          "xref_stream_plain.pdf", "objstm.pdf",          "inflate_16384.pdf",   "inflate_at_bound.pdf",
          "prev_self.pdf",         "empty_update.pdf",    "ref_plain.pdf",       "ref_broken.pdf",
          "ref_update.pdf",        "ref_update_info.pdf", "ref_objstm.pdf",      "info_hex_odd.pdf",
          "updates12.pdf",         "chain12.pdf",         "prev_loop.pdf",       "info_objstm_in_prev.pdf"}) {
        SCOPED_TRACE(name);
        bool ok = false;
        const DocumentProperties p = ReadPdf(File(name), &ok);
        EXPECT_TRUE(ok);
        std::map<QString, QString> info = Pdfinfo(File(name));
        ExpectInformationOfPdfinfo(p, info);
        ASSERT_TRUE(p.m_pageCount.m_bPresent);
        EXPECT_EQ(QString::number(p.m_pageCount.m_nValue), info[QStringLiteral("Pages")]);
    }
    // The fixture holds escapes of one and two octal digits, a comment, UTF-16 and a zone without its
    // last apostrophe: make sure the comparison saw them.
    const DocumentProperties plain = ReadPdf(File("info_plain.pdf"));
    EXPECT_EQ(plain.m_strTitle, QStringLiteral("Tab\tStop and A\x07"));
    EXPECT_EQ(plain.m_strAuthor, QStringLiteral(u"\u00c9l\u00e8ne"));
    EXPECT_NE(plain.m_ftCreated, 0);
    EXPECT_EQ(ReadPdf(File("info_hex_odd.pdf")).m_strTitle, QStringLiteral("Hi "));
}

// The chain of sections is followed as far as the file gives it, each section once; an object stream
// whose offset only an older section gives is read once that section is.
TEST_F(PdfReaderFiles, WholeChainOfSectionsIsRead) {
    const struct {
        const char* file;
        const char* title;
        int pages;
    } cases[] = {
        {"updates12.pdf", "Twelve updates later", 3},
        {"chain12.pdf", "Tenth newest", 5},
        {"prev_loop.pdf", "Loop base", 2},
        {"info_objstm_in_prev.pdf", "Found in object stream", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        bool ok = false;
        const DocumentProperties p = ReadPdf(File(c.file), &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(p.m_strTitle, QLatin1String(c.title));
        EXPECT_EQ(p.m_pageCount.m_nValue, c.pages);
    }
    EXPECT_EQ(ReadPdf(File("info_objstm_in_prev.pdf")).m_strAuthor, QStringLiteral("Older section"));
}

// Information values given by reference are the strings those objects hold, the newest section's
// object winning; a reference to no object, to anything but a string or to another reference gives an
// empty field, never the reference's text (pdfinfo agrees: see InformationDictionaryMatchesPdfinfo).
TEST_F(PdfReaderFiles, ReferencedInformationValuesAreTheStringsTheyName) {
    const struct {
        const char* file;
        const char16_t* title;
        const char16_t* author;
    } cases[] = {
        {"ref_plain.pdf", u"Referenced title", u"\u00c9l\u00e8ne"},
        {"ref_broken.pdf", u"", u""},
        {"ref_update.pdf", u"New title", u"Base"},
        {"ref_update_info.pdf", u"From the base", u"From the update"},
        {"ref_objstm.pdf", u"Title in a stream", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        bool ok = false;
        const DocumentProperties p = ReadPdf(File(c.file), &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(p.m_strTitle, QString::fromUtf16(c.title));
        EXPECT_EQ(p.m_strAuthor, QString::fromUtf16(c.author));
        for (const QString& field : {p.m_strTitle, p.m_strAuthor, p.m_strSubject, p.m_strAppName})
            EXPECT_FALSE(field.endsWith(QLatin1String(" R"))) << field.toStdString();
    }
    const DocumentProperties plain = ReadPdf(File("ref_plain.pdf"));
    EXPECT_EQ(plain.m_strSubject, QStringLiteral("Direct"));
    EXPECT_EQ(plain.m_strKeywords, QStringLiteral("12 0 R")); // a string, not a reference
    EXPECT_EQ(plain.m_ftCreated, IsoToFileTime(QStringLiteral("2001-03-15T14:30:00Z")));
}

struct Expected {
    const char* file;
    bool result;
    const char* title;
    int pages; // 0: no page count
};

// Where the reader differs from pdfinfo on purpose, or the file is damaged: what it reads, and why.
TEST_F(PdfReaderFiles, ReadsWhatItCanAndStops) {
    const Expected cases[] = {
        // "%%EOF" not among the last 4,096 bytes: the file is not read at all.
        {"eof_early.pdf", false, "", 0},
        // A negative page count is no page count.
        {"neg_count.pdf", true, "Negative", 0},
        // The newest trailer names no catalog (nor information): an older trailer does not stand in for it.
        // qpdf finds no catalog either; pdfinfo rebuilds the table from the objects it finds in the file.
        {"empty_update_bare.pdf", true, "", 0},
        // Hostile files end with what was read before the damage.
        {"nest_array.pdf", true, "Kept", 1},
        {"nest_dict.pdf", true, "Kept", 1},
        {"w000.pdf", true, "", 0},
        {"w_wide.pdf", true, "", 0},
        {"columns_huge.pdf", true, "", 0},
        {"index_negative.pdf", true, "", 0},
        {"objstm_past_end.pdf", true, "", 4},
        // Streams whose data inflates to more than a stream may hold (pdfinfo reads them).
        {"inflate_past_bound.pdf", true, "", 0},
        {"objstm_past_bound.pdf", true, "", 0},
        {"table_count_huge.pdf", true, "", 0},
        {"prev_self.pdf", true, "Self", 1},
        // A hybrid file whose table lists as free the catalog and information dictionary that its stream
        // puts into an object stream: the free entries stand, so there is neither (pdfinfo finds no
        // catalog; qpdf from 11.10 on reads the same, earlier versions take the stream's entries).
        {"hybrid_free.pdf", true, "", 0},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.file);
        bool ok = false;
        const DocumentProperties p = ReadPdf(File(c.file), &ok);
        EXPECT_EQ(ok, c.result);
        EXPECT_EQ(p.m_strTitle, QLatin1String(c.title));
        EXPECT_EQ(p.m_pageCount.m_bPresent != 0, c.pages != 0);
        if (c.pages) {
            EXPECT_EQ(p.m_pageCount.m_nValue, c.pages);
        }
    }
}

TEST_F(PdfReaderFiles, EightBitStringsAreUtf8OrWindows1252) {
    // pdfinfo reads these bytes as PDFDocEncoding; this program reads eight-bit text inside files as
    // UTF-8 when valid, else Windows-1252.
    const DocumentProperties p = ReadPdf(File("info_cp1252.pdf"));
    EXPECT_EQ(p.m_strTitle, QStringLiteral(u"Caf\u00e9 \u201cquoted\u201d"));
    EXPECT_EQ(p.m_strAuthor, QStringLiteral(u"\u00e9t\u00e9"));
}

TEST_F(PdfReaderFiles, CrossReferenceStreamsGiveTheOffsetsQpdfFinds) {
    // Widths 1 2 1 with the PNG Up predictor over four columns, the same without a predictor, an
    // object stream whose first and last objects are read, and 16,384 inflated bytes. One that only qpdf
    // reads: the TIFF predictor over 16-bit samples (pdfinfo misreads them).
    for (const char* name : {"xref_stream.pdf", "xref_stream_plain.pdf", "objstm.pdf", "inflate_16384.pdf",
                             "xref_stream_tiff_16.pdf"}) {
        SCOPED_TRACE(name);
        DocumentProperties properties;
        PdfReader reader;
        reader.ReadProperties(File(name), properties);
        const QpdfXref expected = QpdfShowXref(File(name));
        ASSERT_FALSE(expected.offsets.empty());
        const std::map<int64_t, int64_t> offsets(reader.ObjectOffsets().begin(),
                                                 reader.ObjectOffsets().end());
        const std::map<int64_t, int64_t> compressed(reader.CompressedObjects().begin(),
                                                    reader.CompressedObjects().end());
        EXPECT_EQ(offsets, expected.offsets);
        EXPECT_EQ(compressed, expected.compressed);
    }
    const DocumentProperties inStream = ReadPdf(File("objstm.pdf"));
    EXPECT_EQ(inStream.m_strTitle, QStringLiteral("In stream"));
    EXPECT_EQ(inStream.m_pageCount.m_nValue, 4);
    EXPECT_EQ(ReadPdf(File("xref_stream_tiff_16.pdf")).m_strTitle, QStringLiteral("Stream Title"));
}

namespace {

// The tool of the two compared with that is not installed, or nullptr.
const char* MissingComparisonTool() {
    for (const char* tool : {"pdfinfo", "qpdf"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return tool;
    }
    return nullptr;
}

// Reads path and compares its title and author with pdfinfo's, its entries with those qpdf finds.
void ReadAsPdfinfoAndQpdf(const QString& path, DocumentProperties& p, std::map<QString, QString>& info,
                          QpdfXref& expected) {
    PdfReader reader;
    EXPECT_TRUE(reader.ReadProperties(path, p));
    info = Pdfinfo(path);
    EXPECT_EQ(p.m_strTitle, info[QStringLiteral("Title")]);
    EXPECT_EQ(p.m_strAuthor, info[QStringLiteral("Author")]);
    expected = QpdfShowXref(path);
    using Map = std::map<int64_t, int64_t>;
    const Map offsets(reader.ObjectOffsets().begin(), reader.ObjectOffsets().end());
    const Map compressed(reader.CompressedObjects().begin(), reader.CompressedObjects().end());
    EXPECT_EQ(offsets, expected.offsets);
    EXPECT_EQ(compressed, expected.compressed);
}

} // namespace

// A hybrid file: its table's trailer names by /XRefStm the stream that alone lists the catalog and the
// information dictionary, both in an object stream. Read as pdfinfo reads it, with the entries qpdf finds.
TEST_F(PdfReaderFiles, HybridFileReadsTheStreamItsTableNames) {
    if (const char* tool = MissingComparisonTool())
        FAIL() << tool << " is not installed: nothing to compare with";
    DocumentProperties p;
    std::map<QString, QString> info;
    QpdfXref expected;
    ReadAsPdfinfoAndQpdf(File("hybrid_objstm.pdf"), p, info, expected);
    EXPECT_EQ(p.m_strTitle, QStringLiteral("Hybrid title"));
    ASSERT_TRUE(p.m_pageCount.m_bPresent);
    EXPECT_EQ(QString::number(p.m_pageCount.m_nValue), info[QStringLiteral("Pages")]);
    EXPECT_EQ(expected.compressed.size(), 2u);
}

// An update whose cross-reference stream puts an object into an object stream replaces the older section's
// plain entry of that number, as it would replace another plain one.
TEST_F(PdfReaderFiles, AnUpdateThatMovesAnObjectIntoAStreamWins) {
    if (const char* tool = MissingComparisonTool())
        FAIL() << tool << " is not installed: nothing to compare with";
    DocumentProperties p;
    std::map<QString, QString> info;
    QpdfXref expected;
    ReadAsPdfinfoAndQpdf(File("update_objstm.pdf"), p, info, expected);
    EXPECT_EQ(p.m_strTitle, QStringLiteral("New title"));
}

// Files qpdf and exiftool write, and cross-reference data they read: streams larger than 16 KB, streams
// without a filter, the TIFF predictor, and updates that remove the information dictionary. Read as
// pdfinfo reads them, with the entries qpdf finds.
TEST_F(PdfReaderFiles, ReadAsPdfinfoAndQpdfReadThem) {
    if (const char* tool = MissingComparisonTool())
        FAIL() << tool << " is not installed: nothing to compare with";
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        FAIL() << "exiftool is not installed: it writes one of the files";
    const auto qpdf = [](const QStringList& options, const char* from, const char* to) {
        RunTool(QStringLiteral("qpdf"), options + QStringList{File(from), File(to)});
    };
    const QString objectStreams = QStringLiteral("--object-streams=generate");
    // A cross-reference stream of more than 16 KB; object streams of some 50 KB each.
    qpdf({objectStreams}, "base_many_objects.pdf", "many_objects.pdf");
    qpdf({objectStreams}, "base_large_objects.pdf", "large_objects.pdf");
    // Object streams and a cross-reference stream without a filter.
    qpdf({QStringLiteral("--qdf"), objectStreams}, "info_plain.pdf", "qdf.pdf");
    // An update that frees the information dictionary and leaves it out of the trailer.
    RunTool(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-PDF:all="),
                                         QStringLiteral("-o"), File("stripped.pdf"), File("info_plain.pdf")});
    const struct {
        const char* file;
        const char* title;
    } cases[] = {
        {"many_objects.pdf", "Title among many objects"},
        {"large_objects.pdf", "Title among many objects"},
        {"qdf.pdf", "Tab\tStop and A\x07"},
        {"xref_stream_unfiltered.pdf", "In an unfiltered stream"},
        {"xref_stream_filter_array.pdf", "Filter in an array"},
        {"xref_stream_tiff.pdf", "Stream Title"},
        {"xref_stream_tiff_2x4.pdf", "Stream Title"},
        {"stripped.pdf", ""},
        {"freed_info.pdf", ""},
        {"freed_info_stream.pdf", ""},
        {"trailer_no_info.pdf", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        DocumentProperties p;
        std::map<QString, QString> info;
        QpdfXref expected;
        ReadAsPdfinfoAndQpdf(File(c.file), p, info, expected);
        EXPECT_EQ(p.m_strTitle, QString::fromUtf8(c.title));
        EXPECT_TRUE(p.m_pageCount.m_bPresent);
        EXPECT_EQ(QString::number(p.m_pageCount.m_nValue), info[QStringLiteral("Pages")]);
        EXPECT_FALSE(expected.offsets.empty());
    }
}

// A stream whose data passes the bound of what one stream may hold is named in the run's problems, with
// the bound; one that comes to the bound is read whole, with no problem.
TEST_F(PdfReaderFiles, AStreamPastTheBoundIsReportedWithTheFile) {
    constexpr long long kBound = 64LL << 20; // as make_pdf_fixtures.py writes the streams
    const struct {
        const char* file;
        const char* title;
        const char* object;  // the stream's object, whose offset the problem names
        const char* problem; // with the offset and the bound to fill in
    } cases[] = {
        {"inflate_at_bound.pdf", "Stream Title", nullptr, nullptr},
        {"inflate_past_bound.pdf", "", "9 0 obj",
         "cross-reference stream 9 at offset %1: longer than %2 bytes, so the objects it lists are not "
         "found"},
        {"objstm_past_bound.pdf", "", "7 0 obj",
         "object stream 7 at offset %1: longer than %2 bytes, so the objects it holds are not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        DocumentReadContext context;
        QStringList problems;
        context.Context().SetProblemReport([&problems](const QString& path, const QString& reason) {
            problems << path + QStringLiteral(": ") + reason;
        });
        DocumentProperties p;
        ReadDocumentProperties(File(c.file), p, context.Context());
        EXPECT_EQ(p.m_strTitle, QLatin1String(c.title));
        QStringList expected;
        if (c.object) {
            const qsizetype offset = ReadAllBytes(File(c.file)).indexOf(c.object);
            expected << File(c.file) + QStringLiteral(": ") +
                            QString::fromUtf8(c.problem).arg(offset).arg(kBound);
        }
        EXPECT_EQ(problems, expected);
    }
}

TEST_F(PdfReaderFiles, HostileCrossReferenceDataAddsNoEntries) {
    for (const char* name :
         {"w000.pdf", "columns_huge.pdf", "inflate_past_bound.pdf", "table_count_huge.pdf"}) {
        SCOPED_TRACE(name);
        DocumentProperties properties;
        PdfReader reader;
        reader.ReadProperties(File(name), properties);
        EXPECT_TRUE(reader.ObjectOffsets().empty());
        EXPECT_TRUE(reader.CompressedObjects().empty());
    }
}

TEST_F(PdfReaderFiles, OffsetMapsAreBoundedByTheFileSize) {
    // 700,000 entries of six bytes: a valid table entry takes 20 bytes, so the map stops at a twentieth
    // of the file size (plus what cross-reference streams can add).
    DocumentProperties properties;
    PdfReader reader;
    reader.ReadProperties(File("table_dense.pdf"), properties);
    const int64_t size = static_cast<int64_t>(ReadAllBytes(File("table_dense.pdf")).size());
    const int64_t bound = size / 20 + PdfReader::kMapEntriesBeyondTables;
    EXPECT_EQ(static_cast<int64_t>(reader.ObjectOffsets().size()), bound);
    EXPECT_LT(bound, 700000);
}

TEST_F(PdfReaderFiles, NotAPdf) {
    WriteAllBytes(File("text.pdf"), "just text\n");
    WriteAllBytes(File("empty.pdf"), "");
    for (const char* name : {"text.pdf", "empty.pdf", "missing.pdf"}) {
        bool ok = true;
        const DocumentProperties p = ReadPdf(File(name), &ok);
        EXPECT_FALSE(ok) << name;
        EXPECT_EQ(p, DocumentProperties()) << name;
    }
}

} // namespace

namespace {

QString JoinedArray(const QJsonValue& value, const QString& separator) {
    QStringList parts;
    for (const QJsonValue& item : value.toArray())
        parts << item.toString();
    return value.isArray() ? parts.join(separator) : value.toString();
}

TEST_F(PdfReaderFiles, XmpFieldsAsExiftoolReadsThem) {
    const DocumentProperties longest = ReadPdf(File("xmp_longest.pdf"));
    const QJsonObject exif = Exiftool(File("xmp_longest.pdf"));
    // The longer XMP title wins over the information dictionary's "Report" (which pdfinfo shows); the
    // longer Author of the information dictionary stays.
    EXPECT_EQ(longest.m_strTitle, exif[QStringLiteral("XMP-dc:Title")].toString());
    EXPECT_EQ(longest.m_strTitle, QStringLiteral("Quarterly report"));
    EXPECT_EQ(longest.m_strAuthor, exif[QStringLiteral("PDF:Author")].toString());
    EXPECT_EQ(longest.m_strLastAuthor, exif[QStringLiteral("XMP-dc:Creator")].toArray().last().toString());
    EXPECT_EQ(longest.m_strCompany, exif[QStringLiteral("XMP-pdfx:Company")].toString());
    EXPECT_EQ(longest.m_strComments, exif[QStringLiteral("XMP-dc:Description")].toString());
    EXPECT_EQ(longest.m_strAppName, exif[QStringLiteral("XMP-xmp:CreatorTool")].toString());
    EXPECT_EQ(longest.m_ftCreated, IsoToFileTime(exif[QStringLiteral("XMP-xmp:CreateDate")].toString()));

    const DocumentProperties creators = ReadPdf(File("xmp_creators.pdf"));
    const QJsonObject exif2 = Exiftool(File("xmp_creators.pdf"));
    EXPECT_EQ(creators.m_strAuthor,
              JoinedArray(exif2[QStringLiteral("XMP-dc:Creator")], QStringLiteral(";")));
    EXPECT_EQ(creators.m_strLastAuthor, QStringLiteral("Bob Smith"));
    EXPECT_EQ(creators.m_strSubject,
              JoinedArray(exif2[QStringLiteral("XMP-dc:Subject")], QStringLiteral(";")));
    EXPECT_EQ(creators.m_strKeywords, exif2[QStringLiteral("XMP-pdf:Keywords")].toString());

    // A metadata stream of 20,000 bytes is not read: the information dictionary's title stays.
    const DocumentProperties big = ReadPdf(File("xmp_20000.pdf"));
    EXPECT_EQ(big.m_strTitle, Pdfinfo(File("xmp_20000.pdf"))[QStringLiteral("Title")]);
    EXPECT_EQ(big.m_pageCount.m_nValue, 2);
}

// A packet in UTF-16, marked only by its header (big-endian) or by a byte-order mark (little-endian); one
// whose length also counts the line end before "endstream" or a stray byte is read as its UTF-8 twin is.
TEST_F(PdfReaderFiles, Utf16XmpAsExiftoolReadsIt) {
    for (const char* name : {"xmp_utf16be.pdf", "xmp_utf16le.pdf", "xmp_utf8_lf.pdf", "xmp_utf16be_lf.pdf",
                             "xmp_utf16le_crlf.pdf", "xmp_utf16be_stray.pdf"}) {
        SCOPED_TRACE(name);
        const DocumentProperties p = ReadPdf(File(name));
        const QJsonObject exif = Exiftool(File(name));
        EXPECT_EQ(p.m_strTitle, QStringLiteral(u"T\u00eftle \u2713"));
        EXPECT_EQ(p.m_strTitle, exif[QStringLiteral("XMP-dc:Title")].toString());
        EXPECT_EQ(p.m_strAuthor, JoinedArray(exif[QStringLiteral("XMP-dc:Creator")], QStringLiteral(";")));
        EXPECT_EQ(p.m_strLastAuthor, QStringLiteral("Bob Smith"));
        EXPECT_EQ(p.m_ftCreated, IsoToFileTime(exif[QStringLiteral("XMP-xmp:CreateDate")].toString()));
        EXPECT_NE(p.m_ftCreated, 0);
    }
}

} // namespace

namespace {

// An information dictionary that repeats one reference (200,000 times; 20,000 times with a broken object
// stream and a section whose /Prev points to itself) gives the title pdfinfo gives, reads each object
// stream once, and ends at once when a stop is asked for.
TEST_F(PdfReaderFiles, RepeatedReferencesAreReadOnceAndAStopEndsTheRead) {
    for (const char* name : {"ref_repeated.pdf", "ref_repeated_bad_objstm.pdf"}) {
        SCOPED_TRACE(name);
        PdfReader reader;
        DocumentProperties p;
        EXPECT_TRUE(reader.ReadProperties(File(name), p));
        EXPECT_EQ(p.m_strTitle, Pdfinfo(File(name))[QStringLiteral("Title")]);
        EXPECT_EQ(p.m_strTitle, QStringLiteral("Repeated title"));
        EXPECT_EQ(reader.Inflations(), 1);

        // Stopped after the first poll: the dictionary's 200,000 values are not gone through.
        PdfReader stopped;
        int polls = 0;
        stopped.SetStopPoll([&polls] { return ++polls > 1; });
        DocumentProperties q;
        stopped.ReadProperties(File(name), q);
        EXPECT_TRUE(q.m_strTitle.isEmpty());
        EXPECT_EQ(polls, 2);
        EXPECT_EQ(stopped.Inflations(), 0);
    }
}

} // namespace
