/*
 * Translates the main window into a language read by CAmLanguage and builds the Language menu from
 * the "*.lng" files in the program folder. LoadLanguage reads the file and then makes several
 * passes. Controls below the frame get captions and hints. Top menus, their items, toolbar buttons
 * and commands shown nowhere get their texts. The text table is then translated and every
 * control's status tip refreshed from it. Finally come the help file, Qt's own catalogue and the
 * tree labels. m_bLoaded, set only after a successful load, allows TranslateControls and
 * TranslateMenuItem to serve widgets made later.
 */
#include "app/window/FrameLanguage.h"

#include "app/core/MessageBox.h"
#include "app/core/ProgramFolders.h"
#include "app/core/QtTranslations.h"
#include "app/window/ControlToolTips.h"
#include "app/window/DialogIds.h"
#include "app/window/MainFrame.h"
#include "app/window/TreeView.h"
#include "model/Globals.h"
#include "options/pages/ColumnsListBox.h"
#include "options/pages/OptionsPane.h"
#include "options/tree/DirsTree.h"
#include "options/tree/TreeReader.h"
#include "platform/Paths.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolBar>

#include <algorithm>

namespace {

// Holds the file name without ".lng" on each Language menu item; OnLanguage and the check marks
// look it up.
const char* const kLanguageProperty = "amLanguage";

int ControlId(const QWidget* widget) {
    const QVariant id = widget->property("amId");
    // 0 stands for "no id"; ForEachControl gives such widgets an empty key.
    return id.isValid() ? id.toInt() : 0;
}

// The command id of a menu item or toolbar button; 0 for separators and items without one.
int CommandOf(const QAction* action) {
    // An action without data converts to 0 as well.
    return action->isSeparator() ? 0 : action->data().toInt();
}

} // namespace

CAmFrameLanguage::CAmFrameLanguage(CMainFrame& frame) : m_frame(frame) {}

void CAmFrameLanguage::BuildLanguageMenu() {
    QMenuBar* bar = m_frame.menuBar();
    if (!bar)
        return;
    m_pMenu = new QMenu(QStringLiteral("&Language"), bar);
    // Only the command ids from 400 to 499 are served: the first 100 language files by name.
    const QString folder = Globals().m_strProgramFolder;
    QStringList files;
    if (!folder.isEmpty())
        files = QDir(folder).entryList({QStringLiteral("*.lng")}, QDir::Files | QDir::CaseSensitive,
                                       QDir::NoSort);
    std::sort(files.begin(), files.end());
    // The cap keeps the ids within 400 to 499.
    if (files.size() > kMaxLanguages)
        files.resize(kMaxLanguages);
    for (const QString& file : files) {
        // "Deutsch.lng" gives "Deutsch", the name LoadLanguage takes.
        const QString name = file.chopped(4);
        // A "&" in a file name is doubled so it shows as text rather than a mnemonic: "R&D" is
        // shown as "R&D".
        QAction* item = m_pMenu->addAction(QString(name).replace(u'&', QStringLiteral("&&")));
        const int id = kFirstCommand + m_nLanguageCount++;
        item->setData(id);
        item->setProperty(kLanguageProperty, name);
        item->setCheckable(true);
        QObject::connect(item, &QAction::triggered, &m_frame, [this, id] { OnLanguage(id); });
    }
    const QList<QAction*> menus = bar->actions();
    // Inserted before the second menu, so it takes position 1; with one menu or none it is
    // appended.
    if (menus.size() > 1)
        bar->insertMenu(menus.at(1), m_pMenu);
    else
        bar->addMenu(m_pMenu);
}

void CAmFrameLanguage::OnLanguage(int id) {
    // Ignored without a menu, for an id outside 400 to 400 + count − 1, or while the main window
    // is running.
    if (!m_pMenu || id < kFirstCommand || id >= kFirstCommand + m_nLanguageCount || m_frame.IsRunning())
        return;
    for (QAction* item : m_pMenu->actions()) {
        if (item->data().toInt() == id) {
            m_frame.LoadLanguage(item->property(kLanguageProperty).toString());
            return;
        }
    }
}

