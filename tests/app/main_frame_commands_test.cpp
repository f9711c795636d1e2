/*
 * Drives the fixture's main window through its commands: which actions are enabled for each output
 * type and run state, printing to PDF and the print preview, saving and loading configurations and
 * HTML styles, mail and address commands, window placement and splitters, pane focus, copying the
 * listing and refreshing the tree. Runs go through the fixture's phases, so a run started with
 * release set false keeps going until Cancel stops it. WaitIdle waits for each run to end before
 * the next step reads the result. The last test converts table file filters into Qt filter
 * strings.
 */
#include "tests/app/main_frame_helpers.h"

#include "app/window/ListingPrinter.h"
#include "app/window/TreeView.h"
#include "model/FileFilter.h"
#include "options/tree/DirsTree.h"
#include "options/tree/DirsTreeModel.h"
#include "platform/UnicodeTextFile.h"

#include <QAction>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <set>

namespace {

// Adds helpers that read the set of enabled commands and the item texts of a menu bar menu.
class MainFrameCommands : public MainFrameFixture {
protected:
    // UpdateCommands runs first, so every enabled flag is recomputed from the current state before
    // it is read; ids outside AllCommands are never probed.
    std::set<int> EnabledCommands() {
        m_frame->UpdateCommands();
        std::set<int> ids;
        for (int id : AllCommands()) {
            if (m_frame->Action(id)->isEnabled())
                ids.insert(id);
        }
        return ids;
    }
    // The expected sets in the enabling test are built from this list, so a command missing here
    // goes unchecked.
    static std::vector<int> AllCommands() {
        return {ID_FILE_SAVE_AS,       ID_FILE_PRINT,         ID_FILE_SEND_MAIL,
                ID_LOAD_CONFIGURATION, ID_SAVE_CONFIGURATION, ID_SAVE_CONFIGURATION_AS,
                ID_LOAD_HTML_STYLE,    ID_SAVE_HTML_STYLE,    ID_FILE_PRINT_PREVIEW,
                ID_FILE_PAGE_SETUP,    ID_CANCEL_LISTING,     ID_APP_EXIT,
                ID_COPY_LISTING,       ID_REFRESH_LISTING,    ID_REFRESH_DIRECTORIES,
                ID_HELP_FINDER,        ID_CONTACT_SUPPORT,    ID_VISIT_HOMEPAGE,
                ID_VISIT_FORUM,        ID_APP_ABOUT,          ID_WINDOW_SPLIT};
    }
    // The title is compared exactly, mnemonic ampersand included; nullptr comes back when no
    // top-level menu has that text.
    static QMenu* TopMenu(CMainFrame& frame, const QString& title) {
        for (QAction* a : frame.menuBar()->actions()) {
            if (a->text() == title)
                return a->menu();
        }
        return nullptr;
    }
    // Separators are listed as "-", so a test can see where separators fall between items.
    static QStringList MenuTexts(QMenu* menu) {
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return texts;
    }
};

TEST_F(MainFrameCommands, EnablingFollowsRunStateOutputTypeAndMail) {
    // The fixture's program ini gives no addresses: the commands that need one are hidden, and with that
    // disabled.
    const std::set<int> hidden = {ID_CONTACT_SUPPORT, ID_VISIT_HOMEPAGE, ID_VISIT_FORUM};
    // While a run is under way only these commands and Cancel are expected to be enabled.
    const std::set<int> always = {ID_APP_EXIT, ID_REFRESH_DIRECTORIES, ID_HELP_FINDER, ID_APP_ABOUT,
                                  ID_WINDOW_SPLIT};
    // When idle, everything except Cancel and the hidden address commands is enabled.
    std::set<int> idle;
    for (int id : AllCommands()) {
        if (id != ID_CANCEL_LISTING && !hidden.contains(id))
            idle.insert(id);
    }
    // With output radio 1585 Print and Send listing are also disabled while idle; the other
    // commands stay as for 1414.
    std::set<int> idleDatabase = idle;
    idleDatabase.erase(ID_FILE_PRINT);
    idleDatabase.erase(ID_FILE_SEND_MAIL);
    std::set<int> running = always;
    running.insert(ID_CANCEL_LISTING);

    struct Case {
        int outputRadio;
        bool run;
        std::set<int> enabled;
    };
    // A running case expects the same set for both output types.
    const Case cases[] = {
        {1414, false, idle}, {1585, false, idleDatabase}, {1414, true, running}, {1585, true, running}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "output radio " << c.outputRadio << " running " << c.run);
        m_doc->m_config.m_state.CheckRadio(c.outputRadio);
        *m_phases.release = !c.run;
        if (c.run)
            m_frame->Action(ID_REFRESH_LISTING)->trigger();
        EXPECT_EQ(EnabledCommands(), c.enabled);
        if (c.run) {
            // Cancel ends the run and WaitIdle confirms it, so the next case starts idle.
            m_frame->Action(ID_CANCEL_LISTING)->trigger();
            ASSERT_TRUE(WaitIdle());
        }
    }
}

