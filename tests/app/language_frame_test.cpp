/*
 * Checks end to end how the main window takes on a language: it loads language files from a
 * temporary program folder and compares menus, toolbar tips, tabs, controls, columns and the text
 * table against what the language_texts.py script computes from the same files. The LanguageFrame
 * fixture points the global program folder at that temporary folder before the window is built,
 * and puts the global texts back to the built-in ones afterwards. Snapshot and UnmarkedTexts walk
 * the whole window, so tests can compare complete states or find text that was not translated.
 * Further tests cover bad, oversized and markup-bearing files, the help file choice, and the lock
 * on language changes while a run goes on.
 */
#include "app/core/MessageBox.h"
#include "app/window/FrameLanguage.h"
#include "engine/run/RunController.h"
#include "tests/app/app_e2e_helpers.h"
#include "tests/app/main_frame_helpers.h"

#include "app/window/ControlToolTips.h"
#include "app/window/QuickMenu.h"
#include "app/window/preview/XlsxTableView.h"
#include "options/pages/ColumnsListBox.h"
#include "options/pages/OptionsPane.h"
#include "options/tree/DirsTree.h"
#include "platform/UnicodeTextFile.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStackedWidget>
#include <QTextDocument>
#include <QToolBar>

#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Path fixed at build time from the source tree, so the tests need python3 on the PATH and the
// source folder present.
const QString kScript = QStringLiteral(AM_SOURCE_DIR "/tests/tools/language_texts.py");
// Prefix that the pseudo language puts in front of every text; UnmarkedTexts reports any part that
// lacks it.
const QString kMark = QStringLiteral("[xx]");

// Runs the script with the given arguments and returns its standard output. On a time-out, a crash
// or a non-zero exit it records a non-fatal failure with the script's stderr and returns an empty
// array, so callers go on with an empty result.
QByteArray RunScript(const QStringList& args) {
    QProcess python;
    python.start(QStringLiteral("python3"), QStringList{kScript} + args);
    // The 60 000 ms limit keeps a hung interpreter from blocking the test run.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << "language_texts.py: " << python.readAllStandardError().toStdString();
        return QByteArray();
    }
    return python.readAllStandardOutput();
}

// What a tool tip shows: rich text as the text it renders, anything else as it stands.
QString ShownTip(const QString& tip) {
    // mightBeRichText is only a guess from the text's look. Plain tips therefore come back
    // unchanged, and HTML is rendered, so "<b>x</b>" compares as "x" and "&lt;b&gt;" compares as
    // "<b>".
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument doc;
    doc.setHtml(tip);
    return doc.toPlainText();
}

// Finds a language item by its "amLanguage" property rather than its text, because the text
// doubles ampersands ("A & B" shows as "A && B"). Returns null if no item matches; the callers
// dereference the result directly.
QAction* LanguageItem(CMainFrame& frame, const QString& name) {
    for (QAction* item : frame.Language().Menu()->actions()) {
        if (item->property("amLanguage").toString() == name)
            return item;
    }
    return nullptr;
}

