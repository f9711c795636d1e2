/*
 * Runs the main window over the real listing phases on a two-file tree. The output step is wrapped
 * by an OutputGate so a test can hold a run once it reaches output, then stop it, fail it or
 * change the target underneath it. The tests check four things: a stopped or failed save leaves
 * the earlier target byte for byte, with nothing else in the output folder; a completed save
 * replaces the target with a whole CSV or XLSX listing; unwritable targets are reported by path;
 * and temporary listings are never written through symbolic links at their names.
 */
#include "tests/app/app_e2e_helpers.h"
#include "tests/app/collected_messages.h"

#include "app/core/AmbrelonDoc.h"
#include "app/window/MainFrame.h"
#include "app/window/TreeView.h"
#include "engine/run/ListingEngine.h"
#include "engine/run/RunController.h"
#include "listing/StandardPhases.h"
#include "model/Globals.h"
#include "options/model/OptionIds.h"
#include "platform/FileNameCodec.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

// Holds the output step of a run once its output file is open, and makes it fail when told.
struct OutputGate {
    // Set by the test thread and read by the thread that runs the output step, hence atomics. hold
    // keeps the step sleeping, fail makes it return false without writing, and opened marks that
    // the step was entered.
    std::atomic<bool> hold{false};
    std::atomic<bool> fail{false};
    std::atomic<bool> opened{false};
};

// The window on the real listing phases over a small folder; the listings go into m_out, the temporary
// listings into m_temp (the current folder of UseLocalTemp).
class WindowSave : public ::testing::Test {
protected:
    void SetUp() override {
        if (Globals().m_columns.empty())
            Globals().InitTextTableAndColumns();
        // Globals outlive the test, so the program folder is restored in TearDown.
        m_savedProgramFolder = Globals().m_strProgramFolder;
        Globals().m_strProgramFolder = QStringLiteral(AM_BIN_DIR); // the workbook's template
        CollectMessages();
        m_tree = m_dir.path() + QStringLiteral("/tree");
        m_out = m_dir.path() + QStringLiteral("/out");
        m_temp = m_dir.path() + QStringLiteral("/cwd");
        WriteFile(m_tree + QStringLiteral("/alpha.txt"), "alpha\n");
        // A 300-byte file in a subfolder, so the listing spans more than one folder.
        WriteFile(m_tree + QStringLiteral("/sub/beta.bin"), QByteArray(300, 'b'));
        ASSERT_TRUE(QDir().mkpath(m_out));
        ASSERT_TRUE(QDir().mkpath(m_temp));

        CAmListingPhases phases = StandardListingPhases();
        auto generate = phases.generateListing;
        // The lambda owns its own reference to the gate, apart from the fixture member.
        auto gate = m_gate;
        phases.generateListing = [generate, gate](CAmListingEngine& engine) {
            gate->opened = true;
            // The loop also ends on a stop request, so OnCancelListing can end a held run.
            while (gate->hold && !engine.m_services.IsStopRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // Failing returns before the real step runs, so no listing is written.
            if (gate->fail)
                return false;
            return generate(engine);
        };
        m_doc = std::make_unique<CAmbrelonDoc>(&m_suppress, phases);
        m_doc->SetTempFolder(m_temp + u'/');
        m_doc->m_config.m_strPathName = m_dir.path() + QStringLiteral("/ambrelon.ini");
        m_frame = std::make_unique<CMainFrame>(*m_doc, false);
        m_doc->OnConfigurationLoaded();
        ASSERT_TRUE(m_frame->TreeView()->LoadSelection(m_tree));
    }
    void TearDown() override {
        // The frame was built on *m_doc, so it is destroyed before the document.
        m_frame.reset();
        m_doc.reset();
        StopCollectingMessages();
        Globals().m_strProgramFolder = m_savedProgramFolder;
    }

    void UseOutputType(int radio) { m_doc->m_config.m_state.CheckRadio(radio); }
    bool WaitIdle() {
        // Both the frame and the document must report not running; either may still be busy after
        // the other stops.
        return QTest::qWaitFor([&] { return !m_frame->IsRunning() && !m_doc->IsRunning(); }, 30000);
    }
    // The names in folder, hidden ones too, one text.
    static std::string Names(const QString& folder) {
        // Hidden and system entries are included so that any leftover staging file shows up.
        // Sorting by name makes the text exact to compare.
        return QDir(folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
            .join(u' ')
            .toStdString();
    }

    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[2] = {m_arg0, nullptr};
    QApplication m_app{m_argc, m_argv};
    QTemporaryDir m_dir;
    QString m_savedProgramFolder;
    QString m_tree;
    QString m_out;
    QString m_temp;
    std::shared_ptr<OutputGate> m_gate = std::make_shared<OutputGate>();
    bool m_suppress = false;
    std::unique_ptr<CAmbrelonDoc> m_doc;
    std::unique_ptr<CMainFrame> m_frame;
};

struct OutputType {
    const char* name;
    int radio;
    const char* extension;
};
const OutputType kTypes[] = {
    {"CSV", IDC_TYPE_CSV, ".csv"},
    {"XLSX", IDC_TYPE_EXCEL, ".xlsx"},
};

TEST_F(WindowSave, AStoppedOrFailedSaveLeavesTheEarlierFileAsItWas) {
    const QByteArray earlier = "the earlier listing\r\n" + QByteArray(5000, 'e');
    for (const OutputType& type : kTypes) {
        for (const bool stop : {true, false}) {
            SCOPED_TRACE(std::string(type.name) + (stop ? ", stopped" : ", failed"));
            const QString target = m_out + QStringLiteral("/listing") + QLatin1String(type.extension);
            WriteFile(target, earlier);
            UseOutputType(type.radio);
            m_gate->opened = false;
            // The gate is armed before the save starts, so the run stops at the output step and
            // waits there.
            m_gate->hold = true;
            m_gate->fail = !stop;
            g_messages.clear();
            ASSERT_TRUE(m_frame->OnSaveListing(target));
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_gate->opened.load(); }, 30000));
            if (stop)
                m_frame->OnCancelListing();
            else
                m_gate->hold = false;
            ASSERT_TRUE(WaitIdle());
            EXPECT_EQ(ReadFile(target), earlier);
            // Only the target remains, so no partial file is left beside it after a stop or a
            // failure.
            EXPECT_EQ(Names(m_out), "listing" + std::string(type.extension)); // nothing left beside it
            // The gate is disarmed for the next pass and the other tests.
            m_gate->hold = false;
            m_gate->fail = false;
            QFile::remove(target);
        }
    }
}