TEST_F(MainFrameCommands, DatabaseSaveShowsTheLogButPrintStartsNothing) {
    m_doc->m_config.m_state.CheckRadio(1585);
    // For output radio 1585 Print starts no run at all, so IsRunning stays false.
    m_frame->OnPrintListing();
    EXPECT_FALSE(m_frame->IsRunning());
    m_frame->Action(ID_FILE_SAVE_AS)->trigger(); // no dialog for the database type
    EXPECT_TRUE(m_frame->IsRunning());
    ASSERT_TRUE(WaitIdle());
    // Afterwards the preview holds text naming alpha.txt, a row of the listing the fixture's
    // output step writes.
    EXPECT_TRUE(m_frame->PreviewText().contains(QStringLiteral("alpha.txt")));
}

TEST_F(MainFrameCommands, PrintRunPrintsTheListingToPdf) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QString pdf = m_dir.path() + QStringLiteral("/printed.pdf");
    QPrinter& printer = m_frame->ListingPrinter().Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    int asked = 0;
    // The callback takes the place of the printer dialog: it counts its calls and accepts, so
    // printing goes on to the PDF without input, and asked proves the dialog was offered exactly
    // once.
    m_frame->ListingPrinter().SetAskPrinter([&](QPrinter&, QWidget*) { return ++asked, true; });

    m_frame->Action(ID_FILE_PRINT)->trigger();
    ASSERT_TRUE(m_frame->IsRunning());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(m_frame->PreviewText().contains(QStringLiteral("alpha.txt;6"))); // shown as well

    QProcess tool;
    // With "-" as its output, pdftotext writes the extracted text to standard output.
    tool.start(pdftotext, {pdf, QStringLiteral("-")});
    ASSERT_TRUE(tool.waitForFinished(20000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();
    const QString text = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("alpha.txt;6"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("beta.txt;7"))) << text.toStdString();
}

TEST_F(MainFrameCommands, CancelledPrintDialogPrintsNothing) {
    const QString pdf = m_dir.path() + QStringLiteral("/not-printed.pdf");
    m_frame->ListingPrinter().Printer().setOutputFormat(QPrinter::PdfFormat);
    m_frame->ListingPrinter().Printer().setOutputFileName(pdf);
    // A callback that returns false stands for a cancelled dialog: no PDF may appear, and Print
    // must be enabled again once the run ends.
    m_frame->ListingPrinter().SetAskPrinter([](QPrinter&, QWidget*) { return false; });
    m_frame->Action(ID_FILE_PRINT)->trigger();
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(m_frame->Action(ID_FILE_PRINT)->isEnabled());
}

TEST_F(MainFrameCommands, PrintPreviewOpensTheDialogWithPages) {
    int pages = -1;
    bool found = false;
    QTimer poll;
    // The preview dialog is modal and runs its own event loop, so this timer polls the top-level
    // widgets from inside that loop. It forces a layout with updatePreview before reading the page
    // count, then rejects the dialog so trigger can return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QPrintPreviewDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            if (auto* preview = dialog->findChild<QPrintPreviewWidget*>()) {
                preview->updatePreview();
                pages = preview->pageCount();
            }
            found = true;
            dialog->reject();
        }
    });
    poll.start(20);
    m_frame->Action(ID_FILE_PRINT_PREVIEW)->trigger();
    // The run must also be over, not just the dialog seen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return found && !m_frame->IsRunning(); }, 10000));
    EXPECT_GE(pages, 1);
    EXPECT_TRUE(m_frame->PreviewText().contains(QStringLiteral("alpha.txt")));
}

