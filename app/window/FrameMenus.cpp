/*
 * Builds the main window's four menus and its toolbar from command ids, keeping one QAction per
 * id. AddCommand is the single place an action is made: it stores the id in the action's data,
 * sets an optional shortcut and a status prompt from the Globals text table, and records the
 * action in m_actions. BuildToolbar runs last and looks the toolbar's ids up in that map. It
 * reuses the menu's QAction objects, so a button and its menu item share their enabled state,
 * visibility and trigger. RemoveMailCommands and ShowAddressCommands later act on those same
 * stored actions.
 */
#include "app/window/FrameMenus.h"

#include "app/core/ProgramAddresses.h"
#include "app/window/FrameLanguage.h"
#include "model/Globals.h"

#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>

namespace {

// The toolbar picture of a command: the desktop theme's icon, else the style's.
QIcon CommandIcon(int id, QStyle* style) {
    // One row per toolbar command: its desktop theme icon name and the QStyle picture used when
    // the theme has none.
    struct Picture {
        int id;
        const char* theme;
        QStyle::StandardPixmap fallback;
    };
    static const Picture pictures[] = {
        {ID_FILE_SAVE_AS, "document-save", QStyle::SP_DialogSaveButton},
        {ID_FILE_PRINT, "document-print", QStyle::SP_FileDialogDetailedView},
        {ID_FILE_SEND_MAIL, "mail-send", QStyle::SP_ArrowForward},
        {ID_COPY_LISTING, "edit-copy", QStyle::SP_FileDialogContentsView},
        {ID_REFRESH_LISTING, "view-refresh", QStyle::SP_BrowserReload},
        {ID_CANCEL_LISTING, "process-stop", QStyle::SP_BrowserStop},
        {ID_HELP_FINDER, "help-contents", QStyle::SP_DialogHelpButton},
        {ID_VISIT_HOMEPAGE, "go-home", QStyle::SP_DirHomeIcon},
        {ID_APP_EXIT, "application-exit", QStyle::SP_DialogCloseButton},
    };
    // Linear search of the table; each of the nine ids BuildToolbar passes has a row here.
    for (const Picture& picture : pictures) {
        if (picture.id == id)
            return QIcon::fromTheme(QString::fromLatin1(picture.theme),
                                    style->standardIcon(picture.fallback));
    }
    // An id with no row gets a null icon.
    return QIcon();
}

} // namespace

CAmFrameMenus::CAmFrameMenus(QMainWindow& window) {
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    // Kept so that RemoveMailCommands and FileMenu can reach the File menu after construction.
    m_pFile = file;
    AddCommand(file, ID_FILE_SAVE_AS, QStringLiteral("&Save listing..."),
               QKeySequence(QStringLiteral("Ctrl+S")));
    AddCommand(file, ID_FILE_PRINT, QStringLiteral("&Print listing..."),
               QKeySequence(QStringLiteral("Ctrl+P")));
    AddCommand(file, ID_FILE_SEND_MAIL, QStringLiteral("S&end listing..."),
               QKeySequence(QStringLiteral("Ctrl+E")));
    file->addSeparator();
    AddCommand(file, ID_LOAD_CONFIGURATION, QStringLiteral("Load configuration"));
    AddCommand(file, ID_SAVE_CONFIGURATION, QStringLiteral("Save configuration"));
    AddCommand(file, ID_SAVE_CONFIGURATION_AS, QStringLiteral("Save configuration as..."));
    AddCommand(file, ID_SAVE_QUICK_CONFIGURATION, QStringLiteral("Save as quick configuration"));
    file->addSeparator();
    AddCommand(file, ID_LOAD_HTML_STYLE, QStringLiteral("Load HTML style"));
    AddCommand(file, ID_SAVE_HTML_STYLE, QStringLiteral("Save HTML style"));
    AddCommand(file, ID_SAVE_QUICK_STYLE, QStringLiteral("Save as quick HTML style"));
    file->addSeparator();
    AddCommand(file, ID_LOAD_SELECTION, QStringLiteral("Load directories selection"));
    AddCommand(file, ID_SAVE_SELECTION, QStringLiteral("Save directories selection"));
    file->addSeparator();
    AddCommand(file, ID_FILE_PRINT_PREVIEW, QStringLiteral("Print pre&view"));
    AddCommand(file, ID_FILE_PAGE_SETUP, QStringLiteral("Page setup..."));
    file->addSeparator();
    AddCommand(file, ID_CANCEL_LISTING, QStringLiteral("&Cancel"));
    file->addSeparator();
    AddCommand(file, ID_APP_EXIT, QStringLiteral("E&xit"), QKeySequence(QStringLiteral("Ctrl+Q")));
    m_pEdit = window.menuBar()->addMenu(QStringLiteral("&Edit"));
    AddCommand(m_pEdit, ID_COPY_LISTING, QStringLiteral("&Copy listing"),
               QKeySequence(QStringLiteral("Ctrl+C")));
    m_pView = window.menuBar()->addMenu(QStringLiteral("&View"));
    AddCommand(m_pView, ID_WINDOW_SPLIT, QStringLiteral("S&plit"));
    AddCommand(m_pView, ID_REFRESH_LISTING, QStringLiteral("Refresh listing"), QKeySequence(Qt::Key_F5));
    AddCommand(m_pView, ID_REFRESH_DIRECTORIES, QStringLiteral("Refresh directories"),
               QKeySequence(Qt::Key_F12));
    QMenu* help = window.menuBar()->addMenu(QStringLiteral("&Help"));
    m_pHelp = help;
    AddCommand(help, ID_HELP_FINDER, QStringLiteral("&Help Topics"), QKeySequence(Qt::Key_F1));
    help->addSeparator();
    AddCommand(help, ID_CONTACT_SUPPORT, QStringLiteral("&Contact Support"));
    help->addSeparator();
    AddCommand(help, ID_VISIT_HOMEPAGE, QStringLiteral("&Visit Homepage"));
    AddCommand(help, ID_VISIT_FORUM, QStringLiteral("Visit &Forum"));
    AddCommand(help, ID_CHECK_FOR_UPDATES, QStringLiteral("Check for &updates"));
    help->addSeparator();
    AddCommand(help, ID_APP_ABOUT, QStringLiteral("&About Ambrelon..."));
    // Must come after every AddCommand call, because the toolbar fetches each command's existing
    // action by id and needs its text and status tip.
    BuildToolbar(window);
}

