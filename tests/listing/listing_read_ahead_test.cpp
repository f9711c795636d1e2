/*
 * Checks that the walk reading rows ahead on a second thread gives the same rows, problems and
 * result as the walk on the listing's own thread. It covers many option sets, small folders sorted
 * by name and extension keys, a writer that throws part way and a stop requested part way. A
 * RecordingWriter is installed as the output and turns each row into the texts of its cells, so
 * any differing cell shows in the comparison. The ListingReadAhead fixture fills a tree larger
 * than the reader's queue once in SetUp. Walk then runs one listing through a new writer after
 * resetting the stop event, the problems and the row's cells.
 */
#include "engine/db/DirInfo.h"
#include "engine/db/FileInfo.h"
#include "engine/db/ListingDb.h"
#include "engine/rows/ColumnCellSetup.h"
#include "engine/rows/RowBuilder.h"
#include "engine/rows/RowReader.h"
#include "engine/run/ListingEngine.h"
#include "model/ColumnCatalog.h"
#include "model/writer/ListingWriter.h"
#include "platform/Event.h"
#include "tests/support/listing_fixture.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

// The rows of a listing walked once with the rows read ahead on a second thread and once on the
// listing's own thread must be the same; the two runs differ only in the walk asked for.

namespace {

// Records every row as the texts of the cells of the columns on, and what it was asked to do.
class RecordingWriter : public CAmListingWriter {
public:
    explicit RecordingWriter(CAmListingEngine& engine) : m_engine(engine) {}

    bool Open(const QString&, bool) override { return true; }
    bool OpenFile(int, const QString&) override { return true; }
    bool BeginListing(const CAmListingDescription&) override {
        rows.append(QStringLiteral("begin"));
        return true;
    }
    // Counts file rows from 1 on every call. The call whose count equals throwAtFileRow throws
    // before returning, so exactly throwAtFileRow - 1 file rows reach Write. The row id is
    // appended, so rows with equal cells but different ids still differ.
    QString GetFileRow(const CAmListingRow& row) override {
        if (++m_fileRows == throwAtFileRow)
            throw std::runtime_error("the disk is gone");
        return QStringLiteral("F ") + Cells() + QStringLiteral(" #") + QString::number(row.m_nId);
    }
    QString GetFolderRow(const CAmListingRow& row) override {
        return QStringLiteral("D ") + Cells() + QStringLiteral(" #") + QString::number(row.m_nId);
    }
    // The begin marker counts here. With stopAtRow 2, the event is set right after the first text
    // the engine writes.
    bool Write(const QString& text) override {
        rows.append(text);
        if (stop && rows.size() == stopAtRow)
            stop->Set();
        return true;
    }
    bool EndListing() override {
        rows.append(QStringLiteral("end"));
        return true;
    }
    bool Close() override { return true; }
    bool Failed() const override { return false; }
    QString ErrorText() const override { return {}; }
    CAmColumnWidths MeasuredWidths() const override { return {}; }

    QStringList rows;
    int throwAtFileRow = 0;   // 1-based; 0: never
    CAmEvent* stop = nullptr; // set once stopAtRow rows are written
    qsizetype stopAtRow = 0;

private:
    // Besides the columns switched on, the count, folder level and parent folder id cells are
    // always taken, so both walks must agree on those too. The texts come from the engine's
    // current row as filled for the row being written.
    QString Cells() const {
        QStringList texts;
        for (int id = 0; id < COLUMN_COUNT; ++id)
            if (m_engine.m_settings.m_options.m_columnOn[static_cast<size_t>(id)] || id == COL_COUNT ||
                id == COL_FOLDER_LEVEL || id == COL_PARENT_FOLDER_ID)
                texts.append(m_engine.m_row.m_cells[static_cast<size_t>(id)].m_strText);
        return texts.join(u'|');
    }

