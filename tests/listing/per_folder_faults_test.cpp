// One folder's listing that fails after it was begun (its writer cannot open or write, its staged file is
// replaced or its free name taken, its folder is swapped for a link to another folder) is a problem of the
// run: the run is done, the main listing and every other folder's listing are written, and nothing is written
// elsewhere.
#include "engine/run/ListingEngine.h"
#include "engine/run/ListingPhases.h"
#include "engine/run/ListingRun.h"
#include "listing/StandardPhases.h"
#include "platform/ErrnoText.h"
#include "platform/Paths.h"
#include "tests/support/listing_fixture.h"
#include "tests/support/named_staging.h"
#include "tests/support/tool_helpers.h"
#include "writers/text/TextOutput.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

const QString kListing = QStringLiteral("_thisdir.txt");

enum class Fault { WriterCannotOpen, WritesFail, StagedFileReplaced, NameTaken };

// A text writer that fails as asked for the listing in one folder.
class FaultyTextOutput : public CAmTxtOutput {
public:
    FaultyTextOutput(const ListingOptions& options, FileTime listingTime, Fault fault, QString folder)
        : CAmTxtOutput(options, listingTime), m_fault(fault), m_folder(std::move(folder)) {}
    ~FaultyTextOutput() override {
        if (m_full >= 0)
            close(m_full);
    }

    bool OpenFile(int fd, const QString& path) override {
        if (ParentPath(path) != m_folder)
            return CAmTxtOutput::OpenFile(fd, path);
        switch (m_fault) {
        case Fault::WriterCannotOpen:
            return CAmTxtOutput::OpenFile(-1, path);
        case Fault::WritesFail:
            // Every write of /dev/full fails for want of space.
            m_full = open("/dev/full", O_WRONLY | O_CLOEXEC);
            return CAmTxtOutput::OpenFile(m_full, path);
        case Fault::NameTaken:
            // Another user of the folder makes a file at the free name meanwhile.
            WriteAllBytes(m_folder + u'/' + kListing, "someone else's\n");
            return CAmTxtOutput::OpenFile(fd, path);
        case Fault::StagedFileReplaced:
            break;
        }
        // Another user of the folder puts a file of their own in the place of the staged one.
        const QStringList staged =
            QDir(m_folder).entryList({QStringLiteral("._thisdir.txt-*")}, QDir::Files | QDir::Hidden);
        EXPECT_EQ(staged.size(), 1);
        for (const QString& name : staged) {
            WriteAllBytes(m_folder + QStringLiteral("/someone-else"), "someone else's\n");
            EXPECT_EQ(rename(QFile::encodeName(m_folder + QStringLiteral("/someone-else")).constData(),
                             QFile::encodeName(m_folder + u'/' + name).constData()),
                      0);
        }
        return CAmTxtOutput::OpenFile(fd, path);
    }

private:
    Fault m_fault;
    QString m_folder;
    int m_full = -1;
};

class PerFolderFaults : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = m_folder.File(QStringLiteral("tree"));
        for (const char* file :
             {"alpha.dat", "a/bravo.dat", "b/charlie.dat", "zz/delta.dat", "zz/sub/echo.dat"}) {
            const QString path = m_root + u'/' + QString::fromLatin1(file);
            QDir().mkpath(ParentPath(path));
            WriteAllBytes(path, "x");
        }
    }

    // A run of the real phases, text with a listing in each folder; makeWriter makes each folder's writer.
    ListingResult Run(const std::function<std::unique_ptr<CAmListingWriter>(CAmListingEngine&)>& makeWriter,
                      const StagingAbilities& can = {}) {
        m_engine = MakePlainListingEngine();
        CAmListingEngine& engine = *m_engine;
        engine.m_settings.m_staging = can;
        engine.m_settings.m_nRunMode = RUN_SAVE;
        engine.m_settings.m_selection.insert(m_root, kSelectionWithSubfolders);
        ListingOptions& o = engine.m_settings.m_options;
        for (FilterOptions* f : {&o.m_fileFilter, &o.m_dirFilter})
            f->m_nArchive = f->m_nHidden = f->m_nReadOnly = f->m_nCompressed = f->m_nSystem = TRI_IGNORED;
        o.m_nOutputType = OUTPUT_TEXT;
        o.m_bAutoColumnWidths = 1;
        o.m_bListingInEachDir = 1;
        o.m_strListingName = QStringLiteral("_thisdir");
        engine.m_settings.m_strOutputPath = MainListing();
        CAmListingPhases phases = StandardListingPhases();
        phases.createOutput = [makeWriter](CAmListingEngine& e, const QString& path, bool addExtension) {
            auto output =
                std::make_unique<CAmTxtOutput>(e.m_settings.m_options, e.m_counters.m_ftListingTime);
            output->Open(path, addExtension);
            e.m_output.m_pOutput = output.release();
            e.m_output.m_makeWriter = [makeWriter, &e](QString*) { return makeWriter(e); };
            return true;
        };
        phases.createSchema(engine);
        return RunListing(engine, phases);
    }

    QString MainListing() const { return m_folder.File(QStringLiteral("main.txt")); }

    // The files named name or a hidden name of it below the test's folder, relative to it.
    QStringList Found(const QString& pattern) const {
        QStringList found;
        QDirIterator it(m_folder.Path(), {pattern}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(m_folder.Path()).relativeFilePath(it.next());
        found.sort();
        return found;
    }

    CTestFolder m_folder;
    QString m_root;
    std::unique_ptr<CTestEngine> m_engine;
};

