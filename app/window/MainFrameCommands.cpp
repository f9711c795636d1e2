/*
 * Carries out the main window's menu commands, which ConnectCommands ties to their actions, and
 * loads and saves the configuration, HTML-style and quick-menu files behind them. Most commands
 * return without effect while m_bRunning is set, so a listing run never sees its settings change
 * under it. Loading goes through LoadSettingsFile, which reads into a copy of the document's
 * configuration and only then swaps it in and refreshes the panes, tool tips, placement and
 * commands. The quick submenus are rebuilt after each quick save, and the id bound their builder
 * returns limits which ids the quick handlers accept.
 */
#include "app/window/MainFrame.h"

#include "app/core/AmbrelonDoc.h"
#include "app/core/MailSystem.h"
#include "app/core/MessageBox.h"
#include "app/core/ProgramFolders.h"
#include "app/window/AboutDlg.h"
#include "app/window/ControlToolTips.h"
#include "app/window/DesktopOpen.h"
#include "app/window/FrameLanguage.h"
#include "app/window/FrameMenus.h"
#include "app/window/FramePanes.h"
#include "app/window/QuickConfigDialog.h"
#include "app/window/QuickMenu.h"
#include "app/window/SaveListingDialog.h"
#include "app/window/TreeView.h"
#include "app/window/preview/OutputView.h"
#include "engine/state/ListingMessages.h"
#include "model/FileFilter.h"
#include "model/Globals.h"
#include "model/ListingOptions.h"
#include "model/RunMode.h"
#include "options/model/SelectionFile.h"
#include "options/pages/OptionsPane.h"
#include "options/tree/DirsTree.h"
#include "options/tree/TreeReader.h"
#include "platform/Paths.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QUrl>

// The commands of the main window's menus, and the configuration and quick-menu files they load and save.

void CMainFrame::OnRefreshListing() {
    // A refresh asked for during a run is dropped, not queued.
    if (!m_bRunning)
        m_doc.OnRefreshListing();
}

void CMainFrame::OnCancelListing() {
    // A command-line save has its own cancel handler, which replaces the document's cancel
    // entirely; the posted done event below is not sent for it.
    if (m_cancel) {
        m_cancel();
        return;
    }
    m_doc.OnCancelListing();
    // A run stopped before its worker took it up reports nothing: end it here. When the worker did report,
    // its event comes first and this one finds the frame idle.
    if (m_bRunning)
        QCoreApplication::postEvent(this, new CAmListingDoneEvent(RUN_PREVIEW, LISTING_STOPPED, QString()));
}

QString CMainFrame::ProposedListingName(const SelectionMap& selection, int outputType) {
    // The extension is appended directly to the selection's default name, so whatever separator it
    // needs must already be part of GetOutputExtension's result.
    return SelectionFile::DefaultListingName(selection) + GetOutputExtension(outputType);
}

bool CMainFrame::OnSaveListing(const QString& path) {
    if (m_bRunning)
        return false;
    return m_doc.StartSave(path);
}