// The program folder: the built Reference.ini and language files, and whatever a test adds.
class LanguageFrame : public MainFrameFixture {
protected:
    // The order matters: the folder is filled and the global program folder redirected before
    // MainFrameFixture::SetUp builds the window, because the Language menu lists the files present
    // at that moment. An ASSERT failure here ends SetUp early.
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        for (const char* name : {"Reference.ini", "German.lng", "English.lng"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(AM_BIN_DIR "/") + QLatin1String(name), Folder(name)));
        // Saved so TearDown can restore it for later tests in the same process.
        m_savedFolder = Globals().m_strProgramFolder;
        Globals().m_strProgramFolder = m_folder.path();
        // Hook for subclasses to add files while the window does not exist yet.
        PrepareFolder();
        MainFrameFixture::SetUp();
        // As at start-up: the configuration's tool tips setting applies.
        ApplyControlToolTips(m_frame.get(), m_doc->m_options.m_bToolTips != 0);
    }
    // The window is torn down first, then the globals are put back: the text table is cleared and
    // rebuilt from the built-in texts and columns, and the help file is reset, so one test's
    // language never leaks into the next.
    void TearDown() override {
        MainFrameFixture::TearDown();
        Globals().m_strProgramFolder = m_savedFolder;
        Globals().m_texts.Clear();
        Globals().InitTextTableAndColumns();
        CMainFrame::SetHelpFile(QString());
    }
    // Files the Language menu is to list, made before the window.
    virtual void PrepareFolder() {}
    // Joins a bare file name onto the temporary folder path.
    QString Folder(const char* name) const { return m_folder.path() + u'/' + QString::fromUtf8(name); }
    // Asks the script what loading the given language should yield. The JSON object maps each id
    // as a string to an object with "caption" and "hint". If the script fails, the result is an
    // empty object.
    QJsonObject Expected(const char* language) {
        return QJsonDocument::fromJson(
                   RunScript({QStringLiteral("expect"), Folder("Reference.ini"), Folder(language)}))
            .object();
    }

    // Every text the window shows or gives as help, by where it stands.
    std::map<std::string, std::string> Snapshot() const {
        // QString keys are collected first; the result is converted to std::string so that gtest
        // can compare two snapshots and print them.
        std::map<QString, QString> texts;
        const QList<QAction*> menus = m_frame->menuBar()->actions();
        for (qsizetype n = 0; n < menus.size(); ++n) {
            texts[QStringLiteral("menu %1").arg(n)] = menus.at(n)->text();
            // Menu index 1 is the Language menu, whose items are file names and not translations.
            // Its title is still recorded.
            if (n == 1 || !menus.at(n)->menu())
                continue;
            // Items are keyed by their data id, so all items with id 0 (separators among them)
            // share one key and the last one wins.
            for (QAction* item : menus.at(n)->menu()->actions())
                texts[QStringLiteral("item %1 %2").arg(n).arg(item->data().toInt())] =
                    item->text() + u'\n' + item->statusTip();
        }
        // Each command action contributes its text, status tip and tool tip in one entry.
        for (const auto& [id, action] : m_frame->Actions())
            texts[QStringLiteral("command %1").arg(id)] =
                action->text() + u'\n' + action->statusTip() + u'\n' + action->toolTip();
        // Controls with an empty key are not recorded.
        CAmFrameLanguage::ForEachControl(m_frame.get(), [&texts](QWidget* w, const QString& key) {
            if (!key.isEmpty())
                texts[QStringLiteral("control ") + key] =
                    CAmFrameLanguage::ControlCaption(w) + u'\n' + w->statusTip() + u'\n' + w->toolTip();
        });
        // Column names come from the global catalog, not from the widgets.
        for (int i = 0; i < COLUMN_COUNT; ++i)
            texts[QStringLiteral("column %1").arg(i)] = Globals().Column(i).m_strName;
        // Texts that come out empty are left out, and "%am" is replaced the way a language would
        // replace it, so the built-in state compares equal to the state after English is loaded
        // again.
        for (uint32_t id : Globals().m_texts.Ids()) {
            const QString text = Globals().Text(id);
            if (!text.isEmpty()) // the built-in texts keep "%am" until a language replaces it
                texts[QStringLiteral("text %1").arg(id)] =
                    QString(text).replace(QStringLiteral("%am"), QStringLiteral("Ambrelon"));
        }
        // std::map keeps the keys sorted, so two snapshots compare entry by entry.
        std::map<std::string, std::string> out;
        for (const auto& [where, text] : texts)
            out[where.toStdString()] = text.toStdString();
        return out;
    }

    QTemporaryDir m_folder;
    QString m_savedFolder;
};