TEST_F(PerFolderFaults, AListingThatFailsInOneFolderIsAProblemOfTheRun) {
    const QString b = m_root + QStringLiteral("/b");
    const QString target = b + u'/' + kListing;
    const struct {
        Fault fault;
        QString problem;
        QStringList hidden; // what stays beside b's listing: only another user's file
        bool named = false; // staged under a hidden name, as on a file system without O_TMPFILE
    } cases[] = {
        {Fault::WriterCannotOpen, "Cannot open \"" + target + "\": " + ErrnoText(EBADF), {}},
        {Fault::WritesFail, "Cannot write \"" + target + "\": " + ErrnoText(ENOSPC), {}},
        // The listing lost its name to the other file: a copy of it is kept.
        {Fault::StagedFileReplaced,
         "Cannot write \"" + target +
             "\": The file being written was replaced by something else meanwhile; the listing was kept as "
             "\"%1\".",
         {QStringLiteral("tree/b/._thisdir.txt-*")},
         true},
        // The listing is kept beside the file put at its name; the problem says where (%1).
        {Fault::NameTaken,
         "Cannot write \"" + target +
             "\": Something else was put at its name during the run: it was left as it was, and the listing "
             "kept as \"%1\".",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem.toStdString());
        for (const QString& listing : Found(kListing))
            QFile::remove(m_folder.File(listing));
        for (const QString& hidden :
             Found(QStringLiteral("._thisdir*")) + Found(QStringLiteral("_thisdir-kept-*")))
            QFile::remove(m_folder.File(hidden));
        const ListingResult result = Run(
            [&c, &b](CAmListingEngine& e) {
                return std::make_unique<FaultyTextOutput>(e.m_settings.m_options,
                                                          e.m_counters.m_ftListingTime, c.fault, b);
            },
            NamedStaging(c.named));
        EXPECT_EQ(result, LISTING_DONE);
        const QStringList kept = Found(QStringLiteral("_thisdir-kept-*.txt"));
        if (c.fault == Fault::NameTaken || c.fault == Fault::StagedFileReplaced) {
            ASSERT_EQ(kept.size(), 1) << kept.join(u' ').toStdString();
            EXPECT_TRUE(kept.first().startsWith(QStringLiteral("tree/b/"))) << kept.first().toStdString();
            EXPECT_TRUE(ReadAllBytes(m_folder.File(kept.first())).contains("charlie"));
            EXPECT_EQ(m_engine->m_output.m_outputProblems,
                      QStringList{c.problem.arg(m_folder.File(kept.first()))});
        } else {
            EXPECT_TRUE(kept.isEmpty()) << kept.join(u' ').toStdString();
            EXPECT_EQ(m_engine->m_output.m_outputProblems, QStringList{c.problem});
        }
        QStringList listings = {QStringLiteral("tree/") + kListing, QStringLiteral("tree/a/") + kListing,
                                QStringLiteral("tree/zz/") + kListing,
                                QStringLiteral("tree/zz/sub/") + kListing};
        if (c.fault == Fault::NameTaken) {
            listings.insert(2, QStringLiteral("tree/b/") + kListing);
            EXPECT_EQ(ReadAllBytes(target), "someone else's\n");
        }
        EXPECT_EQ(Found(kListing), listings);
        const QByteArray main = ReadAllBytes(MainListing());
        // The name column shows the names without their extension.
        for (const char* name : {"alpha", "bravo", "charlie", "delta", "echo"})
            EXPECT_TRUE(main.contains(name)) << name;
        const QStringList hidden = Found(QStringLiteral("._thisdir*"));
        EXPECT_EQ(hidden.size(), c.hidden.size()) << hidden.join(u' ').toStdString();
        if (!c.hidden.isEmpty() && !hidden.isEmpty()) {
            EXPECT_TRUE(QDir::match(c.hidden.first(), hidden.first())) << hidden.first().toStdString();
            EXPECT_EQ(ReadAllBytes(m_folder.File(hidden.first())), "someone else's\n");
        }
    }
}

// A folder moved away and replaced by a link to another folder once the run has begun writing listings
// gets no listing through the link, nor do the folders below it; the other folder stays as it was.
TEST_F(PerFolderFaults, AFolderSwappedForALinkGetsNoListing) {
    const QString elsewhere = m_folder.File(QStringLiteral("private"));
    QDir().mkpath(elsewhere + QStringLiteral("/sub"));
    const QString zz = m_root + QStringLiteral("/zz");
    bool swapped = false;
    const ListingResult result = Run([&](CAmListingEngine& e) {
        // Before the first listing is written (the root's), after the scan.
        if (!swapped) {
            swapped = true;
            EXPECT_EQ(rename(QFile::encodeName(zz).constData(),
                             QFile::encodeName(zz + QStringLiteral(".moved")).constData()),
                      0);
            EXPECT_EQ(symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(zz).constData()),
                      0);
        }
        return std::make_unique<CAmTxtOutput>(e.m_settings.m_options, e.m_counters.m_ftListingTime);
    });
    ASSERT_TRUE(swapped);
    EXPECT_EQ(result, LISTING_DONE);
    const QString replaced =
        QStringLiteral("the folder listed is no longer there (moved or replaced meanwhile)");
    EXPECT_EQ(m_engine->m_output.m_outputProblems,
              QStringList({"Cannot write \"" + zz + u'/' + kListing + "\": " + replaced,
                           "Cannot write \"" + zz + QStringLiteral("/sub/") + kListing + "\": " + replaced}));
    EXPECT_EQ(Found(kListing),
              QStringList({QStringLiteral("tree/") + kListing, QStringLiteral("tree/a/") + kListing,
                           QStringLiteral("tree/b/") + kListing}));
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("sub")});
    EXPECT_EQ(QDir(elsewhere + QStringLiteral("/sub"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_TRUE(ReadAllBytes(MainListing()).contains("echo"));
}

} // namespace
