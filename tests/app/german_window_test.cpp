#include "tests/app/app_e2e_helpers.h"
#include "tests/app/main_frame_helpers.h"

#include "app/core/MessageBox.h"
#include "app/core/ReferenceIni.h"
#include "app/window/CommandIds.h"
#include "app/window/FrameLanguage.h"
#include "app/window/ListingPrinter.h"
#include "app/window/TreeView.h"
#include "app/window/UpdateDialog.h"
#include "app/window/WindowMessageBox.h"
#include "app/window/preview/HTMLayoutView.h"
#include "app/window/preview/XlsxTableView.h"
#include "options/pages/DataSourceDialog.h"
#include "options/pages/FontDialog.h"
#include "options/tree/DirsTree.h"
#include "options/tree/DirsTreeModel.h"
#include "writers/odbc/DataSourceCatalog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>

#include <functional>
#include <map>
#include <set>

namespace {

// A text as a person reads it: markup rendered, mnemonics and the shortcut after a tab left out.
QString Shown(QString text) {
    if (Qt::mightBeRichText(text)) {
        QTextDocument doc;
        doc.setHtml(text);
        text = doc.toPlainText();
    }
    const qsizetype tab = text.indexOf(u'\t');
    if (tab >= 0)
        text.truncate(tab);
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text.trimmed();
}

// Every text a window shows: titles, captions, items of drop-down lists, tabs, headers, menus, tips, the
// top-level items of the folder tree and of a file dialog's places; not values a user typed or chose (edit
// fields, spin boxes) nor the names of files and folders in views.
class TextWalk {
public:
    void Add(const QString& where, const QString& text) {
        const QString shown = Shown(text);
        if (!shown.isEmpty())
            m_texts.append({m_window + QStringLiteral(": ") + where, shown});
    }
    void Menu(const QString& where, QMenu* menu) {
        Add(where, menu->title());
        for (QAction* item : menu->actions()) {
            if (item->isSeparator() || !item->isVisible())
                continue;
            if (item->menu())
                Menu(where + u'>' + Shown(item->text()), item->menu());
            else
                Add(where, item->text());
        }
    }
    // names: a menu whose items are names (the Language menu's language files): only its title counts.
    void Window(QWidget* root, const QMenu* names = nullptr) {
        m_window = ClassOf(root);
        Add(QStringLiteral("title"), root->windowTitle());
        if (auto* frame = qobject_cast<QMainWindow*>(root)) {
            for (QAction* menu : frame->menuBar()->actions()) {
                if (menu->menu() == names)
                    Add(QStringLiteral("menu"), menu->text());
                else if (menu->menu())
                    Menu(QStringLiteral("menu"), menu->menu());
            }
            for (QToolBar* bar : frame->findChildren<QToolBar*>()) {
                for (QAction* button : bar->actions()) {
                    if (!button->isSeparator())
                        Add(QStringLiteral("toolbar tip"), button->toolTip());
                }
            }
        }
        Widget(root, root);
    }

    QList<std::pair<QString, QString>> Texts() const { return m_texts; }

private:
    static QString ClassOf(const QObject* o) { return QString::fromLatin1(o->metaObject()->className()); }

    // A widget is shown when it and its parents up to root are, a page hidden behind its tab excepted.
    static bool Shows(QWidget* w, QWidget* root) {
        for (QWidget* up = w; up && up != root; up = up->parentWidget()) {
            if (up->isHidden() && !qobject_cast<QStackedWidget*>(up->parentWidget()))
                return false;
        }
        return true;
    }