void CAmFrameLanguage::ForEachControl(QWidget* root,
                                      const std::function<void(QWidget*, const QString&)>& action) {
    // Direct children first, then recursion into each: depth-first, parent before its children.
    for (QObject* child : root->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget)
            continue;
        const int id = ControlId(widget);
        action(widget, id != 0 ? QString::number(static_cast<uint>(id)) : QString());
        ForEachControl(widget, action);
    }
}

bool CAmFrameLanguage::IsTranslatableControl(QWidget* widget, const QString& key) {
    // Widgets without a key, the directory tree and spin boxes are never translated.
    if (key.isEmpty() || dynamic_cast<CAmDirsTree*>(widget) || qobject_cast<QAbstractSpinBox*>(widget))
        return false;
    switch (key.toInt()) {
    case IDC_OK:
    case IDC_ABOUT_TITLE:
    case IDC_ABOUT_LINE_1:
    case IDC_ABOUT_LINE_2:
    case IDC_ABOUT_LINE_3:
    case IDC_ABOUT_LINE_4:
    // The About box lines stay as they are; the menu bar's texts come from LoadLanguage's menu
    // pass instead.
    case IDR_MENU_BAR:
        return false;
    default:
        return true;
    }
}

QString CAmFrameLanguage::ControlCaption(QWidget* widget) {
    if (const auto* tabs = qobject_cast<const QTabWidget*>(widget)) {
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        // e.g. two tabs "General" and "Columns" give "General|Columns".
        return titles.join(u'|');
    }
    if (dynamic_cast<const CAmColumnsListBox*>(widget)) {
        QStringList names;
        // The names come from the global column list, not from the list box's rows.
        for (const CColumnInfo& column : Globals().m_columns)
            names << column.m_strName;
        return names.join(u'|');
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        // An editable combo box holds a value, so it has no caption.
        if (combo->isEditable())
            return QString();
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items.join(u'|');
    }
    return ControlText(widget);
}

void CAmFrameLanguage::ApplyControlLanguage(QWidget* widget, const QString& key, const CAmLanguage& language,
                                            CAmTextTable& texts) {
    if (!IsTranslatableControl(widget, key))
        return;
    const int id = key.toInt();
    const QString caption = language.Caption(id);
    const QString hint = language.Hint(id);
    // The hint is stored and shown even when empty; an empty caption then leaves the control's
    // text unchanged.
    texts.SetText(static_cast<uint32_t>(id), hint);
    widget->setStatusTip(hint);
    if (caption.isEmpty())
        return;
    const QStringList parts = caption.split(u'|');
    if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        // Tabs past the caption's parts get empty titles: "A|B" on three tabs leaves the third
        // blank.
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, i < parts.size() ? parts.at(i) : QString());
        return;
    }
    if (auto* list = dynamic_cast<CAmColumnsListBox*>(widget)) {
        // The global names are renamed first; then each row is relabelled from them.
        CAmLanguage::SetColumnNames(Globals().m_columns, caption);
        const auto& columns = Globals().m_columns;
        for (int row = 0; row < list->count(); ++row) {
            // The low 16 bits of a row's data are its column index; a row whose index is past the
            // list keeps its text.
            const size_t column = static_cast<size_t>(list->ItemData(row) & 0xFFFF);
            if (column < columns.size())
                list->item(row)->setText(columns[column].m_strName);
        }
        return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (combo->isEditable())
            return;
        // The selection and every item's data stay; a caption with more parts than items adds items.
        const int current = combo->currentIndex();
        // e.g. two items and "A|B|C": the items become A and B, and C is added; items past the
        // parts keep their text.
        for (int i = 0; i < parts.size(); ++i) {
            if (i < combo->count())
                combo->setItemText(i, parts.at(i));
            else
                combo->addItem(parts.at(i));
        }
        // addItem on an empty combo box moves the selection from −1 to 0; this puts back −1.
        if (combo->currentIndex() != current)
            combo->setCurrentIndex(current);
        return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(caption);
    else if (auto* label = qobject_cast<QLabel*>(widget)) {
        // A translation is text, never markup or a link.
        label->setTextFormat(Qt::PlainText);
        label->setText(caption);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget))
        group->setTitle(caption);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(caption);
    else
        widget->setWindowTitle(caption);
}