// German must give exactly the captions and hints the script computes, across every kind of text
// the window shows.
TEST_F(LanguageFrame, GermanGivesWhatTheScriptComputes) {
    const QJsonObject expected = Expected("German.lng");
    ASSERT_FALSE(expected.isEmpty());
    // For an id the JSON lacks, value() is undefined, so caption and hint return an empty string
    // rather than failing.
    const auto caption = [&expected](int id) {
        return expected.value(QString::number(id)).toObject().value(QStringLiteral("caption")).toString();
    };
    const auto hint = [&expected](int id) {
        return expected.value(QString::number(id)).toObject().value(QStringLiteral("hint")).toString();
    };
    ASSERT_TRUE(m_frame->LoadLanguage(QStringLiteral("German")));
    EXPECT_EQ(m_doc->m_config.m_strLanguage, QStringLiteral("German"));
    // Guards the comparison itself: if the script had not read the files, every expected value
    // would be empty.
    EXPECT_EQ(caption(601), QStringLiteral("&Sprache")); // the script read the files

    // Menus and their items, the Language menu's items excepted.
    const QList<QAction*> menus = m_frame->menuBar()->actions();
    // The loop below relies on the Language menu being at index 1.
    ASSERT_EQ(menus.at(1)->menu(), m_frame->Language().Menu());
    int items = 0;
    for (qsizetype n = 0; n < menus.size(); ++n) {
        // Menu titles use ids 600 upward by position: menu 0 is caption 600, menu 1 is caption
        // 601.
        EXPECT_EQ(menus.at(n)->text(), caption(600 + static_cast<int>(n))) << n;
        if (n == 1)
            continue;
        for (QAction* item : menus.at(n)->menu()->actions()) {
            const int id = item->data().toInt();
            // Separators and items without an id have no caption to check.
            if (item->isSeparator() || id == 0)
                continue;
            ++items;
            EXPECT_EQ(item->text(), caption(id)) << id;
            EXPECT_EQ(item->statusTip(), hint(id)) << id;
        }
    }
    // A lower bound, so a loop that finds nothing cannot pass unnoticed.
    EXPECT_GT(items, 20);
    // Toolbar tips: the commands' hints.
    const QList<QToolBar*> bars = m_frame->findChildren<QToolBar*>();
    // The loop below checks only the first toolbar, so this states that there is just one.
    ASSERT_EQ(bars.size(), 1);
    for (QAction* button : bars.front()->actions()) {
        if (button->isSeparator())
            continue;
        const int id = button->data().toInt();
        // Every toolbar button must have a hint. This rules out an empty tip matching an empty
        // expectation.
        EXPECT_FALSE(hint(id).isEmpty()) << id;
        EXPECT_EQ(ShownTip(button->toolTip()), hint(id)) << id;
    }
    // Tab titles.
    const QStringList tabs = caption(1206).split(u'|');
    CAmOptionsPane* pane = m_frame->OptionsPane();
    ASSERT_EQ(pane->count(), tabs.size());
    for (int i = 0; i < pane->count(); ++i)
        EXPECT_EQ(pane->tabText(i), tabs.at(i));
    // Every translatable control with a caption, and its hover help.
    int controls = 0;
    CAmFrameLanguage::ForEachControl(m_frame.get(), [&](QWidget* w, const QString& key) {
        // Status tips are compared even when the control has no caption in the language, so a
        // missing hint must leave the tip empty.
        if (!CAmFrameLanguage::IsTranslatableControl(w, key))
            return;
        const int id = key.toInt();
        EXPECT_EQ(w->statusTip(), hint(id)) << id;
        const QString text = CAmFrameLanguage::ControlCaption(w);
        // Captions are compared only when the language gives one and the control has a caption at
        // all (a null ControlCaption).
        if (caption(id).isEmpty() || text.isNull())
            return;
        ++controls;
        EXPECT_EQ(text, caption(id)) << id;
    });
    EXPECT_GT(controls, 50);
    // Column names: the catalog, and the column-order list by each item's column.
    const QStringList columns = caption(1442).split(u'|');
    ASSERT_EQ(columns.size(), COLUMN_COUNT);
    for (int i = 0; i < COLUMN_COUNT; ++i)
        EXPECT_EQ(Globals().Column(i).m_strName, columns.at(i)) << i;
    EXPECT_EQ(Globals().Column(COL_SIZE).m_strName, QStringLiteral("Größe"));
    auto* list = m_frame->findChild<CAmColumnsListBox*>();
    ASSERT_NE(list, nullptr);
    // The low 16 bits of each list item's data give its column index. For example, data 0x10003
    // selects column 3, whose German name must be the row's text.
    for (int row = 0; row < list->count(); ++row)
        EXPECT_EQ(list->item(row)->text(), columns.at(list->ItemData(row) & 0xFFFF)) << row;
    // The text table.
    for (uint32_t id : Globals().m_texts.Ids()) {
        // Only ids for which the script computes a hint are compared; the others keep whatever the
        // text table holds.
        if (!hint(static_cast<int>(id)).isEmpty()) {
            EXPECT_EQ(Globals().Text(id), hint(static_cast<int>(id))) << id;
        }
    }
    EXPECT_EQ(Globals().Text(5001), QStringLiteral("Dateien"));
    // Only the current language's item is checked.
    EXPECT_TRUE(LanguageItem(*m_frame, QStringLiteral("German"))->isChecked());
    EXPECT_FALSE(LanguageItem(*m_frame, QStringLiteral("English"))->isChecked());
    // A preview view made after the load shows the language too.
    m_frame->SetOutputView(OUTPUT_HTML, false);
    m_frame->SetOutputView(OUTPUT_XLSX, false);
    QLabel* title = nullptr;
    for (QLabel* label : m_frame->findChildren<QLabel*>()) {
        if (label->property("amId").toInt() == CAmXlsxTableView::kUnavailableId)
            title = label;
    }
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), caption(CAmXlsxTableView::kUnavailableId));
    EXPECT_EQ(title->text(), QStringLiteral("Keine Vorschau verfügbar"));
    // A quick submenu made again keeps its translated title.
    m_frame->BuildQuickConfigMenu();
    EXPECT_EQ(CAmQuickMenu::Find(m_frame->FileMenu(), CAmQuickMenu::Configurations())->title(), caption(699));
}

