/*
 * Tests the app's directory tree view. They cover saving and loading selection files (including a
 * folder name that is not UTF-8), reporting loads and saves that fail, disabling the selection
 * commands during a run, and remembering the selection across sessions and where that file lives.
 * They also cover the with-subdirectories option, proposed listing names, the behaviour options
 * that shape a folder's children, and the refill that folder icons cause. The fixture builds a
 * small tree in a temporary folder and a portable document whose walk phase waits on a shared
 * flag, so a test can keep a run going until it cancels it.
 */
#include "app/core/AmbrelonDoc.h"
#include "app/core/ProgramFolders.h"
#include "app/window/MainFrame.h"
#include "app/window/TreeView.h"
#include "engine/run/ListingEngine.h"
#include "engine/run/RunController.h"
#include "model/Globals.h"
#include "options/model/OptionState.h"
#include "options/model/SelectionFile.h"
#include "options/tree/DirsTree.h"
#include "platform/FileNameCodec.h"
#include "platform/UnicodeTextFile.h"
#include "tests/support/removed_tree.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Gives an empty array where the file cannot be opened, so a missing file compares equal to empty
// content.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The item of a folder among the items the tree holds, or null.
QStandardItem* FindItem(const QStandardItem* parent, const QString& path) {
    // A depth-first search over the items already in the model; folders not yet read into the tree
    // are not found.
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem* child = parent->child(row);
        if (CAmDirsTreeModel::ItemPath(child) == path)
            return child;
        if (QStandardItem* found = FindItem(child, path))
            return found;
    }
    return nullptr;
}

int StateOf(const CAmTreeView& view, const QString& path) {
    const QStandardItem* item = FindItem(view.Tree()->Model()->invisibleRootItem(), path);
    // Gives 0 where the folder has no item in the tree.
    return item ? CAmDirsTreeModel::CheckState(item) : 0;
}

// A folder tree under a temporary folder: t/a/a1, t/"b c", t/"caf\xE9" (a name that is not UTF-8), and a
// document that keeps its files there (portable). Runs can be held.
class TreeView : public ::testing::Test {
protected:
    void SetUp() override {
        // The columns live in the process-wide Globals and are set up once for all tests.
        if (Globals().m_columns.empty())
            Globals().InitTextTableAndColumns();
        m_root = m_dir.path() + QStringLiteral("/t");
        ASSERT_TRUE(QDir().mkpath(m_root + QStringLiteral("/a/a1")));
        ASSERT_TRUE(QDir().mkpath(m_root + QStringLiteral("/b c")));
        // The four raw bytes are decoded into a QString that Qt code can carry; EncodeFileName
        // gives the same bytes back for the POSIX calls.
        m_latin1 = m_root + u'/' + DecodeFileName(std::string_view("caf\xE9", 4));
        // Made with POSIX mkdir on the encoded bytes, so the folder on disk has exactly the name
        // that is not UTF-8.
        ASSERT_EQ(mkdir(EncodeFileName(m_latin1).c_str(), 0700), 0);
    }
    // Qt cannot name the folder that is not UTF-8 when it removes the temporary folder.
    void TearDown() override { rmdir(EncodeFileName(m_latin1).c_str()); }