// The progress dialog of the run before a preview stays hidden while the modal preview runs its own
// event loop, past the delay after which the dialog would show itself.
TEST_F(MainFrameCommands, NoProgressDialogOverThePrintPreview) {
    QElapsedTimer open;
    bool progressMade = false;
    bool progressVisible = false;
    bool previewSeen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QPrintPreviewDialog* preview = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QPrintPreviewDialog*>(w); dialog && dialog->isVisible())
                preview = dialog;
            // Any progress dialog that exists counts as made; visibility is ORed over every poll,
            // so a single visible moment fails the test.
            if (auto* progress = qobject_cast<QProgressDialog*>(w)) {
                progressMade = true;
                progressVisible = progressVisible || progress->isVisible();
            }
        }
        if (!preview)
            return;
        // The clock starts at the first poll that sees the preview.
        if (!previewSeen)
            open.start();
        previewSeen = true;
        // Past the delay after which a progress dialog shows itself (4 s before its first value).
        if (open.elapsed() > 5000)
            preview->reject();
    });
    poll.start(25);
    m_frame->Action(ID_FILE_PRINT_PREVIEW)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return previewSeen && !m_frame->IsRunning(); }, 10000));
    // Waits until the preview's modal loop has closed before checking that no progress dialog
    // showed and none is left.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, 10000));
    EXPECT_TRUE(progressMade); // the run made one: the case under test
    EXPECT_FALSE(progressVisible);
    EXPECT_EQ(m_frame->ProgressDialog(), nullptr);
}

TEST_F(MainFrameCommands, ConfigurationSaveAsAndLoad) {
    const QString path = m_dir.path() + QStringLiteral("/mine.amc");
    m_doc->m_config.m_state.CheckRadio(1585);
    m_doc->OnOptionChanged(1585); // modified; a preview run under automatic refresh
    ASSERT_TRUE(WaitIdle());
    // Save As takes on the new path and clears the modified flag, and the title follows the file
    // name.
    ASSERT_TRUE(m_frame->SaveConfigurationAs(path));
    EXPECT_EQ(m_doc->m_config.m_strPathName, path);
    EXPECT_FALSE(m_doc->IsModified());
    EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("mine.amc - Ambrelon v" AM_VERSION));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    // The file is written as CRLF key=value lines: the checked radio as 1585=1, and the splitter
    // layout under Splitters.
    EXPECT_TRUE(text.contains("\r\n1585=1\r\n"));
    EXPECT_TRUE(text.contains("\r\nSplitters="));

    // Another type, then the saved configuration back.
    m_doc->m_config.m_state.CheckRadio(1414);
    // The path is pointed elsewhere so that the load has to set it back.
    m_doc->m_config.m_strPathName = m_dir.path() + QStringLiteral("/other.amc");
    m_doc->OnOptionChanged(1414);
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(m_doc->m_options.m_bAutoRefresh);
    ASSERT_TRUE(m_frame->LoadConfiguration(path));
    EXPECT_TRUE(m_frame->IsRunning()); // automatic refresh previews the loaded configuration
    ASSERT_TRUE(WaitIdle());
    // After the load OutputType reads 3, the type of radio 1585; with the fixture's radio 1414 it
    // reads 2.
    EXPECT_EQ(m_doc->m_config.m_state.OutputType(), 3);
    EXPECT_EQ(m_doc->m_config.m_strPathName, path);
    EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("mine.amc - Ambrelon v" AM_VERSION));
    EXPECT_FALSE(m_frame->Action(ID_FILE_PRINT)->isEnabled()); // the loaded type rules the commands
    EXPECT_TRUE(m_frame->Action(ID_SAVE_CONFIGURATION)->isEnabled());

    // Save writes the current file.
    m_doc->m_config.m_state.CheckRadio(1414);
    // Save writes to m_strPathName, now the loaded path, so the re-read file must show the radio
    // set just before.
    ASSERT_TRUE(m_frame->SaveConfiguration());
    saved.close();
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("\r\n1414=1\r\n"));
}

