// A listing goes into the file that its staging created and locked, through that file's descriptor:
// nothing opens the hidden name again, so a folder link switched, or the hidden file swapped for a link,
// after the staging began changes nothing of where the listing lands.
#include "engine/run/ListingEngine.h"
#include "engine/run/ListingPhases.h"
#include "engine/run/ListingRun.h"
#include "listing/OutputFactory.h"
#include "listing/StandardPhases.h"
#include "model/Globals.h"
#include "platform/StagedFile.h"
#include "tests/listing/output_kind_helpers.h"
#include "tests/support/listing_fixture.h"
#include "tests/support/named_staging.h"
#include "tests/support/tool_helpers.h"
#include "tests/support/xlsx_test_helpers.h"
#include "writers/html/ExplorerHtmlOutput.h"
#include "writers/html/HtmlOutput.h"
#include "writers/text/CsvOutput.h"
#include "writers/text/TextOutput.h"
#include "writers/xlsx/ExcelOutput.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr char kEarlier[] = "earlier listing\r\n";
constexpr char kPrivate[] = "PRIVATE: not a listing\n";

QByteArray Encode(const QString& path) {
    return QFile::encodeName(path);
}

// Points link at text, replacing what the name held, in one step.
void Relink(const QString& link, const QString& text) {
    const QString fresh = link + QStringLiteral(".new");
    ASSERT_EQ(symlink(Encode(text).constData(), Encode(fresh).constData()), 0);
    ASSERT_EQ(rename(Encode(fresh).constData(), Encode(link).constData()), 0);
}

// The hidden file replaced by a link to target, as another user of the folder could do.
void SwapForLink(const QString& hidden, const QString& target) {
    ASSERT_EQ(unlink(Encode(hidden).constData()), 0);
    ASSERT_EQ(symlink(Encode(target).constData(), Encode(hidden).constData()), 0);
}

QByteArray ReadThrough(int fd) {
    QByteArray bytes;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n <= 0)
            break;
        bytes.append(buffer, n);
        at += n;
    }
    return bytes;
}

class StagedListing : public ::testing::Test {
protected:
    void SetUp() override {
        UseBuildProgramFolder();
        m_tree = MakeListedTree(m_folder);
        m_private = m_folder.File(QStringLiteral("private.txt"));
        WriteAllBytes(m_private, kPrivate);
    }

    std::unique_ptr<CTestEngine> Engine(const OutputKind& kind, bool autoWidths) const {
        return SaveEngine(m_tree, kind, autoWidths);
    }

    // A whole run of the real phases into the staged file's descriptor.
    ListingResult RunInto(CAmListingEngine& engine, const CAmStagedFile& staged,
                          CAmListingPhases phases = StandardListingPhases()) {
        engine.m_settings.m_strOutputPath = staged.Target();
        engine.m_settings.m_nOutputFd = staged.Descriptor();
        phases.createSchema(engine);
        return RunListing(engine, phases);
    }

    CTestFolder m_folder;
    QString m_tree;
    QString m_private;
};

TEST_F(StagedListing, AFolderLinkSwitchedAfterTheStagingBeganDoesNotMoveTheListing) {
    for (const OutputKind& kind : kKinds)
        for (bool autoWidths : {false, true}) {
            SCOPED_TRACE(std::string(kind.what) + (autoWidths ? ", auto widths" : ""));
            const QString a = m_folder.File(QStringLiteral("a"));
            const QString b = m_folder.File(QStringLiteral("b"));
            const QString cur = m_folder.File(QStringLiteral("cur"));
            QDir(a).removeRecursively();
            QDir(b).removeRecursively();
            QDir().mkpath(a);
            QDir().mkpath(b);
            const QString name = QStringLiteral("out") + QLatin1String(kind.extension);
            WriteAllBytes(a + u'/' + name, kEarlier);
            Relink(cur, QStringLiteral("a"));

            CAmStagedFile staged;
            ASSERT_TRUE(staged.Begin(cur + u'/' + name, CAmStagedFile::Mode::FollowLinks));
            Relink(cur, QStringLiteral("b"));
            auto engine = Engine(kind, autoWidths);
            ASSERT_EQ(RunInto(*engine, staged), LISTING_DONE)
                << engine->m_output.m_outputProblems.join(u'\n').toStdString();
            ASSERT_TRUE(staged.Commit());

            const QByteArray listing = ListingText(a + u'/' + name, kind);
            EXPECT_TRUE(listing.contains("alpha") && listing.contains("beta"))
                << listing.left(400).toStdString();
            EXPECT_EQ(
                QDir(a).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                QStringList{name});
            EXPECT_EQ(
                QDir(b).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                QStringList());
        }
}