// Under German the window's messages, the refusals of a quick-configuration name and the note on ODBC
// passwords come out German.
TEST_F(LanguageFrame, GermanReachesMessagesRefusalsAndNotes) {
    std::map<uint32_t, QString> english;
    // Records the English text of every id in this range before the load. Each one must be
    // non-empty and must change, which shows the whole range is translated.
    for (uint32_t id = IDS_QUICK_NO_FOLDER; id <= IDS_SAVE_CHANGES; ++id)
        english[id] = Globals().Text(id);
    ASSERT_TRUE(m_frame->LoadLanguage(QStringLiteral("German")));
    for (const auto& [id, text] : english) {
        EXPECT_FALSE(text.isEmpty()) << id;
        EXPECT_NE(Globals().Text(id), text) << id;
    }
    const struct {
        const char* name;
        const char* refusal;
    } names[] = {
        {"../evil",
         "Der Name \u201E../evil\u201C f\u00FChrt aus dem Ordner der Schnellkonfigurationen hinaus."},
        {"  ", "Bitte geben Sie einen Namen ein."},
        {"/etc/evil",
         "Der Name \u201E/etc/evil\u201C ist ein Pfad: Bitte geben Sie einen einfachen Namen ein."},
    };
    // Each bad name must be refused with an empty target path and a German error that quotes the
    // name as it was given.
    for (const auto& n : names) {
        QString error;
        EXPECT_TRUE(CAmQuickMenu::SaveTarget(m_dir.path(), QString::fromUtf8(n.name),
                                             CAmQuickMenu::Configurations(), &error)
                        .isEmpty());
        EXPECT_EQ(error, QString::fromUtf8(n.refusal));
    }
    QString error;
    // An empty folder path is refused for a separate reason: there is no folder to save into.
    EXPECT_TRUE(
        CAmQuickMenu::SaveTarget(QString(), QStringLiteral("a"), CAmQuickMenu::Configurations(), &error)
            .isEmpty());
    EXPECT_EQ(error, QStringLiteral("Es gibt keinen Ordner f\u00FCr Schnellkonfigurationen."));
    QStringList notes;
    for (QLabel* label : m_frame->findChildren<QLabel*>()) {
        if (label->text().contains(QStringLiteral("PWD")))
            notes << label->text();
    }
    // Exactly one label mentions PWD; a second one would make the startsWith check pick an
    // arbitrary label.
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes.constFirst().startsWith(QStringLiteral("Ein Kennwort in der Verbindungszeichenfolge")))
        << notes.constFirst().toStdString();
}

// Loading German and then English through the menu must bring back every text from the start.
TEST_F(LanguageFrame, EnglishGivesBackEveryText) {
    const std::map<std::string, std::string> start = Snapshot();
    ASSERT_TRUE(m_frame->LoadLanguage(QStringLiteral("German")));
    const std::map<std::string, std::string> german = Snapshot();
    // Makes sure German really changed something, so the later equality is not trivial.
    EXPECT_NE(german, start);
    // Triggering the menu item runs the same path a user's click does, not LoadLanguage directly.
    LanguageItem(*m_frame, QStringLiteral("English"))->trigger(); // through the menu
    EXPECT_EQ(m_doc->m_config.m_strLanguage, QStringLiteral("English"));
    const std::map<std::string, std::string> english = Snapshot();
    // Only keys present at the start are checked; the English snapshot may hold extra entries.
    for (const auto& [where, text] : start) {
        auto it = english.find(where);
        ASSERT_TRUE(it != english.end()) << where;
        EXPECT_EQ(it->second, text) << where;
    }
    EXPECT_TRUE(LanguageItem(*m_frame, QStringLiteral("English"))->isChecked());
    EXPECT_FALSE(LanguageItem(*m_frame, QStringLiteral("German"))->isChecked());
}

// Every text the window shows that a language should have replaced: none may be left without the mark.
QStringList UnmarkedTexts(CMainFrame& frame) {
    QStringList left;
    // Captions may hold several '|'-separated parts, and each part is checked on its own. Parts
    // containing '=' are not reported. For example, "[xx]Datei|Size" reports only "Size".
    const auto check = [&left](const QString& where, const QString& text) {
        for (const QString& part : text.split(u'|')) {
            if (!part.isEmpty() && !part.startsWith(kMark) && !part.contains(u'='))
                left << where + QStringLiteral(": ") + part;
        }
    };
    const QList<QAction*> menus = frame.menuBar()->actions();
    for (qsizetype n = 0; n < menus.size(); ++n) {
        check(QStringLiteral("menu %1").arg(n), menus.at(n)->text());
        // The Language menu's items are file names, so only its title is checked.
        if (n == 1)
            continue; // language names
        for (QAction* item : menus.at(n)->menu()->actions()) {
            if (!item->isSeparator())
                check(QStringLiteral("menu item ") + item->text(), item->text());
        }
    }
    for (QToolBar* bar : frame.findChildren<QToolBar*>()) {
        for (QAction* button : bar->actions()) {
            if (!button->isSeparator())
                check(QStringLiteral("toolbar tip"), ShownTip(button->toolTip()));
        }
    }
    const QTabWidget* pane = frame.OptionsPane();
    for (int i = 0; i < pane->count(); ++i)
        check(QStringLiteral("tab"), pane->tabText(i));
    for (QWidget* w : frame.findChildren<QWidget*>()) {
        // Widgets of the excluded ids, values and inner parts of compound widgets show no caption of ours.
        bool skip = false;
        bool shown = true;
        // Walks from the widget up to the frame. A widget is skipped if any ancestor has an
        // excluded id or is a dirs tree, or if it lies inside a combo box or spin box (the box
        // itself is still checked).
        for (QWidget* up = w; up && up != &frame; up = up->parentWidget()) {
            const int id = up->property("amId").toInt();
            skip = skip ||
                   (up != w && (qobject_cast<QComboBox*>(up) || qobject_cast<QAbstractSpinBox*>(up))) ||
                   dynamic_cast<CAmDirsTree*>(up) || id == 1 || id == 1001 || (id >= 1479 && id <= 1481) ||
                   id == 1483;
            // A page not in front is hidden by its tab; anything else hidden is never shown.
            if (up->isHidden() && !qobject_cast<QStackedWidget*>(up->parentWidget()))
                shown = false;
        }
        if (skip || !shown)
            continue;
        const QString where =
            QStringLiteral("%1 %2").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            check(where, button->text());
        else if (auto* label = qobject_cast<QLabel*>(w))
            check(where, label->text());
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            check(where, group->title());
        else if (auto* combo = qobject_cast<QComboBox*>(w); combo && !combo->isEditable()) {
            for (int i = 0; i < combo->count(); ++i)
                check(where, combo->itemText(i));
        }
        // Only widgets that carry an "amId" are expected to have translated hover help.
        if (w->property("amId").isValid())
            check(where + QStringLiteral(" hover help"), w->statusTip());
    }
    if (auto* list = frame.findChild<CAmColumnsListBox*>()) {
        for (int row = 0; row < list->count(); ++row)
            check(QStringLiteral("column list"), list->item(row)->text());
    }
    return left;
}