TEST_F(WindowSave, ACompletedSaveReplacesTheEarlierFileWithAWholeListing) {
    // Longer than the listing: a file written over in place would keep its tail.
    const QByteArray earlier(200000, 'e');
    for (const OutputType& type : kTypes) {
        SCOPED_TRACE(type.name);
        const QString target = m_out + QStringLiteral("/listing") + QLatin1String(type.extension);
        WriteFile(target, earlier);
        UseOutputType(type.radio);
        g_messages.clear();
        ASSERT_TRUE(m_frame->OnSaveListing(target));
        ASSERT_TRUE(WaitIdle());
        EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join(u'\n').toStdString();
        const QByteArray saved = ReadFile(target);
        EXPECT_FALSE(saved.contains("eeee"));
        if (type.radio == IDC_TYPE_EXCEL) {
            // unzip -t checks every member of the archive, so a cut-off XLSX fails here.
            const QByteArray test = RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), target});
            EXPECT_TRUE(test.contains("No errors detected")) << test.toStdString();
            const QByteArray sheet =
                RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), target, QStringLiteral("xl/*.xml")});
            EXPECT_TRUE(sheet.contains("alpha.txt")) << sheet.left(2000).toStdString();
        } else {
            EXPECT_TRUE(saved.contains("alpha.txt"));
            EXPECT_TRUE(saved.contains("beta.bin"));
            // A final newline shows the CSV was written to its end.
            EXPECT_TRUE(saved.endsWith('\n'));
        }
        EXPECT_EQ(Names(m_out), "listing" + std::string(type.extension));
        QFile::remove(target);
    }
}

