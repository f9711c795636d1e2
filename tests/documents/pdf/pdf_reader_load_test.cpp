// Large PDF files made by tests/documents/pdf/make_pdf_load_fixtures.py: memory, reads of the file and
// the stop.
#include "documents/DocumentDispatch.h"
#include "documents/pdf/PdfObjectStreamCache.h"
#include "documents/pdf/PdfReader.h"
#include "model/DocumentProperties.h"
#include "platform/Event.h"
#include "platform/MorFile.h"
#include "tests/documents/document_test_helpers.h"
#include "tests/support/child_bounds.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

QString MakeLoadPdf(const CTestFolder& folder, const char* kind, long count = 0) {
    const QString path = folder.File(QLatin1String(kind) + QStringLiteral(".pdf"));
    QStringList args{QLatin1String(kind), path};
    if (count > 0)
        args << QString::number(count);
    const QByteArray script =
        ReadAllBytes(QStringLiteral(AM_SOURCE_DIR "/tests/documents/pdf/make_pdf_load_fixtures.py"));
    RunPython(QString::fromUtf8(script), args);
    return path;
}

// Limits far above what a read takes, that only end a child gone astray.
constexpr int kChildCpuSeconds = 300;
constexpr long kChildSpaceMiB = 4096;

struct ChildRead {
    long peakKiB = -1; // what the read added to the resident peak
    int inflations = -1;
    long objectStreamBytes = -1;
    QString title;
};

// Reads path in a child process, so that the peak resident size is the read's own: how far the peak rose
// above where the read started.
ChildRead ReadInChild(const QString& path) {
    const BoundedRun run = RunBoundedInChild(
        [&path] {
            DocumentProperties properties;
            PdfReader reader;
            reader.ReadProperties(path, properties);
            return QByteArray::number(reader.Inflations()) + ' ' +
                   QByteArray::number(static_cast<qlonglong>(reader.ObjectStreamBytes())) + ' ' +
                   properties.m_strTitle.toUtf8();
        },
        kChildCpuSeconds, kChildSpaceMiB);
    ChildRead result;
    const QList<QByteArray> parts = run.report.split(' ');
    if (!run.finished || parts.size() < 3)
        return result;
    result.peakKiB = run.peakRiseKiB;
    result.inflations = parts[0].toInt();
    result.objectStreamBytes = parts[1].toLong();
    result.title = QString::fromUtf8(run.report.mid(parts[0].size() + parts[1].size() + 2));
    return result;
}

// Object streams are kept by where they lie, with the number their header gives, within a budget of
// bytes: eleven thousand numbers that lead to one 16 KB stream inflate it once, and thirty-six thousand
// small streams are not all held at once. Each read stays far below the hundreds of megabytes that
// keeping every stream whole took.
TEST(PdfReaderLoad, ObjectStreamsAreReadOncePerOffsetWithinABudget) {
    CTestFolder folder;
    const struct {
        const char* kind;
        const char* title;
        int inflations;
    } cases[] = {
        // Only stream 7's own number names it: the other 11,000 are refused by its header.
        {"shared_objstm", "Title in the shared stream", 1},
        // Each stream holds one value; the longest value met first wins.
        {"many_objstm", "Value 10002", 36864},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const ChildRead read = ReadInChild(MakeLoadPdf(folder, c.kind));
        ASSERT_GE(read.peakKiB, 0);
        EXPECT_EQ(read.title, QLatin1String(c.title));
        EXPECT_EQ(read.inflations, c.inflations);
        EXPECT_LE(read.objectStreamBytes, static_cast<long>(PdfObjectStreamCache::kDefaultBudget));
        EXPECT_LT(read.peakKiB, 64 * 1024);
    }
}

// Information values that refer in turn to strings in two object streams of 3 MB, which the cache cannot
// hold together: the streams are decoded again and again only until they come to the file's bound of
// object stream data (not 2,000 times, some 6 GB), and the stream refused then is named in the problems.
TEST(PdfReaderLoad, ObjectStreamsReadAgainStopAtTheFilesBound) {
    CTestFolder folder;
    const QString path = MakeLoadPdf(folder, "alternating_objstm");
    constexpr long long kFileBound = 256LL << 20;
    constexpr long long kStream = 3LL << 20;
    const ChildRead read = ReadInChild(path);
    ASSERT_GE(read.peakKiB, 0);
    EXPECT_LE(read.inflations, kFileBound / kStream + 2);
    EXPECT_LT(read.peakKiB, 64 * 1024);

    DocumentReadContext context;
    QStringList problems;
    context.Context().SetProblemReport(
        [&problems](const QString&, const QString& reason) { problems << reason; });
    DocumentProperties properties;
    ReadDocumentProperties(path, properties, context.Context());
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].endsWith(
        QStringLiteral(": not read, as the object streams of this file came to more than %1 bytes")
            .arg(kFileBound)))
        << problems[0].toStdString();
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("object stream "))) << problems[0].toStdString();
}