    CAmListingEngine& m_engine;
    int m_fileRows = 0;
};

// Joins the rows into one string, so a failing EXPECT_EQ prints the whole difference.
std::string Text(const QStringList& rows) {
    return rows.join(u'\n').toStdString();
}

// One walk's outcome: GenerateListing's result, the writer's rows, and the engine's output
// problems after the walk.
struct WalkResult {
    bool generated = false;
    QStringList rows;
    QStringList problems;
};

// More rows than the reader's queue holds, an empty folder and nested folders.
std::vector<FolderSpec> BigTree(std::vector<std::string>& names) {
    // Each of the three full folders gets half the queue's rows plus seven, so together they
    // exceed the queue. For example, 4 queued batches of 100 rows give 207 files per folder, 621
    // in all.
    const int perFolder = static_cast<int>(CAmRowReader::kBatchRows * CAmRowReader::kQueuedBatches / 2 + 7);
    names.clear();
    names.reserve(3 * static_cast<size_t>(perFolder));
    for (int i = 0; i < 3 * perFolder; ++i)
        names.push_back('f' + std::to_string(i % perFolder) + (i % 3 == 0 ? ".txt" : ".dat"));
    // Entries 0 to 4 are the root, /a, /a/deep, /empty and /z. The loop fills only 1, 2 and 4,
    // with sizes counting from 0 in /a, from 1000 in /a/deep, and all 7 in /z.
    std::vector<FolderSpec> tree = {{"", {}}, {"/a", {}}, {"/a/deep", {}}, {"/empty", {}}, {"/z", {}}};
    for (int i = 0; i < perFolder; ++i) {
        tree[1].files.emplace_back(names[static_cast<size_t>(i)].c_str(), i);
        tree[2].files.emplace_back(names[static_cast<size_t>(perFolder + i)].c_str(), 1000 + i);
        tree[4].files.emplace_back(names[static_cast<size_t>(2 * perFolder + i)].c_str(), 7);
    }
    return tree;
}

class ListingReadAhead : public ::testing::Test {
protected:
    void SetUp() override {
        // The stop event is hooked into the engine once. Walk resets it, and the writer may set
        // it.
        fixture.engine->m_services.m_hStopEvent = &stop;
        fixture.engine->m_settings.m_nRunMode = RUN_SAVE;
        ListingOptions& o = fixture.engine->m_settings.m_options;
        o.m_columnOn[COL_SIZE] = 1;
        o.m_columnOn[COL_PATH] = 1;
        o.m_columnOn[COL_EXTENSION] = 1;
        o.m_columnOn[COL_LAST_WRITE_DATE] = 1;
        fixture.Fill(BigTree(names));
    }

    // One walk through a recording writer; readAhead false keeps it on the listing's thread.
    WalkResult Walk(bool readAhead, int throwAtFileRow = 0, qsizetype stopAtRow = 0) {
        // Each walk starts from the same state: stop cleared, problems emptied and cells set up
        // again. That way the two walks of a case differ only in the RowWalk asked for.
        CAmListingEngine& engine = *fixture.engine;
        stop.Reset();
        engine.m_output.m_outputProblems.clear();
        InitColumnCells(engine.m_row);
        RecordingWriter writer(engine);
        writer.throwAtFileRow = throwAtFileRow;
        writer.stop = stopAtRow > 0 ? &stop : nullptr;
        writer.stopAtRow = stopAtRow;
        // The writer lives in this frame, so the engine's pointer to it is cleared again before
        // returning.
        engine.m_output.m_pOutput = &writer;
        WalkResult run;
        run.generated =
            GenerateListing(engine.OutputPass(), readAhead ? RowWalk::ReadAhead : RowWalk::SingleThread);
        engine.m_output.m_pOutput = nullptr;
        run.rows = writer.rows;
        run.problems = engine.m_output.m_outputProblems;
        return run;
    }

    CAmEvent stop{true, false};
    ListingFixture fixture{QStringLiteral("/r")};
    // Holds the file names BigTree builds the specs from, for the fixture's whole life.
    std::vector<std::string> names;
};

} // namespace