    void Widget(QWidget* w, QWidget* root) {
        if (w != root && (w->isWindow() || !Shows(w, root)))
            return;
        // The inner parts of compound value widgets show values.
        if (qobject_cast<QAbstractSpinBox*>(w))
            return;
        const QString where = ClassOf(w) + u' ' + w->objectName();
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            Add(where, button->text());
        else if (auto* label = qobject_cast<QLabel*>(w))
            Add(where, label->text());
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            Add(where, group->title());
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            Add(where + QStringLiteral(" placeholder"), edit->placeholderText());
        else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                Add(where, tabs->tabText(i));
        } else if (auto* header = qobject_cast<QHeaderView*>(w); header && header->model()) {
            for (int i = 0; i < header->count(); ++i)
                if (!header->isSectionHidden(i))
                    Add(where, header->model()->headerData(i, header->orientation()).toString());
        } else if (auto* browser = qobject_cast<QTextBrowser*>(w)) {
            for (const QString& line : browser->document()->toPlainText().split(u'\n'))
                Add(where, line);
        }
        if (auto* combo = qobject_cast<QComboBox*>(w); combo && !combo->isEditable()) {
            for (int i = 0; i < combo->count(); ++i)
                Add(where, combo->itemText(i));
            return;
        }
        if (auto* tree = dynamic_cast<CAmDirsTree*>(w)) {
            const QAbstractItemModel* model = tree->model();
            for (int row = 0; row < model->rowCount(); ++row)
                Add(where, model->index(row, 0).data().toString());
        }
        if (!w->toolTip().isEmpty() && !w->property("amId").isValid())
            Add(where + QStringLiteral(" tip"), w->toolTip());
        for (QObject* child : w->children()) {
            if (auto* widget = qobject_cast<QWidget*>(child))
                Widget(widget, root);
        }
    }

    QString m_window; // the class of the window walked
    QList<std::pair<QString, QString>> m_texts;
};

// Whether a window of that class shows the text.
bool Shows(const QList<std::pair<QString, QString>>& texts, const char* window, const char* text) {
    for (const auto& [where, shown] : texts) {
        if (where.startsWith(QLatin1String(window) + u':') && shown == QString::fromUtf8(text))
            return true;
    }
    return false;
}

// Texts the same in German and English, or no words of a language at all.
bool SameInBothLanguages(const QString& text) {
    // German uses the same words; names of formats, digests and products, column abbreviations (bits per
    // pixel, variable bit rate); the font dialog's sample letters; the keywords of an ODBC connection string.
    static const QStringList kSame =
        QStringLiteral(
            "OK|Name|System|Element:|Revision|Manager|Bytes|Kilobytes|Megabytes|Gigabytes|Album|Genre|"
            "Copyright|Ambrelon v2|HTML|ANSI|UTF-8|UTF-16|CRC32|MD5|SHA-1|SHA1|SHA2-256|SHA2-512|"
            "SHA3-256|SHA3-512|Whirlpool|BPP|VBR|Microsoft Excel|AaBbYyZz|"
            "Database=/path/to/file.db;UID=name;PWD=password|Version %1 (%2)")
            .split(u'|');
    static const std::set<QString> words(kSame.begin(), kSame.end());
    if (words.count(text) != 0)
        return true;
    // No letters (numbers, separators, "/"); time patterns (HH:MM:SS,MS); an address or a path; a file
    // dialog's pattern ("*.csv"); the
    // caption's configuration file name before the product name; the maker's line.
    static const QRegularExpression plain(
        QStringLiteral("^([^\\p{L}]*|[HMS:,]+|https?://\\S*|/\\S*|\\*\\.\\w+|"
                       "\\S+ - Ambrelon v[\\d.]+|"
                       "Copyright \u00A9 Morvane, \\d{4})$"));
    return plain.match(text).hasMatch();
}