TEST_F(StagedListing, TheHiddenFileSwappedForALinkLeavesTheLinksTargetAlone) {
    // Only a file system without O_TMPFILE gives the staged file a name to swap.
    for (const OutputKind& kind : kKinds)
        for (bool autoWidths : {false, true}) {
            SCOPED_TRACE(std::string(kind.what) + (autoWidths ? ", auto widths" : ""));
            const QString out = m_folder.File(QStringLiteral("out"));
            QDir(out).removeRecursively();
            QDir().mkpath(out);
            CAmStagedFile staged;
            ASSERT_TRUE(staged.Begin(out + QStringLiteral("/listing") + QLatin1String(kind.extension),
                                     CAmStagedFile::Mode::FollowLinks, NamedStaging()));
            SwapForLink(staged.HiddenPath(), m_private);
            auto engine = Engine(kind, autoWidths);
            EXPECT_EQ(RunInto(*engine, staged), LISTING_DONE);
            EXPECT_EQ(ReadAllBytes(m_private), QByteArray(kPrivate));
            // The listing is in the file the staging made.
            const QString copy = m_folder.File(QStringLiteral("written") + QLatin1String(kind.extension));
            WriteAllBytes(copy, ReadThrough(staged.Descriptor()));
            const QByteArray listing = ListingText(copy, kind);
            EXPECT_TRUE(listing.contains("alpha") && listing.contains("beta"))
                << listing.left(400).toStdString();
            staged.Discard();
        }
}

// A writer that, just before it opens its file, has the hidden file of a listing in a folder swapped for a
// link to a private file.
template <class Writer> class SwappingWriter : public Writer {
public:
    SwappingWriter(const ListingOptions& options, FileTime listingTime, const QString& target, int& swaps)
        : Writer(options, listingTime), m_target(target), m_swaps(swaps) {}
    bool Open(const QString& path, bool appendExtension) override {
        Swap(path);
        return Writer::Open(path, appendExtension);
    }
    bool OpenFile(int fd, const QString& path) override {
        Swap(path);
        return Writer::OpenFile(fd, path);
    }

private:
    // The hidden file written into: the path the writer is told, or the one beside the listing it names.
    void Swap(const QString& path) {
        const QFileInfo told(path);
        QString hidden = path;
        if (!told.fileName().startsWith(u'.')) {
            const QStringList staged = told.dir().entryList({u'.' + told.fileName() + QStringLiteral("-*")},
                                                            QDir::Files | QDir::Hidden | QDir::System);
            if (staged.size() != 1)
                return;
            hidden = told.dir().filePath(staged.first());
        }
        SwapForLink(hidden, m_target);
        ++m_swaps;
    }
    QString m_target;
    int& m_swaps;
};

std::unique_ptr<CAmOutput> MakeSwappingWriter(const CAmListingEngine& engine, const QString& target,
                                              int& swaps) {
    const ListingOptions& o = engine.m_settings.m_options;
    const FileTime time = engine.m_counters.m_ftListingTime;
    std::unique_ptr<CAmOutput> writer;
    switch (o.m_nOutputType) {
    case OUTPUT_CSV:
        writer = std::make_unique<SwappingWriter<CAmCsvOutput>>(o, time, target, swaps);
        break;
    case OUTPUT_HTML:
        if (o.m_bExplorerMode)
            writer = std::make_unique<SwappingWriter<CExplorerHtmlOutput>>(o, time, target, swaps);
        else
            writer = std::make_unique<SwappingWriter<CAmHtmlOutput>>(o, time, target, swaps);
        break;
    case OUTPUT_XLSX:
        writer = std::make_unique<SwappingWriter<ExcelOutput>>(o, time, target, swaps);
        break;
    default:
        writer = std::make_unique<SwappingWriter<CAmTxtOutput>>(o, time, target, swaps);
        break;
    }
    writer->SetProgramFolder(Globals().m_strProgramFolder);
    if (auto* explorer = dynamic_cast<CExplorerHtmlOutput*>(writer.get()))
        explorer->LoadExplorerTemplate();
    return writer;
}