// A pseudo language generated by the script must leave no visible text without the mark.
TEST_F(LanguageFrame, PseudoLanguageLeavesNoEnglish) {
    // The script writes Pseudo.lng into the folder from Reference.ini. This file is created after
    // the window, so the load finds it on disk even though the menu does not list it.
    RunScript({QStringLiteral("pseudo"), Folder("Reference.ini"), Folder("Pseudo.lng"), kMark});
    const QStringList before = UnmarkedTexts(*m_frame);
    // Shows the check can find English in the first place; otherwise an empty list after the load
    // would prove nothing.
    EXPECT_GT(before.size(), 100); // the check sees the English window
    ASSERT_TRUE(m_frame->LoadLanguage(QStringLiteral("Pseudo")));
    const QStringList left = UnmarkedTexts(*m_frame);
    EXPECT_TRUE(left.isEmpty()) << left.join(u'\n').toStdString();
    for (int i = 0; i < COLUMN_COUNT; ++i)
        EXPECT_TRUE(Globals().Column(i).m_strName.startsWith(kMark)) << i;
    for (uint32_t id : Globals().m_texts.Ids()) {
        const QString text = Globals().Text(id);
        // Text-table entries may be empty, marked, contain '=', or start with "*.".
        EXPECT_TRUE(text.isEmpty() || text.startsWith(kMark) || text.contains(u'=') ||
                    text.startsWith(QStringLiteral("*.")))
            << id << " " << text.toStdString();
    }
}

// Bad names change nothing. Without Reference.ini, a load still succeeds but blanks the menus.
TEST_F(LanguageFrame, MissingLanguageChangesNothingMissingReferenceBlanksMenus) {
    const std::map<std::string, std::string> start = Snapshot();
    // An unknown name, an empty name and a name with a path part are all refused before anything
    // is changed.
    EXPECT_FALSE(m_frame->LoadLanguage(QStringLiteral("Klingon")));
    EXPECT_FALSE(m_frame->LoadLanguage(QString()));
    EXPECT_FALSE(m_frame->LoadLanguage(QStringLiteral("../German")));
    EXPECT_EQ(Snapshot(), start);
    EXPECT_EQ(m_doc->m_config.m_strLanguage, QStringLiteral("English"));

    // With Reference.ini removed, the German file has nothing to map its entries onto.
    ASSERT_TRUE(QFile::remove(Folder("Reference.ini")));
    // A control looked up by its object name; its caption is saved to show that controls keep
    // their text.
    auto* box = m_frame->findChild<QWidget*>(QStringLiteral("c1208"));
    ASSERT_NE(box, nullptr);
    const QString boxText = CAmFrameLanguage::ControlCaption(box);
    ASSERT_TRUE(m_frame->LoadLanguage(QStringLiteral("German")));
    for (QAction* menu : m_frame->menuBar()->actions()) {
        EXPECT_TRUE(menu->text().isEmpty());
        if (menu->menu() == m_frame->Language().Menu())
            continue;
        for (QAction* item : menu->menu()->actions())
            EXPECT_TRUE(item->text().isEmpty()) << item->data().toInt();
    }
    EXPECT_EQ(CAmFrameLanguage::ControlCaption(box), boxText); // controls keep their texts
    EXPECT_TRUE(box->statusTip().isEmpty());                   // but lose their hover help
    EXPECT_TRUE(Globals().Text(1208).isEmpty());
    // An id that the reference file has no section for keeps its built-in text, which is why it
    // still reads "Files".
    EXPECT_EQ(Globals().Text(5001), QStringLiteral("Files")); // ids without a section keep their texts
}

