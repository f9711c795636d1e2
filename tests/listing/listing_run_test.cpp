/*
 * Runs the standard listing phases end to end over a fixture tree and checks what the run saves.
 * ScannedListing sets up a plain engine that saves one selection, subfolders included, and points
 * it at a stop event it owns. Its Run sets the output path, creates the schema and then runs the
 * phases. The tests check three things: a CSV matches what `find` reports for the same tree, a
 * text listing matches a stored expected file byte for byte, and an output path inside a folder
 * that does not exist fails the run with a problem naming that path.
 */
#include "engine/db/ListingDb.h"
#include "engine/rows/CellFormatting.h"
#include "engine/run/ListingEngine.h"
#include "engine/run/ListingPhases.h"
#include "engine/run/ListingRun.h"
#include "listing/StandardPhases.h"
#include "model/Globals.h"
#include "platform/Event.h"
#include "tests/support/listing_fixture.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

namespace {

// A whole run (scan, database, output) of the real phases over one selected folder.
class ScannedListing {
public:
    explicit ScannedListing(const QString& root) : m_stop(true, false) {
        engine = MakePlainListingEngine();
        // The engine holds only a pointer to m_stop, which this object owns.
        engine->m_services.m_hStopEvent = &m_stop;
        engine->m_settings.m_nRunMode = RUN_SAVE;
        engine->m_settings.m_selection.insert(root, kSelectionWithSubfolders);
        ListingOptions& o = engine->m_settings.m_options;
        // Attribute filters ignored, as a new configuration has them.
        for (FilterOptions* f : {&o.m_fileFilter, &o.m_dirFilter})
            f->m_nArchive = f->m_nHidden = f->m_nReadOnly = f->m_nCompressed = f->m_nSystem = TRI_IGNORED;
    }

    ListingResult Run(const QString& output) {
        engine->m_settings.m_strOutputPath = output;
        const CAmListingPhases phases = StandardListingPhases();
        // The schema is created on the engine before RunListing is handed the same phases.
        phases.createSchema(*engine);
        return RunListing(*engine, phases);
    }

    std::unique_ptr<CAmListingEngine> engine;

private:
    CAmEvent m_stop;
};

} // namespace

TEST(ListingRun, ScannedTreeAsCsvReadsBackAsFindAndCarriesTheRunTime) {
    CTestFolder folder;
    const QString root = folder.File(QStringLiteral("fixture"));
    MakeFixtureTree(root);
    ScannedListing listing(root);
    ListingOptions& o = listing.engine->m_settings.m_options;
    UseFindCsvColumns(o);
    const QString csv = folder.File(QStringLiteral("listing.csv"));
    ASSERT_EQ(listing.Run(csv), LISTING_DONE)
        << listing.engine->m_output.m_outputProblems.join(u'\n').toStdString();
    // The listing's times are those of the start of the scan (read before anything reads the file).
    struct stat st {};
    ASSERT_EQ(stat(csv.toLocal8Bit().constData(), &st), 0);
    const FileTime start = listing.engine->m_counters.m_ftListingTime;
    // FileTimeFromTimespec combines the seconds and nanoseconds, so the saved file's modification
    // time and access time must each equal m_ftListingTime exactly.
    EXPECT_EQ(FileTimeFromTimespec(st.st_mtim.tv_sec, st.st_mtim.tv_nsec), start);
    EXPECT_EQ(FileTimeFromTimespec(st.st_atim.tv_sec, st.st_atim.tv_nsec), start);

    // The script reads the CSV rows (utf-8-sig accepts a leading BOM) and runs find in UTC. Find
    // prints directory, name, size and minute-precision modification time, each followed by a NUL.
    // The script splits that output into four-field tuples and compares both sorted lists. On a
    // mismatch it prints both lists, and it always prints the row count last.
    const QByteArray result = RunPython(
        QStringLiteral(
            "import csv,subprocess,sys,os\n"
            "rows=sorted(tuple(r) for r in csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline='')))\n"
            "out=subprocess.run(['find',sys.argv[2],'-type','f','-printf','%h\\\\0%f\\\\0%s\\\\0"
            "%TY-%Tm-%Td %TH:%TM\\\\0'],capture_output=True,env=dict(os.environ,TZ='UTC'),check=True)"
            ".stdout.decode('utf-8').split('\\0')[:-1]\n"
            "found=sorted(tuple(out[i:i+4]) for i in range(0,len(out),4))\n"
            "if rows!=found: print(repr(rows)); print(repr(found))\n"
            "print(len(rows))\n"),
        {csv, root});
    // The trimmed output equals "8" only if no mismatch lists were printed before the count and
    // the CSV held 8 rows.
    EXPECT_EQ(QString::fromUtf8(result).trimmed(), QStringLiteral("8"));
}

TEST(ListingRun, ScannedTreeGivesTheReviewedTextListing) {
    // The same options as the reviewed tree listing: two output passes (widths measured first).
    CTestFolder folder;
    const QString root = folder.File(QStringLiteral("fixture"));
    MakeFixtureTree(root);
    ScannedListing listing(root);
    UseReviewedTreeOptions(listing.engine->m_settings.m_options);
    const QString path = folder.File(QStringLiteral("listing.txt"));
    ASSERT_EQ(listing.Run(path), LISTING_DONE)
        << listing.engine->m_output.m_outputProblems.join(u'\n').toStdString();
    // A byte-for-byte comparison with the stored file, so any change in column widths, layout or
    // line endings fails the test.
    EXPECT_EQ(ReadAllBytes(path), ReadAllBytes(QStringLiteral(AM_TEST_DATA "/writers/tree_auto_widths.txt")));
}

TEST(ListingRun, UnwritableOutputFailsTheRun) {
    CTestFolder folder;
    const QString root = folder.File(QStringLiteral("fixture"));
    MakeFixtureTree(root);
    ScannedListing listing(root);
    // Nothing creates the "missing" folder, so opening the output fails, and the first problem
    // must name the path that was asked for.
    EXPECT_EQ(listing.Run(folder.File(QStringLiteral("missing/listing.txt"))), LISTING_FAILED);
    ASSERT_FALSE(listing.engine->m_output.m_outputProblems.isEmpty());
    EXPECT_TRUE(listing.engine->m_output.m_outputProblems[0].contains(QStringLiteral("missing/listing.txt")));
}