TEST_F(MainFrameCommands, FailedConfigurationLoadAndSaveChangeNothing) {
    const QString before = m_doc->m_config.m_strPathName;
    const QString title = m_frame->windowTitle();
    EXPECT_FALSE(m_frame->LoadConfiguration(m_dir.path() + QStringLiteral("/missing.amc")));
    // A configuration above the size limit, though it names another output type: refused with a message.
    const QString big = m_dir.path() + QStringLiteral("/big.amc");
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first line plus kMaxProgramFileSize padding bytes puts the file past the limit.
    file.write("1411=1\r\n" + QByteArray(kMaxProgramFileSize, '#'));
    file.close();
    // The refusal is reported on standard error, captured here to check that it names the file and
    // the limit.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(m_frame->LoadConfiguration(big));
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find(big.toStdString()), std::string::npos) << message;
    EXPECT_NE(message.find("larger than 4 MiB"), std::string::npos) << message;
    // Binary bytes are no configuration, whatever "=" lines they happen to hold.
    const QString binary = m_dir.path() + QStringLiteral("/binary.amc");
    // The header bytes come before a CRLF and a 1411=1 line, so the file would otherwise hold a
    // valid entry.
    const char elf[] = "\x7f"
                       "ELF\x02\x01\x01\0\0\0\0\0\r\n1411=1\r\n";
    QFile binaryFile(binary);
    ASSERT_TRUE(binaryFile.open(QIODevice::WriteOnly));
    // sizeof elf - 1 drops only the terminator the string literal adds; the zeros inside the array
    // are still written.
    binaryFile.write(elf, sizeof elf - 1);
    binaryFile.close();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(m_frame->LoadConfiguration(binary));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(binary.toStdString()), std::string::npos) << said;
    EXPECT_NE(said.find("no text file"), std::string::npos) << said;
    // A save into a folder that does not exist fails too.
    EXPECT_FALSE(m_frame->SaveConfigurationAs(m_dir.path() + QStringLiteral("/no/such/folder/x.amc")));
    EXPECT_EQ(m_doc->m_config.m_strPathName, before);
    EXPECT_EQ(m_frame->windowTitle(), title);
    // The output type is still 2, from the fixture's radio 1414, although both refused files named
    // radio 1411.
    EXPECT_EQ(m_doc->m_config.m_state.OutputType(), 2);
}

TEST_F(MainFrameCommands, HtmlStyleKeepsTheConfigurationPath) {
    const QString before = m_doc->m_config.m_strPathName;
    const QString path = m_dir.path() + QStringLiteral("/style.amh");
    ASSERT_TRUE(m_frame->SaveHtmlStyle(path));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    // A style file holds style keys only: neither the output radio nor the window placement.
    EXPECT_FALSE(text.contains("\r\n1414="));   // not a style key
    EXPECT_FALSE(text.contains("\r\nWindow=")); // nor the placement
    ASSERT_TRUE(m_frame->LoadHtmlStyle(path));
    // Loading a style leaves the configuration path as it was.
    EXPECT_EQ(m_doc->m_config.m_strPathName, before);
}

