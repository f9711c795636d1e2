#pragma once

#include "engine/state/SelectionMap.h"

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class CAmFrameLanguage;
class CAmbrelonDoc;
class CAmListingPrinter;
class CAmOutputView;
class CAmOptionsPane;
class CAmSplitterKeyboardMove;
class CAmTreeView;
class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QProgressDialog;
class QSplitter;

// Command ids of the main window's menus.
enum CommandId : int {
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT = 57607,
    ID_FILE_SEND_MAIL = 57612,
    ID_LOAD_CONFIGURATION = 32803,
    ID_SAVE_CONFIGURATION = 32804,
    ID_SAVE_CONFIGURATION_AS = 32828,
    ID_LOAD_HTML_STYLE = 32818,
    ID_SAVE_HTML_STYLE = 32819,
    ID_SAVE_QUICK_CONFIGURATION = 32824,
    ID_SAVE_QUICK_STYLE = 32827,
    ID_LOAD_SELECTION = 32805,
    ID_SAVE_SELECTION = 32806,
    ID_FILE_PRINT_PREVIEW = 32817,
    ID_FILE_PAGE_SETUP = 57605,
    ID_CANCEL_LISTING = 32799,
    ID_APP_EXIT = 57665,
    ID_COPY_LISTING = 32809,
    ID_WINDOW_SPLIT = 57653,
    ID_REFRESH_LISTING = 32793,
    ID_REFRESH_DIRECTORIES = 32791,
    ID_HELP_FINDER = 57667,
    ID_CONTACT_SUPPORT = 32797,
    ID_VISIT_HOMEPAGE = 32801,
    ID_VISIT_FORUM = 32798,
    ID_CHECK_FOR_UPDATES = 32822,
    ID_APP_ABOUT = 57664,
};

// The main window: folder pane, options pane and preview in two splitters, the menus with their commands
// enabled by the run state, the status bar with its progress bar, the progress dialog, and what follows
// the end of each listing run.
class CMainFrame : public QMainWindow {
public:
    // commandLineRun: a command-line save, which shows no progress dialog and closes the window when done.
    // The mail commands are there only when xdg-email is found on the search path.
    CMainFrame(CAmbrelonDoc& doc, bool commandLineRun);
    ~CMainFrame() override;

    QAction* Action(int id) const;
    // Every command by its id.
    const std::map<int, QAction*>& Actions() const { return m_actions; }
    bool IsRunning() const { return m_bRunning; }
    // Enables and disables the commands by the run state, the output type and the mail system.
    void UpdateCommands();
    bool HasMailSystem() const { return !m_strMailProgram.isEmpty(); }
    // "Check for updates" is enabled only when the program's ini names the server to ask.
    void SetUpdateCheckAvailable(bool available);
    // Busy state on: called when a run starts.
    void SetBusy();
    void ResetProgress();
    // Closes the progress dialog before a listing is printed or mailed.
    void CloseProgressDialog();
    // The text the preview pane shows.
    QString PreviewText() const;
    // Puts the view that serves the output type (and, for HTML, the browser-preview box) in the preview
    // pane, replacing another one.
    void SetOutputView(int outputType, bool browserPreview);
    CAmOutputView* OutputView() const { return m_pView; }
    QProgressBar* ProgressBar() const { return m_pProgress; }
    QProgressDialog* ProgressDialog() const { return m_pProgressDialog; }
    void RestoreSplitters(const QString& text);
    // Places the window by the configuration's "Window" text (show command, minimised and maximised
    // positions, normal rectangle); true when it asks for a maximised window.
    bool RestorePlacement(const QString& text);
    // F6 and Shift+F6: the keyboard focus to the next or previous of the three panes.
    void FocusNextPane(bool forward);
    QString SplittersText() const;
    void UpdateTitle(const QString& documentTitle);
    CAmListingPrinter& ListingPrinter() { return *m_pPrinter; }
    // A command-line save runs outside the document: its Cancel command, and closing the window, call this.
    void SetCancelHandler(std::function<void()> cancel) { m_cancel = std::move(cancel); }