TEST_F(ListingReadAhead, SameRowsAsTheSingleThreadWalk) {
    struct Case {
        const char* what;
        void (*set)(ListingOptions&);
    };
    const Case cases[] = {
        {"folder and file rows", [](ListingOptions&) {}},
        {"file rows only", [](ListingOptions& o) { o.m_bDirectoryRows = 0; }},
        {"folder rows only", [](ListingOptions& o) { o.m_bFileRows = 0; }},
        {"all files together",
         [](ListingOptions& o) {
             o.m_bDirectoryRows = 0;
             o.m_bFilesAllTogether = 1;
         }},
        {"all files together under folder rows", [](ListingOptions& o) { o.m_bFilesAllTogether = 1; }},
        {"numbered, extensions apart",
         [](ListingOptions& o) {
             o.m_columnOn[COL_NUMBER] = 1;
             o.m_bNumberSeparateColumn = 1;
             o.m_bExtensionSeparateColumn = 1;
         }},
        {"numbered across all files",
         [](ListingOptions& o) {
             o.m_columnOn[COL_NUMBER] = 1;
             o.m_bDirectoryRows = 0;
             o.m_bFilesAllTogether = 1;
         }},
        {"folder ids and levels", [](ListingOptions& o) { o.m_bIncludeFolderInfo = 1; }},
        {"folders grouped to the first level",
         [](ListingOptions& o) {
             o.m_bGroupDirs = 1;
             o.m_nGroupDirsLevel = 1;
         }},
        {"subfolder entries among the files", [](ListingOptions& o) { o.m_bSubdirectories = 1; }},
        {"no subfolder entries", [](ListingOptions& o) { o.m_bSubdirectories = 0; }},
    };
    // The options as SetUp left them. Each case restores them first, so no switch from an earlier
    // case leaks into a later one.
    const ListingOptions plain = fixture.engine->m_settings.m_options;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture.engine->m_settings.m_options = plain;
        c.set(fixture.engine->m_settings.m_options);
        // Both walks run over the same filled database, single-thread first.
        const WalkResult single = Walk(false);
        const WalkResult ahead = Walk(true);
        ASSERT_TRUE(single.generated);
        ASSERT_TRUE(ahead.generated);
        EXPECT_GT(single.rows.size(), 2);
        EXPECT_EQ(Text(ahead.rows), Text(single.rows));
    }
    // The walk really holds more rows than the queue between the threads.
    fixture.engine->m_settings.m_options = plain;
    EXPECT_GT(static_cast<size_t>(Walk(true).rows.size()),
              CAmRowReader::kBatchRows * (CAmRowReader::kQueuedBatches + 1));
}

// Folders of a few entries are sorted by the reader itself when only names and extensions are sort
// keys: the same rows in the same order as the database sorts them, for names that differ in case only,
// in accents, in zero padding and punctuation, without base or extension, and for a file and a folder
// of the same name (an archive listed as a folder).
TEST(ListingReadAheadOrder, FewEntriesComeInTheDatabaseOrder) {
    const std::vector<FolderSpec> tree = {
        {"",
         {{"e.txt", 1},
          {"E.TXT", 2},
          {"\xc3\xa9.txt", 3},
          {"\xc3\x89.txt", 4},
          {"file01.txt", 5},
          {"file1.txt", 6},
          {"file10", 7},
          {"file9", 8},
          {"a b.txt", 9},
          {"a-b.txt", 10},
          {"a,b", 11},
          {"a.", 12},
          {".hidden", 13},
          {"x.tar.gz", 14},
          {"same.zip", 15},
          {"Z", 16},
          {"z.z", 17}}},
        {"/same.zip", {{"inner.txt", 1}}},
        {"/e", {}},
        {"/E.txt", {{"b", 1}, {"B.b", 2}, {"a", 3}}},
        {"/sub10", {{"x", 1}}},
        {"/sub9", {}},
    };
    // Name and extension keys come first, second or unsorted. With the three loops below this
    // makes 5 × 2 × 2 × 2 = 40 runs, each on a new fixture.
    const std::array<int32_t, 3> keySets[] = {{COL_NAME, COL_EXTENSION, kNotSorted},
                                              {COL_EXTENSION, COL_NAME, kNotSorted},
                                              {COL_EXTENSION, kNotSorted, kNotSorted},
                                              {kNotSorted, COL_NAME, kNotSorted},
                                              {kNotSorted, kNotSorted, kNotSorted}};
    CAmEvent stop{true, false};
    for (const auto& keys : keySets)
        for (int descending = 0; descending < 2; ++descending)
            for (int numbers = 0; numbers < 2; ++numbers)
                for (int front = 0; front < 2; ++front) {
                    SCOPED_TRACE(testing::Message()
                                 << keys[0] << " " << keys[1] << " descending " << descending << " numbers "
                                 << numbers << " front " << front);
                    ListingFixture fixture{QStringLiteral("/r")};
                    fixture.engine->m_services.m_hStopEvent = &stop;
                    ListingOptions& o = fixture.engine->m_settings.m_options;
                    o.m_columnOn[COL_EXTENSION] = 1;
                    o.m_bExtensionSeparateColumn = 1;
                    o.m_bSubdirectories = 1;
                    o.m_bSubdirsFirst = front;
                    o.m_bNumericSort = numbers;
                    o.m_nFileSort = keys;
                    // The first and second keys always sort in opposite directions, so every run
                    // mixes ascending and descending order.
                    o.m_bFileSortDesc = {descending, 1 - descending, 0};
                    fixture.Fill(tree);
                    CAmListingEngine& engine = *fixture.engine;
                    QStringList walks[2];
                    // The single-thread walk goes into walks[0] and the read-ahead walk into
                    // walks[1].
                    for (const bool readAhead : {false, true}) {
                        InitColumnCells(engine.m_row);
                        RecordingWriter writer(engine);
                        engine.m_output.m_pOutput = &writer;
                        ASSERT_TRUE(GenerateListing(engine.OutputPass(),
                                                    readAhead ? RowWalk::ReadAhead : RowWalk::SingleThread));
                        engine.m_output.m_pOutput = nullptr;
                        walks[readAhead ? 1 : 0] = writer.rows;
                    }
                    // Rules out a run that lists almost nothing before comparing.
                    EXPECT_GT(walks[0].size(), 30);
                    EXPECT_EQ(Text(walks[1]), Text(walks[0]));
                }
}