    std::unique_ptr<CAmbrelonDoc> MakeDoc(bool remember) {
        CAmListingPhases phases;
        // The lambda holds its own copy of the shared pointer, so the engine's walk reads the same
        // flag the test sets.
        auto release = m_release;
        phases.walkSelection = [release](CAmListingEngine& engine) {
            // The walk waits until the flag is set or a stop is requested. m_release starts true,
            // so runs end at once unless a test clears it, as SelectionCommandsWaitForTheRun does.
            while (!*release && !engine.m_services.IsStopRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return true;
        };
        // Creating the output only opens the file for writing; no real listing is made.
        phases.createOutput = [](CAmListingEngine&, const QString& path, bool) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly);
        };
        auto doc = std::make_unique<CAmbrelonDoc>(&m_suppress, phases);
        doc->SetTempFolder(m_dir.path() + u'/');
        // Portable, with the program folder set to the temporary folder, so the configuration and
        // the remembered file (RememberedFile) stay under m_dir.
        doc->m_config.m_bPortable = true;
        doc->m_config.m_strProgramFolder = m_dir.path();
        doc->m_config.m_strPathName = m_dir.path() + QStringLiteral("/ambrelon.ini");
        doc->m_config.m_state.SetInt(1257, remember ? 1 : 0);
        doc->m_config.m_state.CheckRadio(1414); // CSV
        // Called only after every setting above, so the document starts from this configuration.
        doc->OnConfigurationLoaded();
        return doc;
    }
    static bool WaitFirstFill(const CAmTreeView& view) {
        // Waits up to 20 s, running the event loop meanwhile; false where the first fill has not
        // arrived by then.
        return QTest::qWaitFor([&] { return view.IsFirstFillDone(); }, 20000);
    }
    QString RememberedFile() const { return m_dir.path() + QStringLiteral("/ambrelon.ams"); }

    // argc and argv are declared before m_app, so they are built first and outlive it;
    // QApplication needs them to stay valid.
    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[2] = {m_arg0, nullptr};
    QApplication m_app{m_argc, m_argv};
    CTempFolder m_dir;
    QString m_root;
    QString m_latin1;
    bool m_suppress = false;
    // True by default, so runs are not held unless a test says so.
    std::shared_ptr<std::atomic<bool>> m_release = std::make_shared<std::atomic<bool>>(true);
};

TEST_F(TreeView, ASavedSelectionIsLoadedIntoAnotherTree) {
    auto doc = MakeDoc(false);
    CAmTreeView first(*doc, false);
    ASSERT_TRUE(WaitFirstFill(first));
    CAmDirsTreeModel* model = first.Tree()->Model();
    // With false, a is ticked alone (CHECK_SELF below); with true, a folder is ticked with
    // everything under it (CHECK_ALL).
    ASSERT_TRUE(model->SelectPath(m_root + QStringLiteral("/a"), false));
    ASSERT_TRUE(model->SelectPath(m_root + QStringLiteral("/b c"), true));
    ASSERT_TRUE(model->SelectPath(m_latin1, true));
    const SelectionMap saved = first.Selection();
    // One entry for each ticked folder.
    ASSERT_EQ(saved.size(), 3);

    const QString file = m_dir.path() + QStringLiteral("/s.ams");
    ASSERT_TRUE(first.SaveSelection(file));
    const QByteArray bytes = ReadBytes(file);
    // The file starts with the UTF-8 byte order mark.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const std::string latin1 = EncodeFileName(m_latin1);
    // The name that is not UTF-8 is written as its raw bytes after "3|", followed by a newline.
    EXPECT_TRUE(bytes.contains("3|" + QByteArray(latin1.data(), qsizetype(latin1.size())) + '\n'));

    // A tree with a selection of its own: the file replaces it.
    CAmTreeView second(*doc, false);
    ASSERT_TRUE(WaitFirstFill(second));
    // The root is ticked first to show that loading replaces this selection rather than adding to
    // it.
    ASSERT_TRUE(second.Tree()->Model()->SelectPath(m_root, false));
    ASSERT_TRUE(second.LoadSelection(file));
    EXPECT_EQ(second.Selection(), saved);
    EXPECT_EQ(StateOf(second, m_latin1), CHECK_ALL);
    EXPECT_EQ(StateOf(second, m_root + QStringLiteral("/a")), CHECK_SELF);
    // The root is partial because only some of its subfolders are ticked.
    EXPECT_EQ(StateOf(second, m_root), CHECK_PARTIAL);
    // The collect hint hands it to the engine.
    second.OnUpdate(HINT_AM_COLLECT_OPTIONS);
    EXPECT_EQ(doc->Controller().Engine().m_settings.m_selection, saved);
}