TEST_F(MainFrameCommands, MailItemsFollowTheMailProgram) {
    QMenu* file = TopMenu(*m_frame, QStringLiteral("&File"));
    QMenu* help = TopMenu(*m_frame, QStringLiteral("&Help"));
    ASSERT_TRUE(file && help);
    EXPECT_TRUE(MenuTexts(file).contains(QStringLiteral("S&end listing...")));
    EXPECT_TRUE(MenuTexts(help).contains(QStringLiteral("&Contact Support")));

    // Without xdg-email on the search path both items go, and no two separators meet where one was.
    const QString empty = m_dir.path() + QStringLiteral("/empty");
    QDir().mkpath(empty);
    // PATH now holds only an empty folder, so xdg-email cannot be found; the document and frame
    // built next see no mail system, while m_frame, built earlier, keeps its items. TearDown
    // restores PATH.
    qputenv("PATH", empty.toLocal8Bit());
    CAmbrelonDoc doc(&m_suppress, m_phases.Make());
    CMainFrame frame(doc, false);
    EXPECT_FALSE(frame.HasMailSystem());
    const QStringList files = MenuTexts(TopMenu(frame, QStringLiteral("&File")));
    const QStringList helps = MenuTexts(TopMenu(frame, QStringLiteral("&Help")));
    EXPECT_FALSE(files.contains(QStringLiteral("S&end listing...")));
    // With Send listing gone, the File menu starts with Save, Print and a single separator.
    EXPECT_EQ(files.mid(0, 3), QStringList({QStringLiteral("&Save listing..."),
                                            QStringLiteral("&Print listing..."), QStringLiteral("-")}));
    // Visit Homepage and Visit Forum stay listed although their actions are hidden; Contact
    // Support leaves, and no two "-" entries end up next to each other.
    EXPECT_EQ(helps, QStringList({QStringLiteral("&Help Topics"), QStringLiteral("-"),
                                  QStringLiteral("&Visit Homepage"), QStringLiteral("Visit &Forum"),
                                  QStringLiteral("Check for &updates"), QStringLiteral("-"),
                                  QStringLiteral("&About Ambrelon...")}));
    EXPECT_FALSE(frame.Action(ID_FILE_SEND_MAIL)->isEnabled());
    EXPECT_FALSE(frame.Action(ID_CONTACT_SUPPORT)->isEnabled());
    frame.close();
}

// Homepage, Forum and Contact Support (menu item and toolbar button) show only when the program ini gives
// their address; Contact Support writes to the mailbox it gives.
TEST_F(MainFrameCommands, AddressCommandsFollowTheProgramIni) {
    // Each entry pairs a command with the address member of CAmProgramAddresses that makes it
    // visible, and a value to set it to.
    const struct {
        int id;
        QString CAmProgramAddresses::*address;
        const char* value;
    } commands[] = {
        {ID_VISIT_HOMEPAGE, &CAmProgramAddresses::m_strHomePage, "https://example.org/"},
        {ID_VISIT_FORUM, &CAmProgramAddresses::m_strForumPage, "https://example.org/forum/"},
        {ID_CONTACT_SUPPORT, &CAmProgramAddresses::m_strSupportAddress, "help@example.org"},
    };
    // Finds the tool button driven by the command's action, or returns nullptr.
    const auto toolButton = [](CMainFrame& frame, int id) -> QToolButton* {
        for (auto* button : frame.findChildren<QToolButton*>()) {
            if (button->defaultAction() == frame.Action(id))
                return button;
        }
        return nullptr;
    };
    // The fixture's document has no addresses.
    for (const auto& c : commands)
        EXPECT_FALSE(m_frame->Action(c.id)->isVisible()) << c.id;
    ASSERT_NE(toolButton(*m_frame, ID_VISIT_HOMEPAGE), nullptr);
    EXPECT_FALSE(toolButton(*m_frame, ID_VISIT_HOMEPAGE)->isVisible());
    // Each pass builds a fresh document with only one address set and checks that exactly that
    // command is visible; on the toolbar only the Homepage button is checked.
    for (const auto& c : commands) {
        SCOPED_TRACE(c.id);
        CAmbrelonDoc doc(&m_suppress, m_phases.Make());
        doc.m_config.m_addresses.*c.address = QString::fromLatin1(c.value);
        CMainFrame frame(doc, false);
        // The frame is shown so that its tool button can report itself visible.
        frame.show();
        for (const auto& other : commands)
            EXPECT_EQ(frame.Action(other.id)->isVisible(), other.id == c.id) << other.id;
        EXPECT_EQ(toolButton(frame, ID_VISIT_HOMEPAGE)->isVisible(), c.id == ID_VISIT_HOMEPAGE);
        if (c.id == ID_CONTACT_SUPPORT) {
            frame.Action(ID_CONTACT_SUPPORT)->trigger();
            // The script writes its arguments to a .part file and then renames it, so the file
            // exists only once complete; its last argument is the support mailbox.
            ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(MailArgumentsFile()); }, 5000));
            QFile args(MailArgumentsFile());
            ASSERT_TRUE(args.open(QIODevice::ReadOnly));
            const QStringList lines = QString::fromUtf8(args.readAll()).split(u'\n', Qt::SkipEmptyParts);
            EXPECT_EQ(lines.value(lines.size() - 1), QStringLiteral("help@example.org"));
        }
        frame.close();
    }
}