void CMainFrame::ConnectCommands() {
    // Each connection uses the frame as its context object, so Qt removes it when the frame is
    // destroyed.
    const auto on = [this](int id, auto handler) { connect(Action(id), &QAction::triggered, this, handler); };
    on(ID_FILE_SAVE_AS, [this] {
        const int type = m_doc.m_config.m_state.OutputType();
        // The database output type writes no file the user picks: no dialog is shown and an empty
        // path goes to StartSave.
        if (type == OUTPUT_DATABASE) {
            OnSaveListing(QString());
            return;
        }
        const QString path = CAmSaveListingDialog::Ask(
            this, type, ProposedListingName(m_pPanes->TreeView()->Selection(), type),
            m_doc.m_config.m_bOpenAfterCreation);
        // An empty path means the dialog was cancelled, and nothing is started.
        if (!path.isEmpty())
            OnSaveListing(path);
    });
    on(ID_LOAD_SELECTION, [this] { m_pPanes->TreeView()->OnLoadSelection(); });
    on(ID_SAVE_SELECTION, [this] { m_pPanes->TreeView()->OnSaveSelection(); });
    on(ID_FILE_PRINT, [this] { OnPrintListing(); });
    on(ID_FILE_PRINT_PREVIEW, [this] { OnPrintPreview(); });
    on(ID_FILE_PAGE_SETUP, [this] { OnPageSetup(); });
    on(ID_FILE_SEND_MAIL, [this] { OnSendListing(); });
    on(ID_LOAD_CONFIGURATION, [this] {
        const QString path = AskFileName(false, 5004, QStringLiteral("amc"));
        if (!path.isEmpty())
            LoadConfiguration(path);
    });
    on(ID_SAVE_CONFIGURATION, [this] { SaveConfiguration(); });
    on(ID_SAVE_CONFIGURATION_AS, [this] {
        const QString path = AskFileName(true, 5004, QStringLiteral("amc"));
        if (!path.isEmpty())
            SaveConfigurationAs(path);
    });
    on(ID_LOAD_HTML_STYLE, [this] {
        const QString path = AskFileName(false, 5019, QStringLiteral("amh"));
        if (!path.isEmpty())
            LoadHtmlStyle(path);
    });
    on(ID_SAVE_HTML_STYLE, [this] {
        const QString path = AskFileName(true, 5019, QStringLiteral("amh"));
        if (!path.isEmpty())
            SaveHtmlStyle(path);
    });
    on(ID_SAVE_QUICK_CONFIGURATION, [this] { OnSaveQuickConfiguration(); });
    on(ID_SAVE_QUICK_STYLE, [this] { OnSaveQuickStyle(); });
    on(ID_CANCEL_LISTING, [this] { OnCancelListing(); });
    on(ID_APP_EXIT, [this] { close(); });
    on(ID_COPY_LISTING, [this] { OnCopyListing(); });
    on(ID_REFRESH_LISTING, [this] { OnRefreshListing(); });
    on(ID_REFRESH_DIRECTORIES, [this] { OnRefreshDirectories(); });
    on(ID_HELP_FINDER, [this] { OnHelpFinder(); });
    on(ID_CONTACT_SUPPORT, [this] { OnContactSupport(); });
    on(ID_VISIT_HOMEPAGE, [this] { OpenAddress(m_doc.m_config.m_addresses.m_strHomePage); });
    on(ID_VISIT_FORUM, [this] { OpenAddress(m_doc.m_config.m_addresses.m_strForumPage); });
    on(ID_APP_ABOUT, [this] {
        const CAmProgramAddresses& addresses = m_doc.m_config.m_addresses;
        CAboutDlg about(addresses.m_strHomePage, addresses.m_strTranslatorPage, this, m_pLanguage->Locale());
        about.SetLinkOpener([this](const QString& address) { OpenAddress(address); });
        about.exec();
    });
}

void CMainFrame::OpenAddress(const QString& address) {
    if (address.isEmpty())
        return;
    // The callback gets an empty string when the opener succeeded; otherwise the error names the
    // address and the failure, plus the local manual's path when a help file exists.
    StartDesktopOpener(address, this, [address](const QString& failure) {
        if (failure.isEmpty())
            return;
        QString text = Globals().Text(IDS_ADDRESS_OPEN_FAILED).arg(address, failure);
        const QString manual = HelpFile();
        if (!manual.isEmpty())
            text += u'\n' + Globals().Text(IDS_MANUAL_PATH).arg(manual);
        AmMessageBox(text, MessageIcon::Error);
    });
}

void CMainFrame::OnCopyListing() {
    m_pView->CopyListing();
}

void CMainFrame::OnPrintListing() {
    // Printing is refused for the database output type; print preview below checks only the run
    // state.
    if (!m_bRunning && m_doc.m_config.m_state.OutputType() != OUTPUT_DATABASE)
        m_doc.StartListing(RUN_PRINT, QString());
}

void CMainFrame::OnPrintPreview() {
    if (!m_bRunning)
        m_doc.StartListing(RUN_PRINT_PREVIEW, QString());
}

void CMainFrame::OnPageSetup() {
    m_pView->PageSetup();
}

void CMainFrame::OnSendListing() {
    if (!m_bRunning && HasMailSystem() && m_doc.m_config.m_state.OutputType() != OUTPUT_DATABASE)
        m_doc.OnFileSendMail();
}

void CMainFrame::SendListingMail(const QString& path) {
    // The mail is built from the listing's path and a text from the globals; ok is false when the
    // mail program could not be started, which is reported in a message box.
    CAmMailSystem::Start(m_strMailProgram, CAmMailSystem::ListingArguments(path, Globals().Text(32815)), this,
                         [](bool ok) {
                             if (!ok)
                                 AmMessageBox(Globals().Text(IDS_MAIL_FAILED), MessageIcon::Error);
                         });
}