    // The commands.
    void OnRefreshListing();
    void OnCancelListing();
    bool OnSaveListing(const QString& path);
    // Copy listing: the preview's selection, or all of it when nothing is selected.
    void OnCopyListing();
    void OnPrintListing();
    void OnPrintPreview();
    void OnPageSetup();
    void OnSendListing();
    void OnContactSupport();
    void OnRefreshDirectories(bool keepSelection = false);
    void OnHelpFinder();
    // The configuration and HTML-style commands once the file is chosen. A failure is shown in a message
    // box and gives false.
    bool LoadConfiguration(const QString& path);
    bool SaveConfiguration();
    bool SaveConfigurationAs(const QString& path);
    bool LoadHtmlStyle(const QString& path);
    bool SaveHtmlStyle(const QString& path);
    // The quick-configuration and quick-HTML-style submenus and their commands.
    void BuildQuickConfigMenu();
    void BuildQuickStyleMenu();
    void OnQuickConfiguration(int id);
    void OnQuickStyle(int id);
    void OnSaveQuickConfiguration();
    void OnSaveQuickStyle();
    // Writes the quick file of a name typed in the name dialog and rebuilds its submenu; a refused name
    // or a failed write is shown in a message box and gives false.
    bool SaveQuick(bool style, const QString& name);
    QMenu* FileMenu() const { return m_pFileMenu; }
    // The help file: the one a language chose, else the program folder's "Ambrelon.html"; empty when that
    // file does not exist.
    static QString HelpFile();
    static void SetHelpFile(const QString& path);
    // The Language menu and the translation of the window.
    CAmFrameLanguage& Language() const { return *m_pLanguage; }
    // Loads a language (see CAmFrameLanguage::LoadLanguage); the configuration keeps its name, and the
    // tool tips follow. False when its file is missing.
    bool LoadLanguage(const QString& name);

    CAmTreeView* TreeView() const { return m_pTreeView; }
    CAmOptionsPane* OptionsPane() const { return m_pOptions; }
    // The file name the "Save listing" dialog proposes: the selection's default listing name with the
    // output type's extension.
    static QString ProposedListingName(const SelectionMap& selection, int outputType);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnListingDone(int mode, int result, const QString& outputPath);
    void ShowListing(int hint, const QString& path);
    void SetOutputViewFromOptions();
    QAction* AddCommand(QMenu* menu, int id, const QString& text, const QKeySequence& shortcut = {});
    void ConnectCommands();
    // The window's placement and the splitter positions into the configuration.
    void StorePlacement();
    // Removes a command's menu item, and the separator above it when separators stood on both sides.
    static void RemoveMenuItem(QMenu* menu, QAction* action);
    bool LoadSettingsFile(const QString& path);
    QString AskFileName(bool save, uint32_t filterText, const QString& suffix);
    QString QuickUserFolder() const;
    void SendListingMail(const QString& path);

    CAmbrelonDoc& m_doc;
    bool m_bCommandLineRun;
    bool m_bRunning = false;
    bool m_bTreeRefilling = false;
    QString m_strMailProgram;
    std::unique_ptr<CAmListingPrinter> m_pPrinter;
    std::map<int, QAction*> m_actions;
    QSplitter* m_pOuter = nullptr;
    CAmSplitterKeyboardMove* m_pSplitMove = nullptr;
    QSplitter* m_pInner = nullptr;
    CAmTreeView* m_pTreeView = nullptr;
    CAmOutputView* m_pView = nullptr;
    int m_nViewKind = -1;
    CAmOptionsPane* m_pOptions = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QLabel* m_pStateIcon = nullptr;
    QProgressDialog* m_pProgressDialog = nullptr;
    std::function<void()> m_cancel;
    QMenu* m_pFileMenu = nullptr;
    bool m_bUpdateCheckAvailable = false;
    int m_nNextQuickConfigId = 700;
    int m_nNextQuickStyleId = 800;
    std::unique_ptr<CAmFrameLanguage> m_pLanguage;
};