class GermanWindow : public MainFrameFixture {
protected:
    using Texts = QList<std::pair<QString, QString>>;

    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        for (const char* name : {"Reference.ini", "German.lng", "English.lng"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(AM_BIN_DIR "/") + QLatin1String(name), Folder(name)));
        WriteFile(Folder("Ambrelon.html"), "<html><body>Manual</body></html>\n");
        m_savedFolder = Globals().m_strProgramFolder;
        Globals().m_strProgramFolder = m_folder.path();
        MainFrameFixture::SetUp();
        m_doc->m_config.m_addresses.m_strHomePage = QStringLiteral("https://example.org/");
        m_doc->m_config.m_addresses.m_strTranslatorPage = QStringLiteral("https://example.org/translator");
        InstallWindowMessageBoxes();
        SetMessagesToStandardError(false);
        // The folder tree as it is filled at start (a refill asked for meanwhile would land later and drop
        // what a test ticks).
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_frame->TreeView()->IsFirstFillDone(); }, 5000));
        ASSERT_GT(m_frame->findChild<CAmDirsTree*>()->model()->rowCount(), 0);
    }
    void TearDown() override {
        SetMessageBoxShower({});
        SetMessagesToStandardError(true);
        m_frame->LoadLanguage(QStringLiteral("English"));
        MainFrameFixture::TearDown();
        Globals().m_strProgramFolder = m_savedFolder;
        Globals().m_texts.Clear();
        Globals().InitTextTableAndColumns();
        CMainFrame::SetHelpFile(QString());
    }
    QString Folder(const char* name) const { return m_folder.path() + u'/' + QString::fromUtf8(name); }

    // Runs open, which shows a modal dialog or message box, walks what it shows once it is up and closes it.
    void WalkModal(TextWalk& walk, const std::function<void()>& open) {
        bool walked = false;
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* dialog = qobject_cast<QDialog*>(modal);
            if (walked || !dialog || !dialog->isVisible())
                return;
            walked = true;
            walk.Window(dialog);
            dialog->reject();
        });
        poll.start();
        open();
        EXPECT_TRUE(QTest::qWaitFor([&walked] { return walked; }, 5000));
    }

    // The main window with its option pages and menus, the progress dialog, the save dialog, the About box,
    // the quick-configuration name, a failed help's message box and the preview standing in for the browser.
    Texts WalkEverything() {
        TextWalk walk;
        walk.Window(m_frame.get(), m_frame->Language().Menu());

        // The progress dialog of a run held in its walk (the dialog of an earlier run is gone first).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        *m_phases.release = false;
        m_frame->Action(ID_REFRESH_LISTING)->trigger();
        QProgressDialog* progress = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                progress = m_frame->findChild<QProgressDialog*>();
                return progress != nullptr;
            },
            5000));
        if (progress)
            walk.Window(progress);
        *m_phases.release = true;
        EXPECT_TRUE(WaitIdle());

        WalkModal(walk, [this] { m_frame->Action(ID_FILE_SAVE_AS)->trigger(); });
        WalkModal(walk, [this] { m_frame->Action(ID_APP_ABOUT)->trigger(); });
        WalkModal(walk, [this] { m_frame->Action(ID_SAVE_QUICK_CONFIGURATION)->trigger(); });
        // The font dialog of the HTML page's elements.
        CAmFontDialog font(QFont(), QColor(Qt::black), m_frame.get());
        walk.Window(&font);
        // The output type page's picker of ODBC data sources.
        CAmDataSourceDialog sources(m_frame.get());
        walk.Window(&sources);
        // The update check's offer of a newer version.
        CUpdateDialog update(QStringLiteral("9.99"), QStringLiteral("- faster"), m_frame.get());
        walk.Window(&update);
        QFile opener(m_dir.path() + QStringLiteral("/bin/xdg-open"));
        EXPECT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nexit 3\n");
        opener.close();
        WalkModal(walk, [this] { m_frame->Action(ID_HELP_FINDER)->trigger(); });

        WriteFile(Folder("listing.html"), "<html><body><p>42</p></body></html>\n");
        CAmListingPrinter printer;
        CHTMLayoutView preview(printer);
        preview.SetOpenInBrowser(true);
        preview.OnUpdate(HINT_AM_SHOW_LISTING, Folder("listing.html"));
        walk.Window(&preview);

        // The spreadsheet preview of a file it cannot read, made as the window makes its views.
        WriteFile(Folder("broken.xlsx"), "not a workbook");
        CAmXlsxTableView sheet;
        m_frame->Language().TranslateControls(&sheet);
        EXPECT_FALSE(sheet.Load(Folder("broken.xlsx")));
        walk.Window(&sheet);
        return walk.Texts();
    }
    QTemporaryDir m_folder;
    QString m_savedFolder;
};