TEST_F(TreeView, LoadTakesAFolderAndReportsWhatCannotBeRead) {
    auto doc = MakeDoc(false);
    CAmTreeView view(*doc, false);
    ASSERT_TRUE(WaitFirstFill(view));
    // A selection file above the size limit, though its first line names a folder.
    const QString big = m_dir.path() + QStringLiteral("/big.ams");
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first line is a valid entry, followed by a blank line and kMaxProgramFileSize '#' bytes,
    // so the whole file is over the limit.
    file.write("3|" + m_root.toUtf8() + "/a\n\n" + QByteArray(kMaxProgramFileSize, '#'));
    file.close();
    const struct {
        const char* name;
        QString path;
        bool loaded;
        SelectionMap selection;
        const char* why; // in the message
    } cases[] = {
        {"a folder", m_root + QStringLiteral("/a/"), true, {{m_root + QStringLiteral("/a"), "3"}}, ""},
        {"no such file", m_dir.path() + QStringLiteral("/none.ams"), false, {}, "No such file"},
        {"a file above the limit", big, false, {}, "larger than 4 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "b c" is ticked before each case, so the check at the end shows that the earlier ticks
        // are cleared even where loading fails.
        ASSERT_TRUE(view.Tree()->Model()->SelectPath(m_root + QStringLiteral("/b c"), true));
        testing::internal::CaptureStderr();
        EXPECT_EQ(view.LoadSelection(c.path), c.loaded);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(message.find("Cannot read the selection file") != std::string::npos, !c.loaded) << message;
        // The "a folder" case has an empty why, which find locates at position 0, so it always
        // passes.
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
        EXPECT_EQ(view.Selection(), c.selection); // what was ticked before is gone either way
    }
}

TEST_F(TreeView, AFailedSaveIsReported) {
    auto doc = MakeDoc(false);
    CAmTreeView view(*doc, false);
    ASSERT_TRUE(WaitFirstFill(view));
    // A folder whose name holds a line break, which a line-per-entry selection file cannot hold.
    const QString broken = m_root + QStringLiteral("/x\ny");
    ASSERT_TRUE(QDir().mkpath(broken));
    const QString existing = m_dir.path() + QStringLiteral("/old.ams");
    QFile old(existing);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // An existing file with known content, to show that a failed save leaves it as it was.
    old.write("\xEF\xBB\xBF"
              "3|/old\n");
    old.close();
    const struct {
        const char* name;
        QString file;
        QString folder;
    } cases[] = {
        {"folder of the file missing", m_dir.path() + QStringLiteral("/missing/s.ams"), m_root + "/a"},
        {"a line break in a path", existing, broken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Loading a folder ticks just that folder, which sets up the selection the save then
        // attempts.
        ASSERT_TRUE(view.LoadSelection(c.folder));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(view.SaveSelection(c.file));
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find("Cannot save the selection file"), std::string::npos) << message;
    }
    // The failed save does not create the missing folder.
    EXPECT_FALSE(QFile::exists(m_dir.path() + QStringLiteral("/missing")));
    EXPECT_EQ(ReadBytes(existing), QByteArray("\xEF\xBB\xBF"
                                              "3|/old\n"));
}

TEST_F(TreeView, SelectionCommandsWaitForTheRun) {
    auto doc = MakeDoc(false);
    CMainFrame frame(*doc, false);
    *m_release = false;
    frame.Action(ID_REFRESH_LISTING)->trigger();
    ASSERT_TRUE(frame.IsRunning());
    EXPECT_FALSE(frame.Action(ID_LOAD_SELECTION)->isEnabled());
    EXPECT_FALSE(frame.Action(ID_SAVE_SELECTION)->isEnabled());
    // Cancelling requests a stop, which the walk lambda checks every 2 ms.
    frame.Action(ID_CANCEL_LISTING)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.IsRunning(); }, 5000));
    EXPECT_TRUE(frame.Action(ID_LOAD_SELECTION)->isEnabled());
    EXPECT_TRUE(frame.Action(ID_SAVE_SELECTION)->isEnabled());
}