// What cannot be written is said before anything is listed; a target that cannot be replaced at the end
// is said then, and stays as it is.
TEST_F(WindowSave, ATargetThatCannotBeWrittenIsReported) {
    UseOutputType(IDC_TYPE_CSV);
    // A folder with a .csv name, and below a target whose parent folder does not exist.
    const QString folder = m_out + QStringLiteral("/folder.csv");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString missing = m_out + QStringLiteral("/missing/listing.csv");
    for (const QString& target : {folder, missing}) {
        SCOPED_TRACE(target.toStdString());
        g_messages.clear();
        // Both are refused before a run starts, with exactly one message that names the target.
        EXPECT_FALSE(m_frame->OnSaveListing(target));
        EXPECT_FALSE(m_doc->IsRunning());
        ASSERT_EQ(g_messages.size(), 1);
        EXPECT_TRUE(g_messages.at(0).contains(target)) << g_messages.at(0).toStdString();
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(QFileInfo::exists(missing));

    // Replaced by a folder while the listing is written.
    const QString target = m_out + QStringLiteral("/listing.csv");
    WriteFile(target, "earlier");
    m_gate->opened = false;
    m_gate->hold = true;
    g_messages.clear();
    ASSERT_TRUE(m_frame->OnSaveListing(target));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_gate->opened.load(); }, 30000));
    // While the run is held, the target is swapped for a folder of the same name.
    ASSERT_TRUE(QFile::remove(target));
    ASSERT_TRUE(QDir().mkdir(target));
    m_gate->hold = false;
    ASSERT_TRUE(WaitIdle());
    // The failure to replace it is reported once, at the end of the run.
    ASSERT_EQ(g_messages.size(), 1) << g_messages.join(u'\n').toStdString();
    EXPECT_TRUE(g_messages.at(0).contains(target)) << g_messages.at(0).toStdString();
    EXPECT_TRUE(QFileInfo(target).isDir());
    // The folder stays and is empty, so the listing was not moved into it.
    EXPECT_EQ(Names(target), "");
}

// The temporary listings of a preview and the log of a database run go into the file that was made
// for them: a link of the name in the (current) folder, planted before or put there once the file is
// made, leads the listing nowhere else.
TEST_F(WindowSave, ATemporaryListingIsNotWrittenThroughALinkPutInItsPlace) {
    const QString victim = m_dir.path() + QStringLiteral("/victim.txt");
    const QByteArray victimBytes = "another file\n";
    WriteFile(victim, victimBytes);
    const std::string victimName = EncodeFileName(victim);
    // A link planted as the next name is never opened: the next name after it is taken.
    const QString planted = m_temp + QStringLiteral("/AMQ0001.txt");
    // The link points at the victim under the name the first temporary listing would take.
    ASSERT_EQ(symlink(victimName.c_str(), EncodeFileName(planted).c_str()), 0);
    UseOutputType(IDC_TYPE_TEXT);
    m_frame->OnRefreshListing();
    ASSERT_TRUE(WaitIdle());
    // The planted name is skipped and the next number is used instead.
    EXPECT_EQ(m_doc->TempListingFile(), m_temp + QStringLiteral("/AMQ0002.txt"));
    EXPECT_TRUE(ReadFile(m_doc->TempListingFile()).contains("alpha.txt"));
    EXPECT_EQ(ReadFile(victim), victimBytes);
    ASSERT_TRUE(QFile::remove(planted));

    // A link put in place of the made file.
    m_doc->Controller().SetTempFileMaker([this, victimName](int type) {
        // Makes the real temporary file, then replaces it with a link to the victim before the run
        // writes to it.
        CreatedTempFile file = m_doc->CreateTempOutputFile(type);
        const std::string name = EncodeFileName(file.path);
        EXPECT_EQ(unlink(name.c_str()), 0);
        EXPECT_EQ(symlink(victimName.c_str(), name.c_str()), 0);
        return file;
    });
    const struct {
        const char* name;
        int radio;
    } runs[] = {
        {"preview", IDC_TYPE_TEXT},
        {"database log", IDC_TYPE_DATABASE},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        UseOutputType(run.radio);
        // Set for both runs; only the database output type is expected to use it.
        m_doc->m_config.m_state.SetValue(IDC_CONNECTION_STRING, QStringLiteral("DSN=missing"));
        g_messages.clear();
        if (run.radio == IDC_TYPE_DATABASE)
            ASSERT_TRUE(m_frame->OnSaveListing(QString()));
        else
            m_frame->OnRefreshListing();
        ASSERT_TRUE(WaitIdle());
        ASSERT_FALSE(m_doc->TempListingFile().isEmpty());
        // The link is still in place and the victim is unchanged, so the run wrote neither through
        // the link nor over it.
        EXPECT_TRUE(QFileInfo(m_doc->TempListingFile()).isSymLink());
        EXPECT_EQ(ReadFile(victim), victimBytes);
    }
}

} // namespace