TEST_F(GermanWindow, ShowsNoEnglishText) {
    // The English reference: every caption and hint of Reference.ini, part by part, and what the English
    // window shows.
    std::set<QString> english;
    CAmReferenceIni reference;
    ASSERT_TRUE(reference.Load(Folder("Reference.ini")));
    for (const uint32_t id : Globals().m_texts.Ids()) {
        for (const QString& text : {reference.Caption(static_cast<int>(id)),
                                    reference.Hint(static_cast<int>(id)), Globals().Text(id)})
            for (const QString& part : text.split(u'|'))
                english.insert(
                    Shown(QString(part).replace(QStringLiteral("%am"), QStringLiteral("Ambrelon"))));
    }
    const auto englishWindow = WalkEverything();
    for (const auto& [where, text] : englishWindow)
        english.insert(text);
    // The walk sees the dialogs and Qt's own texts; in German they show other texts.
    const struct {
        const char* window;
        const char* english;
        const char* german;
    } seen[] = {
        {"QProgressDialog", "Cancel", "Abbrechen"},
        {"QFileDialog", "Open listing file after creation", "Listendatei nach dem Erstellen öffnen"},
        {"QFileDialog", "Look in:", "Suchen in:"},
        {"QFileDialog", "File name:", "Dateiname:"},
        {"QFileDialog", "Save", "Speichern"},
        {"QDialog", "About Ambrelon", "Über Ambrelon"},
        {"QMainWindow", "Home", "Persönlicher Ordner"},
        {"QTextBrowser", "Open the listing in the web browser", "Die Liste im Webbrowser öffnen"},
        {"QMessageBox", "Error", "Fehler"},
        {"QDialog", "Bold", "Fett"},
        {"QDialog", "Select Data Source", "Datenquelle auswählen"},
        {"QDialog", "Yes", "Ja"},
        {"QStackedWidget", "The file is no ZIP archive.", "Die Datei ist kein ZIP-Archiv."},
        {"QStackedWidget", "Preview not available", "Keine Vorschau verfügbar"},
    };
    for (const auto& s : seen)
        EXPECT_TRUE(Shows(englishWindow, s.window, s.english)) << s.window << " " << s.english;

    ASSERT_TRUE(m_frame->LoadLanguage(QStringLiteral("German")));
    const auto germanWindow = WalkEverything();
    QStringList left;
    for (const auto& [where, text] : germanWindow) {
        if (english.count(text) != 0 && !SameInBothLanguages(text))
            left << where + QStringLiteral(": ") + text;
    }
    left.removeDuplicates();
    EXPECT_TRUE(left.isEmpty()) << left.join(u'\n').toStdString();
    for (const auto& s : seen)
        EXPECT_TRUE(Shows(germanWindow, s.window, s.german)) << s.window << " " << s.german;
}

// Back in English no German text is left, Qt's own included.
TEST_F(GermanWindow, EnglishAgainAfterGerman) {
    std::set<QString> english;
    for (const auto& [where, text] : WalkEverything())
        english.insert(text);
    ASSERT_TRUE(m_frame->LoadLanguage(QStringLiteral("German")));
    std::set<QString> german;
    for (const auto& [where, text] : WalkEverything()) {
        if (english.count(text) == 0 && !SameInBothLanguages(text))
            german.insert(text);
    }
    EXPECT_EQ(german.count(QStringLiteral("Suchen in:")), 1u);
    ASSERT_TRUE(m_frame->LoadLanguage(QStringLiteral("English")));
    QStringList left;
    for (const auto& [where, text] : WalkEverything()) {
        if (german.count(text) != 0)
            left << where + QStringLiteral(": ") + text;
    }
    EXPECT_TRUE(left.isEmpty()) << left.join(u'\n').toStdString();
}