// References to 20,000 string objects listed from the last in the file to the first: each object is read
// from the file's window, not by a refill of the whole window per object.
TEST(PdfReaderLoad, ReferencesInReverseOrderReadTheFileAboutOnce) {
    CTestFolder folder;
    const QString path = MakeLoadPdf(folder, "reverse_refs", 20000);
    const uint64_t before = CMorFile::TotalBytesTaken();
    DocumentProperties properties;
    PdfReader reader;
    EXPECT_TRUE(reader.ReadProperties(path, properties));
    const uint64_t taken = CMorFile::TotalBytesTaken() - before;
    // The longest title met first: the first reference, to the last object.
    EXPECT_EQ(properties.m_strTitle, QStringLiteral("Title 19999"));
    EXPECT_EQ(properties.m_pageCount.m_nValue, 1);
    EXPECT_LT(taken, 4 * static_cast<uint64_t>(QFileInfo(path).size()));
}

// Long chains of small cross-reference sections cost what their size does. A catalog without a page
// tree, or one whose page tree only the oldest section lists, is parsed once (not once per section), its
// XMP packet fills the fields once (after the information dictionary that only the oldest section lists:
// the objects are read once the chain has told whether the file is encrypted), and the sections are read
// in one pass through the file (not with a refill of the read window from the catalog and back for each).
// Sections laid alternately in two far halves of the file read each half about once, not a block per
// section.
TEST(PdfReaderLoad, ALongChainOfSectionsCostsWhatItsSizeDoes) {
    CTestFolder folder;
    const struct {
        const char* kind;
        long sections;
        const char* title;
        int pages; // 0: no page count
        int xmpFills;
    } cases[] = {
        // A catalog of some 6 KB in a file of some 100 KB, within one read window.
        {"catalog_no_pages", 3000, "Catalog without pages", 0, 0},
        // A packet of 16,000 bytes whose title, longer than the information dictionary's, wins.
        {"catalog_xmp_no_pages", 3000, "XMP title of a catalog without pages", 0, 1},
        // Some 650 KB of sections after the catalog: more than one read window.
        {"section_chain", 20000, "End of a long chain", 1, 0},
        // Two halves of some 570 KB each.
        {"section_zigzag", 32000, "Zigzag", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString path = MakeLoadPdf(folder, c.kind, c.sections);
        const uint64_t size = static_cast<uint64_t>(QFileInfo(path).size());
        const uint64_t before = CMorFile::TotalBytesTaken();
        DocumentProperties properties;
        PdfReader reader;
        EXPECT_TRUE(reader.ReadProperties(path, properties));
        const uint64_t taken = CMorFile::TotalBytesTaken() - before;
        EXPECT_EQ(properties.m_strTitle, QLatin1String(c.title));
        EXPECT_EQ(properties.m_pageCount.m_bPresent != 0, c.pages > 0);
        if (c.pages > 0) {
            EXPECT_EQ(properties.m_pageCount.m_nValue, c.pages);
        }
        EXPECT_EQ(reader.XmpFills(), c.xmpFills);
        EXPECT_LT(reader.BytesParsed(), 2 * size);
        EXPECT_LT(taken, 4 * size);
    }
}

// A stop asked for while a table of 300,000 entries is read ends the read there: the table is not read
// to its end and the information dictionary after it is not read.
TEST(PdfReaderLoad, AStopEndsTheReadOfALargeTable) {
    constexpr long kEntries = 300000;
    CTestFolder folder;
    const QString path = MakeLoadPdf(folder, "big_table", kEntries);
    {
        // Read whole, it gives its title and every entry.
        PdfReader reader;
        DocumentProperties properties;
        EXPECT_TRUE(reader.ReadProperties(path, properties));
        EXPECT_EQ(properties.m_strTitle, QStringLiteral("After a large table"));
        EXPECT_EQ(static_cast<long>(reader.ObjectOffsets().size()), kEntries - 1);
    }
    {
        // Stopped at the second poll, which must come from within the table.
        PdfReader reader;
        int polls = 0;
        reader.SetStopPoll([&polls] { return ++polls > 1; });
        DocumentProperties properties;
        reader.ReadProperties(path, properties);
        EXPECT_EQ(polls, 2);
        EXPECT_TRUE(properties.m_strTitle.isEmpty());
        EXPECT_LT(static_cast<long>(reader.ObjectOffsets().size()), kEntries / 10);
    }
    {
        // Stopped from another thread once the read has taken a part of the file, through an event as
        // the listing run's stop is.
        CAmEvent stop(true, false);
        const uint64_t before = CMorFile::TotalBytesTaken();
        std::atomic<bool> done{false};
        std::thread stopper([&] {
            while (!done && CMorFile::TotalBytesTaken() - before < 2 * 1024 * 1024)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (!done)
                stop.Set();
        });
        PdfReader reader;
        reader.SetStopPoll([&stop] { return stop.IsSet(); });
        DocumentProperties properties;
        reader.ReadProperties(path, properties);
        done = true;
        stopper.join();
        if (!stop.IsSet())
            GTEST_SKIP() << "the stopping thread did not run before the read ended";
        EXPECT_TRUE(properties.m_strTitle.isEmpty());
        EXPECT_LT(static_cast<long>(reader.ObjectOffsets().size()), kEntries - 1);
    }
}

} // namespace