QString CAmFrameLanguage::PlainTip(const QString& text) {
    // Text Qt would not take for markup is returned as it is.
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaping shows markup characters literally; the paragraph style keeps line breaks and wraps
    // long lines.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString CAmFrameLanguage::ToolbarTip(const QString& caption, const QString& hint) {
    if (!hint.isEmpty())
        return PlainTip(hint);
    QString text = caption;
    // The part from the tab on (a shortcut's text) is dropped: "&Open\tCtrl+O" gives "&Open".
    const qsizetype tab = text.indexOf(u'\t');
    if (tab >= 0)
        text.truncate(tab);
    // "&&" is a plain "&"; a single "&" marks the mnemonic.
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Each "&" is skipped and the following character kept: "Save && E&xit" gives "Save &
        // Exit". A "&" at the very end is kept.
        if (text.at(i) == u'&' && i + 1 < text.size())
            ++i;
        plain += text.at(i);
    }
    return PlainTip(plain);
}

QString CAmFrameLanguage::AcceptedHelpFile(const QString& programFolder, const QString& name) {
    if (programFolder.isEmpty() || !ProgramFolders::IsPlainName(name) ||
        !name.endsWith(QStringLiteral(".html")))
        return QString();
    const QFileInfo file(JoinPath(programFolder, name));
    // Canonical paths resolve symbolic links. A name linking outside the folder fails the prefix
    // test, and a missing file gives an empty path.
    const QString folder = QFileInfo(programFolder).canonicalFilePath();
    const QString real = file.canonicalFilePath();
    if (folder.isEmpty() || real.isEmpty() || !QFileInfo(real).isFile() || !real.startsWith(folder + u'/') ||
        real.mid(folder.size() + 1).contains(u'/'))
        return QString();
    // The joined absolute path is returned, not the resolved one.
    return file.absoluteFilePath();
}