void CAmFrameMenus::BuildToolbar(QMainWindow& window) {
    QToolBar* bar = window.addToolBar(QStringLiteral("Toolbar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(16, 16));
    // A 0 entry marks a separator, so a command whose id is 0 could never get a button here.
    const int toolbar[] = {ID_FILE_SAVE_AS,
                           ID_FILE_PRINT,
                           ID_FILE_SEND_MAIL,
                           0,
                           ID_COPY_LISTING,
                           0,
                           ID_REFRESH_LISTING,
                           ID_CANCEL_LISTING,
                           0,
                           ID_HELP_FINDER,
                           ID_VISIT_HOMEPAGE,
                           0,
                           ID_APP_EXIT};
    for (int id : toolbar) {
        if (id == 0) {
            bar->addSeparator();
            continue;
        }
        // The same QAction as the menu item, so a button and its menu item are enabled or hidden
        // together, but removing the item from a menu leaves the button in place.
        QAction* action = Action(id);
        action->setIcon(CommandIcon(id, window.style()));
        // Built from the menu text and the status prompt that AddCommand set, so a command without
        // a prompt gets a tip from its text alone.
        action->setToolTip(CAmFrameLanguage::ToolbarTip(action->text(), action->statusTip()));
        bar->addAction(action);
    }
}

QAction* CAmFrameMenus::AddCommand(QMenu* menu, int id, const QString& text) {
    // An empty key sequence, which AddCommand takes to mean no shortcut.
    return AddCommand(menu, id, text, QKeySequence());
}

QAction* CAmFrameMenus::AddCommand(QMenu* menu, int id, const QString& text, const QKeySequence& shortcut) {
    auto* action = menu->addAction(text);
    // The action carries its command id, so the action alone is enough to tell which command it
    // is.
    action->setData(id);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    // The prompt is looked up by the same id; an empty text leaves the action without a status
    // tip.
    const QString prompt = Globals().Text(static_cast<uint32_t>(id));
    if (!prompt.isEmpty())
        action->setStatusTip(prompt);
    // A repeated id would replace the map entry, leaving the earlier action in its menu but no
    // longer reachable through Action or Actions.
    m_actions[id] = action;
    return action;
}

QAction* CAmFrameMenus::Action(int id) const {
    auto it = m_actions.find(id);
    // nullptr for an id that no AddCommand call registered.
    return it == m_actions.end() ? nullptr : it->second;
}

void CAmFrameMenus::RemoveMailCommands() {
    // Removes these items only from the menus: the send-mail toolbar button keeps its action.
    RemoveMenuItem(m_pFile, Action(ID_FILE_SEND_MAIL));
    RemoveMenuItem(m_pHelp, Action(ID_CONTACT_SUPPORT));
}

void CAmFrameMenus::ShowAddressCommands(const CAmProgramAddresses& addresses) {
    // setVisible acts on the shared action, so an empty address hides both the menu item and, for
    // the homepage, the toolbar button.
    Action(ID_VISIT_HOMEPAGE)->setVisible(!addresses.m_strHomePage.isEmpty());
    Action(ID_VISIT_FORUM)->setVisible(!addresses.m_strForumPage.isEmpty());
    Action(ID_CONTACT_SUPPORT)->setVisible(!addresses.m_strSupportAddress.isEmpty());
}

void CAmFrameMenus::RemoveMenuItem(QMenu* menu, QAction* action) {
    const QList<QAction*> items = menu->actions();
    // A null action, or one not in this menu, gives -1 and nothing is removed.
    const qsizetype i = items.indexOf(action);
    if (i < 0)
        return;
    // Example in Help: Help Topics at 0, separator at 1, Contact Support at 2, separator at 3.
    // Both neighbours are separators, so the one at 1 also goes. Send mail in File, at 2, has
    // Print above it, so it is removed alone.
    const bool separatorsAround =
        i > 0 && i + 1 < items.size() && items.at(i - 1)->isSeparator() && items.at(i + 1)->isSeparator();
    menu->removeAction(action);
    // items is the list taken before removal, so i - 1 still names the separator above the removed
    // action.
    if (separatorsAround)
        menu->removeAction(items.at(i - 1));
}