// A file just over the size limit must be refused with a message that gives its path and the
// limit.
TEST_F(LanguageFrame, ALanguageFileAboveTheLimitIsReportedAndChangesNothing) {
    const std::map<std::string, std::string> start = Snapshot();
    QFile big(Folder("Big.lng"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // BOM and one entry, followed by kMaxProgramFileSize filler bytes. The file is therefore
    // larger than the limit by the length of the header line.
    big.write("\xEF\xBB\xBFSize=Gr\r\n" + QByteArray(kMaxProgramFileSize, '#'));
    big.close();
    // The refusal is reported on stderr in this test setup, so stderr is captured to check the
    // message.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(m_frame->LoadLanguage(QStringLiteral("Big")));
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find(Folder("Big.lng").toStdString()), std::string::npos) << message;
    EXPECT_NE(message.find("larger than 4 MiB"), std::string::npos) << message;
    EXPECT_EQ(Snapshot(), start);
    EXPECT_EQ(m_doc->m_config.m_strLanguage, QStringLiteral("English"));
}

// A language named by the user (with -j) that is missing, or a file that is no text file, is said in a
// message that names the file and why; the window stays as it was. Opening a FIFO does not wait.
TEST_F(LanguageFrame, ANamedLanguageThatCannotBeReadIsReportedAndChangesNothing) {
    const std::map<std::string, std::string> start = Snapshot();
    // The cases cover a folder, a FIFO, a symlink to a character device, an empty file and random
    // bytes, each named like a language file.
    ASSERT_TRUE(QDir().mkpath(Folder("Folder.lng")));
    ASSERT_EQ(mkfifo(Folder("Pipe.lng").toLocal8Bit().constData(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", Folder("Zero.lng").toLocal8Bit().constData()), 0);
    WriteFile(Folder("Empty.lng"), QByteArray());
    // The random bytes contain no '=', so the content has no entry of the form key=value.
    WriteFile(Folder("Random.lng"), RandomBytesWithoutEquals(3000));
    const struct {
        const char* name;
        QString names; // what the message names
        const char* why;
    } cases[] = {
        {"Klingon", Folder("Klingon.lng"), "There is no language file"},
        {"Empty", Folder("Empty.lng"), "is no language file"},
        {"Random", Folder("Random.lng"), "is no language file"},
        {"Folder", Folder("Folder.lng"), "It is a folder."},
        {"Pipe", Folder("Pipe.lng"), "It is not a regular file."},
        {"Zero", Folder("Zero.lng"), "It is not a regular file."},
        {"/dev/zero", QStringLiteral("\"/dev/zero\" is no language"), "NAME.lng"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        // required=true is the path for a language the user named explicitly, which reports
        // instead of staying silent.
        EXPECT_FALSE(m_frame->LoadLanguage(QString::fromUtf8(c.name), /*required=*/true));
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find(c.names.toStdString()), std::string::npos) << message;
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
        // After each refused case the window must still match the starting snapshot.
        EXPECT_EQ(Snapshot(), start);
        EXPECT_EQ(m_doc->m_config.m_strLanguage, QStringLiteral("English"));
    }
}

// Markup in a translation must be shown as the characters written, never rendered.
TEST_F(LanguageFrame, TranslationsShowAsPlainText) {
    QFile file(Folder("Markup.lng"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The left side of each line is an English source phrase and the right side its translation,
    // which here is HTML markup.
    file.write("\xEF\xBB\xBFGenerate and save listing to a file=<b>bold</b> <a href='x'>link</a>\r\n"
               "Select &with subdirectories=<i>it</i>\r\n"
               "A label=<b>label</b>\r\n");
    file.close();
    // A label of the window that shows rich text by itself.
    QFile reference(Folder("Reference.ini"));
    ASSERT_TRUE(reference.open(QIODevice::Append));
    // Appends a section for id 9999 so the load has a reference caption for the label created
    // below.
    reference.write("[9999]\r\nCaption=A label\r\n");
    reference.close();
    // Created with rich text and tagged with id 9999, so the load replaces its text with
    // "<b>label</b>" and must make it plain.
    auto* own = new QLabel(QStringLiteral("<b>A</b> label"), m_frame->OptionsPane());
    own->setProperty("amId", 9999);
    ASSERT_TRUE(m_frame->LoadLanguage(QStringLiteral("Markup")));
    // After rendering, the tip still shows the literal tags, which means the translation was
    // escaped before it was put into the rich-text tip.
    EXPECT_EQ(ShownTip(m_frame->Action(ID_FILE_SAVE_AS)->toolTip()),
              QStringLiteral("<b>bold</b> <a href='x'>link</a>"));
    // Every label that shows a translation shows it as text.
    int labels = 0;
    for (QLabel* label : m_frame->findChildren<QLabel*>()) {
        // Every translated label must use PlainText format, so Qt's rich-text guess never applies.
        if (label->property("amId").isValid() && !label->text().isEmpty()) {
            ++labels;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
    EXPECT_GT(labels, 0);
    EXPECT_EQ(own->text(), QStringLiteral("<b>label</b>"));
    // A control's tool tip titles the hint with its translated caption, both escaped.
    auto* box = m_frame->findChild<QWidget*>(QStringLiteral("c1208"));
    ASSERT_NE(box, nullptr);
    // Tool tips are rebuilt after the load, so they combine the translated caption and hint.
    ApplyControlToolTips(m_frame.get(), true);
    EXPECT_TRUE(ShownTip(box->toolTip()).startsWith(QStringLiteral("<i>it</i>")))
        << box->toolTip().toStdString();
}

// The help file may change only to a plain HTML file that sits directly in the program folder.
TEST_F(LanguageFrame, HelpFileOnlyAPlainHtmlFileOfTheProgramFolder) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const auto touch = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    touch(Folder("Ambrelon.html"));
    touch(Folder("Hilfe.html"));
    touch(Folder("Hilfe.desktop"));
    touch(outside.path() + QStringLiteral("/evil.html"));
    // A link inside the folder that points outside it; following it would leave the folder.
    ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/evil.html"), Folder("link.html")));
    QDir().mkpath(Folder("sub"));
    touch(Folder("sub/a.html"));
    const QString start = m_folder.path() + QStringLiteral("/Ambrelon.html");
    // Before any language is loaded, the help file is the default HTML file in the program folder.
    EXPECT_EQ(CMainFrame::HelpFile(), start);
    struct Case {
        const char* name;
        const char* helpText;
        // A null expected value means the previous help file stays, which is why current carries
        // over from case to case.
        const char* expected; // in the program folder; null: the help stays as it was
    };
    const Case cases[] = {
        {"missing", "Fehlt.html", nullptr},
        {"climbs out", "../evil.html", nullptr},
        {"absolute", "/etc/passwd", nullptr},
        {"in a subfolder", "sub/a.html", nullptr},
        {"not HTML", "Hilfe.desktop", nullptr},
        {"link leaving the folder", "link.html", nullptr},
        {"a folder", "sub", nullptr},
        {"plain HTML file", "Hilfe.html", "Hilfe.html"},
        {"then a missing one", "Fehlt.html", "Hilfe.html"},
    };
    // Starts from the default and changes only when a case names an accepted file.
    QString current = start;
    for (const Case& c : cases) {
        QFile file(Folder("Help.lng"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each case rewrites Help.lng so that the default help file name maps to the case's text.
        file.write(QByteArray("\xEF\xBB\xBF"
                              "Ambrelon.html=") +
                   c.helpText + "\r\n");
        file.close();
        ASSERT_TRUE(m_frame->LoadLanguage(QStringLiteral("Help"))) << c.name;
        // The text table always takes the raw translation; only the help file path is checked.
        EXPECT_EQ(Globals().Text(5000), QString::fromUtf8(c.helpText)) << c.name;
        if (c.expected)
            current = m_folder.path() + u'/' + QString::fromUtf8(c.expected);
        EXPECT_EQ(CMainFrame::HelpFile(), current) << c.name;
    }
}

// A configuration can switch the language, and a running run blocks switching.
TEST_F(LanguageFrame, ConfigurationNamesTheLanguageAndRunsHoldTheMenu) {
    QFile config(Folder("german.amc"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("\xEF\xBB\xBF[Settings]\r\nLanguage=German\r\n");
    config.close();
    ASSERT_TRUE(m_frame->LoadConfiguration(config.fileName()));
    // Loading a configuration starts a preview run; waiting lets it finish before texts are read.
    ASSERT_TRUE(WaitIdle()); // the preview run a load starts
    EXPECT_EQ(m_frame->menuBar()->actions().at(0)->text(), QStringLiteral("&Datei"));
    EXPECT_EQ(m_doc->m_config.m_strLanguage, QStringLiteral("German"));
    // A configuration naming a language the folder lacks keeps the current one.
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("\xEF\xBB\xBF[Settings]\r\nLanguage=Missing\r\n");
    config.close();
    // The configuration names a language whose file is missing, so German must stay.
    ASSERT_TRUE(m_frame->LoadConfiguration(config.fileName()));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(m_doc->m_config.m_strLanguage, QStringLiteral("German"));
    EXPECT_EQ(m_frame->menuBar()->actions().at(0)->text(), QStringLiteral("&Datei"));
    // While a run reads the texts, no language replaces them.
    *m_phases.release = false;
    m_frame->Action(ID_REFRESH_LISTING)->trigger();
    ASSERT_TRUE(m_frame->IsRunning());
    EXPECT_FALSE(m_frame->Language().Menu()->menuAction()->isEnabled());
    // The menu action is disabled, so triggering the item must not change the language.
    LanguageItem(*m_frame, QStringLiteral("English"))->trigger();
    EXPECT_EQ(m_doc->m_config.m_strLanguage, QStringLiteral("German"));
    *m_phases.release = true;
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(m_frame->Language().Menu()->menuAction()->isEnabled());
}

// A run given up after the stop time-out may still read the texts: until it has ended, the Language menu
// is disabled and no language replaces the texts, from the menu or from a configuration that names one.
TEST_F(LanguageFrame, NoLanguageChangesWhileAGivenUpRunGoesOn) {
    // Routes messages to stderr for this test and is switched back at its end.
    SetMessagesToStandardError(true);
    // A stop time-out of 200 ms makes cancelling give the worker up quickly while it is still
    // held.
    m_doc->Controller().SetStopTimeout(200);
    *m_phases.hold = true;
    m_frame->Action(ID_REFRESH_LISTING)->trigger();
    ASSERT_TRUE(m_frame->IsRunning());
    // Waits until the worker reports it is held, so the cancel hits a run that is truly in
    // progress.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_phases.held->load(); }, 10000));
    m_frame->Action(ID_CANCEL_LISTING)->trigger();
    ASSERT_TRUE(WaitIdle());
    // The run counts as ended for the window, but the controller still counts one worker that was
    // given up.
    ASSERT_EQ(m_doc->Controller().RunningAbandonedWorkers(), 1);
    const QString fileMenu = m_frame->menuBar()->actions().at(0)->text();
    EXPECT_FALSE(m_frame->Language().Menu()->menuAction()->isEnabled());
    LanguageItem(*m_frame, QStringLiteral("German"))->trigger();
    // A direct load is refused as well as the menu item, not only the disabled menu.
    EXPECT_FALSE(m_frame->LoadLanguage(QStringLiteral("German")));
    QFile config(Folder("german.amc"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("\xEF\xBB\xBF[Settings]\r\nLanguage=German\r\n");
    config.close();
    // The result is not checked, because a refused language may or may not fail the whole load;
    // only the language must stay unchanged.
    m_frame->LoadConfiguration(config.fileName());
    WaitIdle();
    EXPECT_NE(m_doc->m_config.m_strLanguage, QStringLiteral("German"));
    EXPECT_EQ(m_frame->menuBar()->actions().at(0)->text(), fileMenu);

    // Once the given-up run has ended, the menu comes back by itself and a language can be chosen.
    *m_phases.hold = false;
    // Releasing the held worker lets it end, after which the menu is enabled again without any
    // action from the test.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_frame->Language().Menu()->menuAction()->isEnabled(); }, 10000));
    EXPECT_EQ(m_doc->Controller().RunningAbandonedWorkers(), 0);
    LanguageItem(*m_frame, QStringLiteral("German"))->trigger();
    EXPECT_EQ(m_doc->m_config.m_strLanguage, QStringLiteral("German"));
    EXPECT_EQ(m_frame->menuBar()->actions().at(0)->text(), QStringLiteral("&Datei"));
    SetMessagesToStandardError(false);
}

// More language files than the menu serves, one whose name differs from another only in case.
class LanguageMenu : public LanguageFrame {
protected:
    // Creates 105 empty files from L104 down to L000, so creation order differs from name order.
    // It adds GERMAN.lng, "A & B.lng", and a ".LNG.txt" file that must not be listed.
    void PrepareFolder() override {
        for (int i = 104; i >= 0; --i) {
            QFile f(m_folder.path() + QStringLiteral("/L%1.lng").arg(i, 3, 10, QLatin1Char('0')));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QFile::copy(Folder("German.lng"), Folder("GERMAN.lng")));
        QFile amp(Folder("A & B.lng"));
        ASSERT_TRUE(amp.open(QIODevice::WriteOnly));
        QFile notLanguage(Folder("German.LNG.txt"));
        ASSERT_TRUE(notLanguage.open(QIODevice::WriteOnly));
    }
};

// The menu keeps the first 100 language files in byte order.
TEST_F(LanguageMenu, FirstHundredFilesByName) {
    // The expectation from ls and sort, in byte order.
    const QByteArray listing =
        RunTool(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("ls -1 -- *.lng | LC_ALL=C sort | head -n 100")},
                m_folder.path());
    QStringList expected = QString::fromUtf8(listing).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(expected.size(), 100);
    QMenu* menu = m_frame->Language().Menu();
    ASSERT_EQ(menu->title(), QStringLiteral("&Language"));
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 100);
    EXPECT_EQ(m_frame->Language().LanguageCount(), 100);
    for (int i = 0; i < 100; ++i) {
        // Item ids run from 400 upward by position.
        EXPECT_EQ(items.at(i)->data().toInt(), 400 + i);
        EXPECT_EQ(items.at(i)->property("amLanguage").toString() + QStringLiteral(".lng"), expected.at(i));
    }
    // "&" is shown as itself.
    QAction* tom = LanguageItem(*m_frame, QStringLiteral("A & B"));
    ASSERT_NE(tom, nullptr);
    EXPECT_EQ(tom->text(), QStringLiteral("A && B"));
    // Ids beyond the menu do nothing; a chosen item loads its language and is the only one checked.
    m_frame->Language().OnLanguage(500);
    m_frame->Language().OnLanguage(399);
    EXPECT_EQ(m_doc->m_config.m_strLanguage, QStringLiteral("English"));
    // GERMAN is a copy of German, but as a separate file it is recorded under its own name.
    LanguageItem(*m_frame, QStringLiteral("GERMAN"))->trigger();
    EXPECT_EQ(m_doc->m_config.m_strLanguage, QStringLiteral("GERMAN"));
    // After the choice, exactly one item is checked.
    for (QAction* item : items)
        EXPECT_EQ(item->isChecked(), item->property("amLanguage").toString() == QStringLiteral("GERMAN"));
}

} // namespace