bool CAmFrameLanguage::LoadLanguage(const QString& name, bool required) {
    const QString folder = Globals().m_strProgramFolder;
    QString error;
    // Nothing has been applied yet, so a failed read leaves the window as it was; an empty error
    // means no message.
    if (!m_language.Read(folder, name, &error, required)) {
        if (!error.isEmpty())
            AmMessageBox(error, MessageIcon::Error);
        return false;
    }
    CAmTextTable& texts = Globals().m_texts;

    // The controls below the main window.
    ForEachControl(&m_frame, [this, &texts](QWidget* widget, const QString& key) {
        ApplyControlLanguage(widget, key, m_language, texts);
    });

    // The menus: every top-level menu by its place, the items one level deep by command id (not those of
    // the Language menu, which are language names).
    const auto translateCommand = [this, &texts](QAction* action, int id) {
        const QString caption = m_language.Caption(id);
        const QString hint = m_language.Hint(id);
        action->setText(caption);
        texts.SetText(static_cast<uint32_t>(id), hint);
        action->setStatusTip(hint);
    };
    const QList<QAction*> menus = m_frame.menuBar()->actions();
    for (qsizetype n = 0; n < menus.size(); ++n) {
        QMenu* menu = menus.at(n)->menu();
        if (!menu)
            continue;
        // Top menus take their titles from 600 plus their position: the first menu 600, the
        // Language menu 601.
        menu->setTitle(m_language.Caption(kTopMenuSection + static_cast<int>(n)));
        // Position 1 is where BuildLanguageMenu put the Language menu.
        if (n == 1)
            continue;
        for (QAction* item : menu->actions()) {
            // Only items directly in each top menu; separators and items without a command id are
            // skipped.
            if (const int id = CommandOf(item))
                translateCommand(item, id);
        }
    }
    // The toolbar's buttons: the same commands; their tips.
    for (QToolBar* bar : m_frame.findChildren<QToolBar*>()) {
        for (QAction* button : bar->actions()) {
            if (const int id = CommandOf(button)) {
                translateCommand(button, id);
                // The tip is built after the translation, from the new text and hint.
                button->setToolTip(ToolbarTip(button->text(), button->statusTip()));
            }
        }
    }
    // The commands no menu shows now (mail without a mail program) still follow.
    for (const auto& [id, action] : m_frame.Actions()) {
        // Actions already shown by a menu or toolbar were translated above.
        if (!action->associatedObjects().isEmpty())
            continue;
        translateCommand(action, id);
    }

    if (m_pMenu) {
        for (QAction* item : m_pMenu->actions())
            item->setChecked(item->property(kLanguageProperty).toString() == name);
    }
    // After the hints were stored, so the table translation works on the table as the passes above
    // left it.
    m_language.TranslateTextTable(texts);
    // Hover help shows the text table's entry of each control, translated ones and the rest alike.
    ForEachControl(&m_frame, [&texts](QWidget* widget, const QString& key) {
        if (!key.isEmpty())
            widget->setStatusTip(texts.Text(key.toUInt()));
    });
    m_frame.menuBar()->update();
    if (QTabWidget* pane = m_frame.OptionsPane()) {
        // The pages behind their tabs kept the sizes their English texts asked for: measured anew.
        for (QLayout* layout : pane->findChildren<QLayout*>())
            layout->invalidate();
        pane->updateGeometry();
        pane->update();
    }
    // Only an accepted file replaces the help file; otherwise the previous one stays.
    const QString help = AcceptedHelpFile(folder, texts.Text(CAmLanguage::kHelpTextId));
    if (!help.isEmpty())
        CMainFrame::SetHelpFile(help);
    // Qt's own texts (file dialogs, standard buttons) follow; without its catalogue they stay English.
    m_locale = QtTranslations::LocaleOfLanguage(name);
    if (!QtTranslations::Install(m_locale))
        qWarning("Qt's texts stay English: no catalogue qtbase_%s.qm in %s (Debian: qt6-translations-l10n)",
                 qPrintable(m_locale.name().section(u'_', 0, 0)),
                 qPrintable(QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    // Only when a tree view exists are its labels redone.
    if (m_frame.TreeView())
        CAmTreeReader::Relabel(*m_frame.TreeView()->Tree()->Model(), CAmTreeReader::Labels::Current());
    // The name and m_bLoaded are set only after every step above, so a failed load keeps the
    // previous state.
    m_language.SetName(name);
    m_bLoaded = true;
    return true;
}

void CAmFrameLanguage::TranslateControls(QWidget* root) {
    // Before any load, or without a root, there is nothing to apply.
    if (!m_bLoaded || !root)
        return;
    CAmTextTable& texts = Globals().m_texts;
    const auto apply = [this, &texts](QWidget* widget, const QString& key) {
        ApplyControlLanguage(widget, key, m_language, texts);
        if (!key.isEmpty())
            widget->setStatusTip(texts.Text(key.toUInt()));
    };
    const QVariant id = root->property("amId");
    // The root is handled here because ForEachControl visits only its descendants.
    apply(root, id.isValid() ? QString::number(id.toUInt()) : QString());
    ForEachControl(root, apply);
}

void CAmFrameLanguage::TranslateMenuItem(QAction* item) const {
    if (!m_bLoaded || !item)
        return;
    // Separators and items without a command id keep their text; only the caption is set, not the
    // hint.
    if (const int id = CommandOf(item))
        item->setText(m_language.Caption(id));
}