TEST_F(MainFrameCommands, SendListingHandsTheFileToTheMailProgram) {
    ASSERT_TRUE(m_frame->HasMailSystem());
    m_doc->m_config.m_state.CheckRadio(1414);
    ASSERT_FALSE(m_doc->IsModified());
    m_frame->Action(ID_FILE_SEND_MAIL)->trigger();
    // Sending the listing must not mark the document modified.
    EXPECT_FALSE(m_doc->IsModified()); // the send keeps the flag
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(MailArgumentsFile()); }, 5000));
    QFile args(MailArgumentsFile()); // complete once it exists
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(args.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // xdg-email gets five arguments: --utf8, --subject with its text, and --attach with the
    // listing file, which must be the document's MailFile.
    ASSERT_EQ(lines.size(), 5) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines.mid(0, 4), QStringList({QStringLiteral("--utf8"), QStringLiteral("--subject"),
                                            QStringLiteral("Ambrelon listing"), QStringLiteral("--attach")}));
    EXPECT_TRUE(lines.at(4).endsWith(QStringLiteral("/Listing.csv")));
    EXPECT_EQ(lines.at(4), m_doc->MailFile());
    QFile attachment(lines.at(4));
    ASSERT_TRUE(attachment.open(QIODevice::ReadOnly));
    EXPECT_TRUE(attachment.readAll().contains("alpha.txt;6"));
    // The attachment must be readable by neither group nor others.
    EXPECT_EQ(attachment.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

TEST_F(MainFrameCommands, PlacementAndSplittersComeBackFromTheConfiguration) {
    m_frame->setGeometry(60, 70, 900, 580);
    m_frame->RestoreSplitters(QStringLiteral("230|40|200|30"));
    const QString path = m_dir.path() + QStringLiteral("/placed.amc");
    ASSERT_TRUE(m_frame->SaveConfigurationAs(path));
    // The stored placement is 1, four -1 values, then 60, 70, 960 and 650, the last two being 60 +
    // 900 and 70 + 580.
    EXPECT_EQ(m_doc->m_config.m_strWindow, QStringLiteral("1|-1|-1|-1|-1|60|70|960|650"));

    m_frame->setGeometry(10, 10, 800, 575);
    m_frame->RestoreSplitters(QStringLiteral("150|20|120|20"));
    // The geometry and splitters were changed just before, so the load has to restore both from
    // the file.
    ASSERT_TRUE(m_frame->LoadConfiguration(path));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(m_frame->geometry(), QRect(60, 70, 900, 580));
    EXPECT_TRUE(m_frame->SplittersText().startsWith(QStringLiteral("230|40|200|30")))
        << m_frame->SplittersText().toStdString();
    // Missing numbers count as 0, and a maximised show command is reported.
    EXPECT_TRUE(m_frame->RestorePlacement(QStringLiteral("3")));
    // An empty placement text reports false.
    EXPECT_FALSE(m_frame->RestorePlacement(QString()));
}

TEST_F(MainFrameCommands, F6CyclesThroughThePanes) {
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    QStringList visited;
    for (int i = 0; i < 4; ++i) {
        m_frame->FocusNextPane(true);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        visited << QString::fromLatin1(focus->metaObject()->className());
    }
    EXPECT_EQ(visited.at(3), visited.at(0)); // three panes, then round again
    EXPECT_NE(visited.at(0), visited.at(2));
    // One step back from the fourth visit, which is the first pane again, lands on the third pane.
    m_frame->FocusNextPane(false);
    EXPECT_EQ(QString::fromLatin1(QApplication::focusWidget()->metaObject()->className()), visited.at(2));
}

TEST_F(MainFrameCommands, CopyListingTakesTheSelectionOrEverything) {
    m_frame->OnRefreshListing();
    ASSERT_TRUE(WaitIdle());
    auto* view = m_frame->findChild<QPlainTextEdit*>();
    ASSERT_NE(view, nullptr);
    QApplication::clipboard()->clear();
    // With no selection the copy takes the whole listing and leaves the view's selection empty.
    m_frame->Action(ID_COPY_LISTING)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), view->toPlainText());
    EXPECT_FALSE(view->textCursor().hasSelection());

    // find returns a cursor that selects the match, so setting it makes beta.txt the selection to
    // copy.
    QTextCursor cursor = view->document()->find(QStringLiteral("beta.txt"));
    ASSERT_FALSE(cursor.isNull());
    view->setTextCursor(cursor);
    m_frame->Action(ID_COPY_LISTING)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("beta.txt"));
}