void CMainFrame::OnContactSupport() {
    const QString mailbox = m_doc.m_config.m_addresses.m_strSupportAddress;
    // Nothing happens without a mail program or without a support address in the configuration.
    if (!HasMailSystem() || mailbox.isEmpty())
        return;
    CAmMailSystem::Start(m_strMailProgram, CAmMailSystem::SupportArguments(mailbox), this, [](bool ok) {
        if (!ok)
            AmMessageBox(Globals().Text(IDS_MAIL_FAILED), MessageIcon::Error);
    });
}

void CMainFrame::OnRefreshDirectories(bool keepSelection) {
    // The folder tree is read afresh: the mounts on a thread of their own, the items (all new, nothing
    // selected) put in on this thread. A refill asked for while one is under way is dropped. With
    // keepSelection the selection made before the refill is applied to the new items.
    if (!m_bCommandLineRun && !m_bTreeRefilling) {
        // The flag is set before the asynchronous read and cleared only in the refill callback, so
        // a second request in between is ignored.
        m_bTreeRefilling = true;
        // QPointer becomes null if the frame is destroyed before the read finishes, and the
        // callback then does nothing.
        QPointer<CMainFrame> frame(this);
        const auto refill = [frame, keepSelection](const QList<CAmTreeReader::TopLevel>& entries) {
            if (!frame)
                return;
            CAmDirsTreeModel* model = frame->m_pPanes->TreeView()->Tree()->Model();
            SelectionMap kept;
            // The selection must be copied before ClearItems, which drops every item and with them
            // what was selected.
            if (keepSelection)
                model->CopySelection(kept);
            model->ClearItems();
            CAmTreeReader::Apply(*model, entries);
            if (keepSelection)
                model->ApplySelection(kept, false);
            frame->m_bTreeRefilling = false;
        };
        CAmTreeReader::ReadTopLevelAsync(refill);
    }
    // The document is told of the refresh every time, even in a command-line run or when a refill
    // was already under way.
    m_doc.OnOptionChanged(ID_REFRESH_DIRECTORIES);
}

namespace {

// File-wide and shared by every frame; set through SetHelpFile and empty until a language chooses
// a file.
QString g_strHelpFile; // the help file a language chose

// The help file looked for: the one a language chose, else the program folder's; empty without either.
QString WantedHelpFile() {
    const QString folder = Globals().m_strProgramFolder;
    // The language's file wins; without it and without a program folder the result is empty;
    // otherwise the folder's Ambrelon.html is joined on.
    return !g_strHelpFile.isEmpty() ? g_strHelpFile
           : folder.isEmpty()       ? QString()
                                    : JoinPath(folder, QStringLiteral("Ambrelon.html"));
}

} // namespace