TEST_F(TreeView, TheSelectionIsRememberedAcrossSessions) {
    SelectionMap saved;
    {
        auto doc = MakeDoc(true);
        CMainFrame frame(*doc, false);
        ASSERT_TRUE(WaitFirstFill(*frame.TreeView()));
        CAmDirsTreeModel* model = frame.TreeView()->Tree()->Model();
        ASSERT_TRUE(model->SelectPath(m_root + QStringLiteral("/a"), false));
        ASSERT_TRUE(model->SelectPath(m_latin1, true));
        saved = frame.TreeView()->Selection();
        // The remember option is on, so closing writes the remembered file.
        EXPECT_TRUE(frame.close());
    }
    SelectionMap written;
    ASSERT_EQ(SelectionFile::Load(RememberedFile(), written), SelectionFile::LoadResult::Loaded);
    EXPECT_EQ(written, saved);
    {
        auto doc = MakeDoc(true);
        // A new document and frame read the remembered file at the first fill.
        CMainFrame frame(*doc, false);
        ASSERT_TRUE(WaitFirstFill(*frame.TreeView()));
        EXPECT_EQ(frame.TreeView()->Selection(), saved);
        EXPECT_EQ(StateOf(*frame.TreeView(), m_root + QStringLiteral("/a")), CHECK_SELF);
        EXPECT_EQ(StateOf(*frame.TreeView(), m_latin1), CHECK_ALL);
    }

    // Without the option the file is neither applied nor written; a command-line run never writes it.
    const QByteArray before = ReadBytes(RememberedFile());
    const struct {
        const char* name;
        bool remember;
        bool commandLineRun;
    } cases[] = {{"option off", false, false}, {"command-line run", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = MakeDoc(c.remember);
        // The second argument is the commandLineRun of each case.
        CMainFrame frame(*doc, c.commandLineRun);
        // In a command-line run the first fill is not waited for.
        if (!c.commandLineRun) {
            ASSERT_TRUE(WaitFirstFill(*frame.TreeView()));
            EXPECT_TRUE(frame.TreeView()->Selection().isEmpty());
        }
        // "b c" is ticked, so a close that wrote the file would change it.
        frame.TreeView()->LoadSelectionFile(m_root + QStringLiteral("/b c"));
        ASSERT_FALSE(frame.TreeView()->Selection().isEmpty());
        EXPECT_TRUE(frame.close());
        EXPECT_EQ(ReadBytes(RememberedFile()), before);
    }
}

TEST_F(TreeView, ASelectionLoadedBeforeTheFirstFillWinsOverTheRememberedOne) {
    // The remembered file names a before any view exists.
    ASSERT_TRUE(SelectionFile::Save(RememberedFile(), {{m_root + QStringLiteral("/a"), "3"}}));
    auto doc = MakeDoc(true);
    CAmTreeView view(*doc, false);
    ASSERT_FALSE(view.IsFirstFillDone()); // the fill reaches the tree through the event loop
    // This load comes before the first fill has reached the tree.
    ASSERT_TRUE(view.LoadSelection(m_root + QStringLiteral("/b c")));
    ASSERT_TRUE(WaitFirstFill(view));
    // Only the loaded "b c" is selected; the remembered a is not applied.
    EXPECT_EQ(view.Selection(), (SelectionMap{{m_root + QStringLiteral("/b c"), "3"}}));
}

TEST_F(TreeView, TheRememberedSelectionLivesInThePerUserFolder) {
    // The old value is kept so it can be put back at the end.
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/cfg")).toLocal8Bit());
    // Not portable: the file lies under XDG_CONFIG_HOME in an "ambrelon" folder, whatever program
    // folder is given.
    EXPECT_EQ(ProgramFolders::GetDefaultSelectionFile(false, QStringLiteral("/opt/prog")),
              m_dir.path() + QStringLiteral("/cfg/ambrelon/ambrelon.ams"));
    // Portable: the file lies in the program folder.
    EXPECT_EQ(ProgramFolders::GetDefaultSelectionFile(true, m_dir.path()), RememberedFile());
    // A per-user folder that cannot be made: nothing is written (never in the current folder), and the close
    // says so.
    QFile file(m_dir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // XDG_CONFIG_HOME now points below a regular file, so no folder can be made there.
    qputenv("XDG_CONFIG_HOME", (file.fileName() + QStringLiteral("/cfg")).toLocal8Bit());
    EXPECT_FALSE(ProgramFolders::MakeAppDataFolderFor(
        ProgramFolders::GetDefaultSelectionFile(false, QString()), false, QString()));
    auto doc = MakeDoc(true);
    // Not portable, so the save goes to the per-user folder that cannot be made.
    doc->m_config.m_bPortable = false;
    CAmTreeView view(*doc, false);
    ASSERT_TRUE(WaitFirstFill(view));
    testing::internal::CaptureStderr();
    view.SaveRememberedSelection();
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("Cannot remember the directories selection"), std::string::npos) << message;
    // The old value is put back, and the variable is removed where it was empty.
    qputenv("XDG_CONFIG_HOME", oldXdg);
    if (oldXdg.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
}

TEST_F(TreeView, WithSubdirectoriesIsKeptInTheConfiguration) {
    auto doc = MakeDoc(false);
    // Auto refresh is on, so a change that affected the listing would start a preview run; that is
    // checked against below.
    doc->m_options.m_bAutoRefresh = 1;
    CAmTreeView view(*doc, false);
    view.show();
    QCheckBox* box = view.WithSubdirsBox();
    ASSERT_TRUE(box->isChecked()); // the default
    ASSERT_TRUE(view.Tree()->WithSubdirectories());
    ASSERT_FALSE(doc->IsModified());

    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(view.Tree()->WithSubdirectories());
    // State 1208 holds the with-subdirectories choice.
    EXPECT_EQ(doc->m_config.m_state.Int(1208), 0);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(doc->IsRunning()); // the listing does not depend on it: no preview run

    // A saved configuration keeps it, and a loaded one shows it.
    ASSERT_TRUE(doc->DoFileSave());
    CAmConfiguration reread;
    // A fresh configuration reads back the same file.
    reread.LoadSettings(doc->m_config.m_strPathName, nullptr);
    EXPECT_EQ(reread.m_state.Int(1208), 0);
    // Setting 1208 back to 1 and reloading shows that the view takes the box from the state.
    doc->m_config.m_state.SetInt(1208, 1);
    view.LoadOptions();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(view.Tree()->WithSubdirectories());
}

TEST(ProposedListingName, SelectionNameWithTheOutputExtension) {
    if (Globals().m_columns.empty())
        Globals().InitTextTableAndColumns();
    // From the cases: output type 0 and 3 give .txt, 1 gives .html, 2 gives .csv and 4 gives
    // .xlsx. The name comes from the selection's first folder, or "Listing" where the selection is
    // empty or only the root.
    const struct {
        const char* name;
        SelectionMap selection;
        int outputType;
        const char* proposed;
    } cases[] = {
        {"empty selection", {}, 1, "Listing.html"},
        {"the root", {{"/", "3"}}, 2, "Listing.csv"},
        {"one folder", {{"/home/u/Docs", "3"}}, 0, "Docs.txt"},
        {"first without regard to case",
         {{"/home/u/Docs", "3"}, {"/home/u/a", "2"}, {"/Z", "3"}},
         4,
         "a.xlsx"},
        {"colons removed", {{"/mnt/c:", "3"}}, 2, "c.csv"},
        {"a dot in the name", {{"/srv/v1.2", "2"}}, 1, "v1.2.html"},
        {"database log", {{"/data", "3"}}, 3, "data.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CMainFrame::ProposedListingName(c.selection, c.outputType), QString::fromUtf8(c.proposed));
    }
}

// Under one folder: d2 and d10 (holding only x.zip), an archive a.zip, a file, and a link to d10. The
// behaviour options decide which of them the tree shows, in which order, and which can be expanded; a
// selection file naming the archive selects it only where the tree shows it.
TEST_F(TreeView, TheBehaviourOptionsDecideTheChildrenAndTheirOrder) {
    const QString folder = m_root + QStringLiteral("/opts");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/d2")));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/d10")));
    for (const char* file : {"a.zip", "notes.txt", "d10/x.zip"}) {
        QFile f(folder + u'/' + QLatin1String(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A relative link, so it points at the d10 next to it.
    ASSERT_EQ(symlink("d10", EncodeFileName(folder + QStringLiteral("/link")).c_str()), 0);
    const QString archiveSelection = m_dir.path() + QStringLiteral("/archive.ams");
    {
        QFile f(archiveSelection);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("3|" + folder.toUtf8() + "/a.zip\n");
    }

    auto doc = MakeDoc(false);
    CAmTreeView view(*doc, false);
    ASSERT_TRUE(WaitFirstFill(view));
    // "name+" for an item that can be expanded.
    const struct {
        const char* name;
        int archives, links, numbers;
        QStringList children;
    } cases[] = {
        {"all off", 0, 0, 0, {"d10", "d2"}},
        {"numbers", 0, 0, 1, {"d2", "d10"}},
        {"archives", 1, 0, 0, {"a.zip", "d10+", "d2"}},
        {"links", 0, 1, 0, {"d10", "d2", "link"}},
        {"all on", 1, 1, 1, {"a.zip", "d2", "d10+", "link+"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CAmOptionState& state = doc->m_config.m_state;
        state.SetInt(1518, c.archives);
        state.SetInt(1689, c.links);
        state.SetInt(1568, c.numbers);
        // A fresh tree with the folder ticked, then the folder read.
        ASSERT_TRUE(view.LoadSelection(folder));
        QStandardItem* item = FindItem(view.Tree()->Model()->invisibleRootItem(), folder);
        ASSERT_NE(item, nullptr);
        // Expanding reads the folder's children into the tree now.
        ASSERT_TRUE(view.Tree()->Model()->ExpandItem(item));
        QStringList children;
        for (int row = 0; row < item->rowCount(); ++row) {
            const QStandardItem* child = item->child(row);
            children.append(child->text() + (child->hasChildren() ? QStringLiteral("+") : QString()));
            EXPECT_EQ(CAmDirsTreeModel::ItemPath(child), folder + u'/' + child->text());
            EXPECT_EQ(CAmDirsTreeModel::CheckState(child), CHECK_ALL); // the ticked folder's state
        }
        EXPECT_EQ(children, c.children);

        // Whatever this load prints is captured and dropped, keeping it out of the test output.
        testing::internal::CaptureStderr();
        ASSERT_TRUE(view.LoadSelection(archiveSelection));
        testing::internal::GetCapturedStderr();
        // With archives off the tree shows no a.zip, so the file's only entry selects nothing.
        const SelectionMap expected =
            c.archives ? SelectionMap{{folder + QStringLiteral("/a.zip"), "3"}} : SelectionMap{};
        EXPECT_EQ(view.Selection(), expected);
    }
}

// Ticking "folder icons" (1614) reads the tree afresh; the folders ticked before stay ticked, each with its
// own state.
TEST_F(TreeView, TheFolderIconsRefillKeepsTheTickPattern) {
    auto doc = MakeDoc(false);
    CMainFrame frame(*doc, false);
    ASSERT_TRUE(WaitFirstFill(*frame.TreeView()));
    CAmDirsTreeModel* model = frame.TreeView()->Tree()->Model();
    ASSERT_TRUE(model->SelectPath(m_root + QStringLiteral("/a"), false));
    ASSERT_TRUE(model->SelectPath(m_root + QStringLiteral("/b c"), true));
    ASSERT_TRUE(model->SelectPath(m_latin1, false));
    const QStringList paths = {m_root, m_root + QStringLiteral("/a"), m_root + QStringLiteral("/a/a1"),
                               m_root + QStringLiteral("/b c"), m_latin1};
    // Collects the state of each of the five paths, in the order of paths.
    const auto pattern = [&] {
        QList<int> states;
        for (const QString& path : paths)
            states << StateOf(*frame.TreeView(), path);
        return states;
    };
    const QList<int> before = pattern();
    // a is ticked alone, not with its subfolder.
    ASSERT_EQ(before[1], CHECK_SELF);
    const SelectionMap saved = frame.TreeView()->Selection();
    ASSERT_EQ(saved.size(), 3);
    // The refill clears the top level, then puts the new items in and ticks them in the same step.
    bool cleared = false;
    bool refilled = false;
    // cleared is set when top-level rows are removed, that is, where the parent index is invalid.
    QObject::connect(model, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex& parent, int, int) { cleared = cleared || !parent.isValid(); });
    // refilled counts only top-level insertions that come after a clear.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex& parent, int, int) {
        refilled = refilled || (cleared && !parent.isValid());
    });

    // The box is found by its object name, "c1614".
    auto* box = frame.findChild<QAbstractButton*>(QStringLiteral("c1614"));
    ASSERT_NE(box, nullptr);
    box->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refilled; }, 20000)) << "the tree was not read afresh";
    EXPECT_EQ(frame.TreeView()->Selection(), saved);
    // After the refill each of the five paths has the same state as before.
    EXPECT_EQ(pattern(), before);
}

} // namespace