TEST_F(ListingReadAhead, AWriterThatThrowsEndsTheListingAsBefore) {
    // Throws at the first file row, at an early one, and at one past two batches' worth of rows.
    for (const int at : {1, 300, 2 * static_cast<int>(CAmRowReader::kBatchRows) + 1}) {
        SCOPED_TRACE(at);
        const WalkResult single = Walk(false, at);
        const WalkResult ahead = Walk(true, at);
        // A throwing writer makes GenerateListing return false in both walks, and its exception
        // text ends the problem list.
        EXPECT_FALSE(ahead.generated);
        EXPECT_EQ(Text(ahead.rows), Text(single.rows));
        ASSERT_FALSE(ahead.problems.isEmpty());
        EXPECT_EQ(ahead.problems.last(), QStringLiteral("The listing ends early: the disk is gone"));
        EXPECT_EQ(Text(ahead.problems), Text(single.problems));
        // No footer, and every row before the failing one.
        EXPECT_NE(ahead.rows.last(), QStringLiteral("end"));
        EXPECT_EQ(std::count_if(ahead.rows.begin(), ahead.rows.end(),
                                [](const QString& row) { return row.startsWith(QStringLiteral("F ")); }),
                  at - 1);
    }
    // The reader let go of the database: the next listing walks it in full.
    const WalkResult again = Walk(true);
    EXPECT_TRUE(again.generated);
    EXPECT_EQ(Text(again.rows), Text(Walk(false).rows));
}

TEST_F(ListingReadAhead, AStopEndsTheRowsWhereTheSingleThreadWalkEndsThem) {
    // The row count of an unstopped walk, so all - 3 stops three rows short of it.
    const qsizetype all = Walk(false).rows.size();
    for (const qsizetype at : {qsizetype(2), qsizetype(600), all - 3}) {
        SCOPED_TRACE(at);
        const WalkResult single = Walk(false, 0, at);
        const WalkResult ahead = Walk(true, 0, at);
        // A stop is no failure: the walk still reports success and writes the end marker.
        EXPECT_TRUE(ahead.generated);
        EXPECT_EQ(Text(ahead.rows), Text(single.rows));
        // The rows up to the stop, then the footer.
        ASSERT_EQ(ahead.rows.size(), at + 1);
        EXPECT_EQ(ahead.rows.last(), QStringLiteral("end"));
    }
}