TEST_F(MainFrameCommands, RefreshDirectoriesRefillsTheTreeAndCountsAsAnOptionChange) {
    CAmTreeView* pane = m_frame->TreeView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->IsFirstFillDone(); }, 5000));
    CAmDirsTreeModel* model = pane->Tree()->Model();
    ASSERT_GT(model->rowCount(), 0);
    // Selecting an item gives the refresh something to clear.
    model->Click(model->item(0), false);
    ASSERT_FALSE(model->Selection().isEmpty());
    ASSERT_TRUE(m_doc->m_options.m_bAutoRefresh);
    // The flag is cleared so that only the key press can set it again.
    m_doc->SetModifiedFlag(false);

    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    // F12 triggers Refresh directories, which counts as an option change and so starts a preview
    // under automatic refresh.
    QTest::keyClick(m_frame.get(), Qt::Key_F12);
    EXPECT_TRUE(m_frame->IsRunning()); // a preview under automatic refresh
    EXPECT_TRUE(m_doc->IsModified());
    ASSERT_TRUE(WaitIdle());
    // The tree is read afresh, every item unselected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->Selection().isEmpty(); }, 5000));
    EXPECT_GT(model->rowCount(), 0);
}

TEST_F(MainFrameCommands, HelpFileIsTheProgramFoldersHtmlHelp) {
    const QString saved = Globals().m_strProgramFolder;
    // The program folder is swapped for the temporary one here and restored at the end.
    Globals().m_strProgramFolder = m_dir.path();
    EXPECT_EQ(CMainFrame::HelpFile(), QString()); // none yet: help falls back to the home page
    QFile help(m_dir.path() + QStringLiteral("/Ambrelon.html"));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    // Once the HTML file exists, even when empty, HelpFile returns its path.
    EXPECT_EQ(CMainFrame::HelpFile(), help.fileName());
    Globals().m_strProgramFolder = saved;
}

TEST(FileFilter, TableFiltersBecomeQtFilters) {
    struct Case {
        const char* table;
        const char* qt;
    };
    // Table filters alternate description and pattern with "|". The description gets its patterns
    // added in parentheses when it shows none, ";" between patterns becomes a space, and *.*
    // becomes *. Entries are joined with ";;", a trailing "||" adds nothing, "%am" expands to the
    // program's name, and an empty table stays empty.
    const Case cases[] = {
        {"%am configuration files (*.amc)|*.amc|All files (*.*)|*.*",
         "Ambrelon configuration files (*.amc);;All files (*)"},
        {"%am HTML style files (*.amh)|*.amh|All files (*.*)|*.*",
         "Ambrelon HTML style files (*.amh);;All files (*)"},
        {"Pictures|*.png;*.jpg||", "Pictures (*.png *.jpg)"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QtFileFilter(QString::fromUtf8(c.table)), QString::fromUtf8(c.qt)) << c.table;
}

} // namespace