QString CMainFrame::HelpFile() {
    const QString path = WantedHelpFile();
    // A path that is not an existing regular file gives an empty result, which the callers treat
    // as no help file.
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

void CMainFrame::SetHelpFile(const QString& path) {
    g_strHelpFile = path;
}

void CMainFrame::OnHelpFinder() {
    const QString help = HelpFile();
    if (help.isEmpty()) {
        // Without a help file the home page stands in, when there is one.
        const QString homePage = m_doc.m_config.m_addresses.m_strHomePage;
        if (!homePage.isEmpty()) {
            OpenAddress(homePage);
            return;
        }
        const QString path = WantedHelpFile();
        // The message names the file looked for, or just the bare file name when not even a
        // program folder is known.
        const QString wanted = path.isEmpty() ? QStringLiteral("Ambrelon.html") : path;
        AmMessageBox(Globals().Text(IDS_HELP_FAILED) + u'\n' + Globals().Text(IDS_HELP_MISSING).arg(wanted),
                     MessageIcon::Error);
        return;
    }
    // The help file is handed to the opener as a fully encoded file URL, so spaces and other
    // characters in its path survive.
    StartDesktopOpener(QUrl::fromLocalFile(help).toString(QUrl::FullyEncoded), this,
                       [help](const QString& failure) {
                           if (failure.isEmpty())
                               return;
                           AmMessageBox(Globals().Text(IDS_HELP_OPEN_FAILED).arg(failure) + u'\n' +
                                            Globals().Text(IDS_MANUAL_PATH).arg(help),
                                        MessageIcon::Error);
                       });
}

QString CMainFrame::AskFileName(bool save, uint32_t filterText, const QString& suffix) {
    QFileDialog dialog(this);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Opening accepts only an existing file; saving accepts any name, and the default suffix is
    // added when the typed name has none.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(QtFileFilter(Globals().Text(filterText)));
    dialog.setDefaultSuffix(suffix);
    const QString current = m_doc.m_config.m_strPathName;
    if (!current.isEmpty())
        dialog.setDirectory(ParentPath(current));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

bool CMainFrame::LoadSettingsFile(const QString& path) {
    if (m_bRunning)
        return false;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        AmMessageBox(Globals().Text(IDS_LOAD_UNREADABLE).arg(path), MessageIcon::Error);
        return false;
    }
    // Read into a copy: a file that cannot be read (too large, say) changes nothing. The language a
    // configuration names is loaded after it; a missing language file keeps the current one.
    CAmConfiguration loaded = m_doc.m_config;
    // Clearing the language first means a non-empty name after LoadSettings is one the file itself
    // set.
    loaded.m_strLanguage.clear();
    QString error;
    if (!loaded.LoadSettings(path, nullptr, &error)) {
        AmMessageBox(Globals().Text(IDS_LOAD_FAILED).arg(path, error), MessageIcon::Error);
        return false;
    }
    const QString named = loaded.m_strLanguage;
    // The current language name is put back, so it changes only when LoadLanguage below succeeds
    // with the named one.
    loaded.m_strLanguage = m_doc.m_config.m_strLanguage;
    m_doc.m_config = std::move(loaded);
    if (!named.isEmpty())
        LoadLanguage(named);
    // The configuration is already replaced at this point; the panes, document, tree, tool tips,
    // placement and splitters are then brought in line with it, and the commands updated, before
    // the document is told that options changed.
    m_pPanes->OptionsPane()->Refresh();
    m_doc.OnConfigurationLoaded();
    m_pPanes->TreeView()->LoadOptions();
    ApplyControlToolTips(this, m_doc.m_options.m_bToolTips != 0);
    // RestorePlacement gives true when the stored placement asks for a maximised window.
    if (RestorePlacement(m_doc.m_config.m_strWindow))
        showMaximized();
    if (!m_doc.m_config.m_strSplitters.isEmpty())
        RestoreSplitters(m_doc.m_config.m_strSplitters);
    UpdateCommands();
    m_doc.OnOptionChanged(0);
    return true;
}

bool CMainFrame::LoadConfiguration(const QString& path) {
    // Configurations and HTML styles share one loader; whatever settings the file holds decide
    // what changes.
    return LoadSettingsFile(path);
}

bool CMainFrame::LoadHtmlStyle(const QString& path) {
    return LoadSettingsFile(path);
}

bool CMainFrame::SaveConfiguration() {
    // Saves back to the path of the configuration currently in use.
    return SaveConfigurationAs(m_doc.m_config.m_strPathName);
}

bool CMainFrame::SaveConfigurationAs(const QString& path) {
    if (m_bRunning)
        return false;
    // The window placement and splitters are written into the configuration first, so the saved
    // file holds them.
    StorePlacement();
    QString error;
    // The true flag marks a full configuration save, against the false used for an HTML style.
    if (!m_doc.m_config.SaveSettings(path, true, &error)) {
        AmMessageBox(Globals().Text(IDS_SAVE_CONFIGURATION_FAILED).arg(path, error), MessageIcon::Error);
        return false;
    }
    // The window title follows the new file name only after a successful save.
    m_doc.SetTitle(PathFileName(path));
    return true;
}

bool CMainFrame::SaveHtmlStyle(const QString& path) {
    if (m_bRunning)
        return false;
    QString error;
    if (!m_doc.m_config.SaveSettings(path, false, &error)) {
        AmMessageBox(Globals().Text(IDS_SAVE_STYLE_FAILED).arg(path, error), MessageIcon::Error);
        return false;
    }
    return true;
}

QString CMainFrame::QuickUserFolder() const {
    // Only the path: unlike GetAppDataFolder used in SaveQuick, this does not create the folder.
    return ProgramFolders::AppDataFolderPath(m_doc.m_config.m_bPortable, Globals().m_strProgramFolder);
}

void CMainFrame::BuildQuickConfigMenu() {
    const bool portable = m_doc.m_config.m_bPortable;
    // Build returns the first free id after the items it added, kept as the upper bound for
    // OnQuickConfiguration; a portable setup passes no per-user folder.
    m_nNextQuickConfigId = CAmQuickMenu::Build(
        m_pMenus->FileMenu(), CAmQuickMenu::Configurations(), Globals().m_strProgramFolder,
        portable ? QString() : QuickUserFolder(), [this](int id) { OnQuickConfiguration(id); });
    // The submenu's own entry goes through the current language after each rebuild.
    if (QMenu* quick = CAmQuickMenu::Find(m_pMenus->FileMenu(), CAmQuickMenu::Configurations()))
        m_pLanguage->TranslateMenuItem(quick->menuAction());
    // The rebuilt items are enabled or disabled by the run state like the other commands.
    UpdateCommands();
}

void CMainFrame::BuildQuickStyleMenu() {
    const bool portable = m_doc.m_config.m_bPortable;
    m_nNextQuickStyleId =
        CAmQuickMenu::Build(m_pMenus->FileMenu(), CAmQuickMenu::Styles(), Globals().m_strProgramFolder,
                            portable ? QString() : QuickUserFolder(), [this](int id) { OnQuickStyle(id); });
    if (QMenu* quick = CAmQuickMenu::Find(m_pMenus->FileMenu(), CAmQuickMenu::Styles()))
        m_pLanguage->TranslateMenuItem(quick->menuAction());
    UpdateCommands();
}

void CMainFrame::OnQuickConfiguration(int id) {
    const CAmQuickMenu::Kind& kind = CAmQuickMenu::Configurations();
    // Only ids from kind.firstId up to, but not including, the bound from the last Build are
    // taken; any other id is ignored.
    if (m_bRunning || id < kind.firstId || id >= m_nNextQuickConfigId)
        return;
    const QString path = CAmQuickMenu::FileOfItem(m_pMenus->FileMenu(), kind, id,
                                                  Globals().m_strProgramFolder, QuickUserFolder());
    // An empty path means no file is tied to that item, and nothing is loaded.
    if (!path.isEmpty())
        LoadConfiguration(path);
}

void CMainFrame::OnQuickStyle(int id) {
    const CAmQuickMenu::Kind& kind = CAmQuickMenu::Styles();
    if (m_bRunning || id < kind.firstId || id >= m_nNextQuickStyleId)
        return;
    const QString path = CAmQuickMenu::FileOfItem(m_pMenus->FileMenu(), kind, id,
                                                  Globals().m_strProgramFolder, QuickUserFolder());
    if (!path.isEmpty())
        LoadHtmlStyle(path);
}

void CMainFrame::OnSaveQuickConfiguration() {
    if (m_bRunning)
        return;
    // The same name dialog serves both quick configurations and quick styles.
    CQuickConfigDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        SaveQuick(false, dialog.Name());
}

void CMainFrame::OnSaveQuickStyle() {
    if (m_bRunning)
        return;
    CQuickConfigDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        SaveQuick(true, dialog.Name());
}

bool CMainFrame::SaveQuick(bool style, const QString& name) {
    if (m_bRunning)
        return false;
    const CAmQuickMenu::Kind& kind = style ? CAmQuickMenu::Styles() : CAmQuickMenu::Configurations();
    QString error;
    // Saving makes the per-user folder.
    const QString path = CAmQuickMenu::SaveTarget(
        ProgramFolders::GetAppDataFolder(m_doc.m_config.m_bPortable, Globals().m_strProgramFolder), name,
        kind, &error);
    // An empty target means the name was refused or the folder could not be made, and the error
    // says which.
    if (path.isEmpty()) {
        AmMessageBox(error, MessageIcon::Error);
        return false;
    }
    // Only a quick configuration carries the window placement; a style does not.
    if (!style)
        StorePlacement();
    if (!m_doc.m_config.SaveSettings(path, !style, &error)) {
        AmMessageBox(Globals().Text(IDS_SAVE_FAILED).arg(path, error), MessageIcon::Error);
        return false;
    }
    // The submenu is rebuilt so the newly saved file appears in it.
    if (style)
        BuildQuickStyleMenu();
    else
        BuildQuickConfigMenu();
    return true;
}