// Every text of the text table that Reference.ini lists, messages included, has its German translation,
// and messages put together from several texts come out in German.
TEST_F(GermanWindow, EveryTextOfTheTableAndComposedMessagesAreGerman) {
    std::map<uint32_t, QString> english;
    for (const uint32_t id : Globals().m_texts.Ids())
        english[id] = Globals().Text(id);
    OdbcDiagnostic bare;
    bare.returnCode = -1;
    OdbcDiagnostic driver;
    driver.message = QStringLiteral("Data source name not found and no default driver specified");
    driver.state = QStringLiteral("IM002");
    const QString englishBare = CAmDataSourceCatalog::FailureText(bare);
    const QString englishDriver = CAmDataSourceCatalog::FailureText(driver);

    ASSERT_TRUE(m_frame->LoadLanguage(QStringLiteral("German")));
    CAmReferenceIni reference;
    ASSERT_TRUE(reference.Load(Folder("Reference.ini")));
    QStringList left;
    for (const auto& [id, text] : english) {
        if (reference.Hint(static_cast<int>(id)).isEmpty())
            continue;
        for (const QString& part : Globals().Text(id).split(u'|')) {
            if (text.split(u'|').contains(part) && !SameInBothLanguages(Shown(part)))
                left << QString::number(id) + QStringLiteral(": ") + part;
        }
    }
    EXPECT_TRUE(left.isEmpty()) << left.join(u'\n').toStdString();

    const QString germanBare = CAmDataSourceCatalog::FailureText(bare);
    EXPECT_TRUE(germanBare.contains(QStringLiteral("Die Verbindung ist fehlgeschlagen (ODBC-Ergebnis -1)")))
        << germanBare.toStdString();
    const QString germanDriver = CAmDataSourceCatalog::FailureText(driver);
    EXPECT_TRUE(germanDriver.startsWith(driver.message)) << germanDriver.toStdString();
    for (const QString& german : {germanBare, germanDriver}) {
        EXPECT_TRUE(german.contains(QStringLiteral("Bitte pr\u00FCfen Sie"))) << german.toStdString();
        for (const QString& line : englishBare.split(u'\n') + englishDriver.split(u'\n')) {
            if (line != driver.message && line != driver.StateNativeOrigin()) {
                EXPECT_FALSE(german.contains(line)) << german.toStdString();
            }
        }
    }
}

// The folder tree's home and network items follow the language, whether the tree was filled before or after
// it was chosen; the folders ticked stay ticked.
TEST_F(GermanWindow, FolderTreeFollowsTheLanguageAndKeepsItsSelection) {
    CAmDirsTreeModel* model = m_frame->findChild<CAmDirsTree*>()->Model();
    ASSERT_EQ(model->item(0)->text(), QStringLiteral("Home"));
    model->Click(model->item(0), true);
    const SelectionMap selected = model->Selection();
    ASSERT_FALSE(selected.empty());

    ASSERT_TRUE(m_frame->LoadLanguage(QStringLiteral("German")));
    EXPECT_EQ(model->item(0)->text(), QStringLiteral("Pers\u00F6nlicher Ordner"));
    EXPECT_EQ(model->Selection(), selected);
    // A refill that keeps the selection (as a mount change does) labels its new items in German too.
    bool refilled = false;
    QObject::connect(model, &QAbstractItemModel::rowsInserted,
                     [&refilled](const QModelIndex& parent) { refilled = refilled || !parent.isValid(); });
    m_frame->OnRefreshDirectories(true);
    ASSERT_TRUE(QTest::qWaitFor([&refilled] { return refilled; }, 5000));
    EXPECT_EQ(model->item(0)->text(), QStringLiteral("Pers\u00F6nlicher Ordner"));
    EXPECT_EQ(model->Selection(), selected);

    ASSERT_TRUE(m_frame->LoadLanguage(QStringLiteral("English")));
    EXPECT_EQ(model->item(0)->text(), QStringLiteral("Home"));
    EXPECT_EQ(model->Selection(), selected);
}

} // namespace