TEST_F(StagedListing, TheHiddenFileOfAListingInAFolderSwappedForALinkLeavesTheLinksTargetAlone) {
    // Only a file system without O_TMPFILE gives the staged file a name to swap.
    for (const OutputKind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        auto engine = Engine(kind, false);
        engine->m_settings.m_staging = NamedStaging();
        ListingOptions& o = engine->m_settings.m_options;
        o.m_bListingInEachDir = 1;
        o.m_strListingName = QStringLiteral("_thisdir");
        int swaps = 0;
        CAmListingPhases phases = StandardListingPhases();
        const auto create = phases.createOutput;
        phases.createOutput = [&](CAmListingEngine& e, const QString& path, bool addExtension) {
            const bool created = create(e, path, addExtension);
            e.m_output.m_makeWriter = [&](QString*) -> std::unique_ptr<CAmListingWriter> {
                return MakeSwappingWriter(e, m_private, swaps);
            };
            return created;
        };
        CAmStagedFile staged;
        ASSERT_TRUE(staged.Begin(m_folder.File(QStringLiteral("main")) + QLatin1String(kind.extension),
                                 CAmStagedFile::Mode::FollowLinks, NamedStaging()));
        RunInto(*engine, staged, phases);
        EXPECT_EQ(swaps, 2); // the tree and its subfolder
        EXPECT_EQ(ReadAllBytes(m_private), QByteArray(kPrivate));
        staged.Discard();
        for (const QString& folder : {m_tree, m_tree + QStringLiteral("/sub")})
            for (const QString& name : QDir(folder).entryList({QStringLiteral("*_thisdir*")},
                                                              QDir::AllEntries | QDir::Hidden | QDir::System))
                QFile::remove(folder + u'/' + name);
    }
}

// A file that cannot be emptied or read back (a FIFO, as a shell's redirection would hand it over) gets the
// listing once, as a regular file gets it, also where a measuring pass comes first.
TEST_F(StagedListing, AFifoGetsTheListingOnce) {
    for (const OutputKind& kind : kKinds)
        for (bool autoWidths : {false, true}) {
            SCOPED_TRACE(std::string(kind.what) + (autoWidths ? ", auto widths" : ""));
            const QString regular = m_folder.File(QStringLiteral("regular") + QLatin1String(kind.extension));
            CAmStagedFile staged;
            ASSERT_TRUE(staged.Begin(regular, CAmStagedFile::Mode::FollowLinks));
            auto engine = Engine(kind, autoWidths);
            ASSERT_EQ(RunInto(*engine, staged), LISTING_DONE);
            ASSERT_TRUE(staged.Commit());

            // The FIFO's reader, as a shell's redirection would hand it over: a workbook, which its writer
            // reads back, is copied in once complete.
            const QString fifo = m_folder.File(QStringLiteral("fifo") + QLatin1String(kind.extension));
            QFile::remove(fifo);
            ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            QByteArray received;
            std::thread reader([&] {
                const int fd = open(QFile::encodeName(fifo).constData(), O_RDONLY | O_CLOEXEC);
                char buffer[4096];
                ssize_t n;
                while (fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0)
                    received.append(buffer, n);
                if (fd >= 0)
                    close(fd);
            });
            CAmStagedFile piped;
            const bool begun =
                piped.Begin(fifo, CAmStagedFile::Mode::FollowLinks, {}, kind.type == OUTPUT_XLSX);
            EXPECT_TRUE(begun) << piped.ErrorText().toStdString();
            EXPECT_EQ(piped.InPlace(), kind.type != OUTPUT_XLSX);
            auto engine2 = Engine(kind, autoWidths);
            if (begun) {
                EXPECT_EQ(RunInto(*engine2, piped), LISTING_DONE)
                    << engine2->m_output.m_outputProblems.join(u'\n').toStdString();
                EXPECT_TRUE(piped.Commit()) << piped.ErrorText().toStdString();
            }
            reader.join();
            const QString copy = m_folder.File(QStringLiteral("piped") + QLatin1String(kind.extension));
            WriteAllBytes(copy, received);
            EXPECT_EQ(ListingText(copy, kind), ListingText(regular, kind));
        }
}

// The run's own output file in a folder it lists is known by the open file, not by a name that a switched
// link now leads elsewhere.
TEST_F(StagedListing, TheOutputFileIsNotListedWhereTheRunLists) {
    const QString cur = m_folder.File(QStringLiteral("cur"));
    const QString b = m_folder.File(QStringLiteral("b"));
    QDir().mkpath(b);
    Relink(cur, m_tree);
    CAmStagedFile staged;
    ASSERT_TRUE(staged.Begin(cur + QStringLiteral("/out.txt"), CAmStagedFile::Mode::FollowLinks));
    Relink(cur, b);
    auto engine = Engine(kKinds[0], false);
    ASSERT_EQ(RunInto(*engine, staged), LISTING_DONE);
    ASSERT_TRUE(staged.Commit());
    const QByteArray listing = ReadAllBytes(m_tree + QStringLiteral("/out.txt"));
    EXPECT_TRUE(listing.contains("alpha")) << listing.toStdString();
    EXPECT_FALSE(listing.contains(".out")) << listing.toStdString();
}

} // namespace
