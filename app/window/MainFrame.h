#pragma once

#include "app/window/CommandIds.h"
#include "engine/state/SelectionMap.h"

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class CAmFrameLanguage;
class CAmFrameMenus;
class CAmFramePanes;
class CAmRunProgress;
class CAmbrelonDoc;
class CAmListingPrinter;
class CAmOutputView;
class CAmOptionsPane;
class CAmTreeView;
class QAction;
class QMenu;
class QProgressBar;
class QProgressDialog;
class QTimer;

// The main window: its menus (CAmFrameMenus) with their commands (MainFrameCommands.cpp) enabled by the
// run state, its panes (CAmFramePanes), the run's progress (CAmRunProgress), and what follows the end of
// each listing run.
class CMainFrame : public QMainWindow {
public:
    // commandLineRun: a command-line save, which shows no progress dialog and closes the window when done.
    // The mail commands are there only when xdg-email is found on the search path.
    CMainFrame(CAmbrelonDoc& doc, bool commandLineRun);
    ~CMainFrame() override;

    QAction* Action(int id) const;
    // Every command by its id.
    const std::map<int, QAction*>& Actions() const;
    bool IsRunning() const { return m_bRunning; }
    // True while a run that was given up (it did not stop in time) still goes on: it reads the texts and
    // columns, so no language may replace them until it has ended.
    bool GivenUpRunAlive() const;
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
    QProgressBar* ProgressBar() const;
    QProgressDialog* ProgressDialog() const;
    void RestoreSplitters(const QString& text);
    // Places the window by the configuration's "Window" text (show command, minimised and maximised
    // positions, normal rectangle); true when it asks for a maximised window.
    bool RestorePlacement(const QString& text);
    // Shows the window at the configuration's placement (else at the first start's size), then places the
    // splitters as the configuration has them.
    void ShowPlaced();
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
    // Save listing into path (CAmbrelonDoc::StartSave): a stopped or failed run leaves an earlier file of
    // that name as it was. False when nothing started.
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
    // Opens a web page of the program ini in the browser; nothing when it has none.
    void OpenAddress(const QString& address);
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
    QMenu* FileMenu() const;
    // The help file: the one a language chose, else the program folder's "Ambrelon.html"; empty when that
    // file does not exist.
    static QString HelpFile();
    static void SetHelpFile(const QString& path);
    // The Language menu and the translation of the window.
    CAmFrameLanguage& Language() const { return *m_pLanguage; }
    // Loads a language (see CAmFrameLanguage::LoadLanguage); the configuration keeps its name, and the
    // tool tips follow. False when its file is missing or cannot be read.
    bool LoadLanguage(const QString& name, bool required = false);

    CAmTreeView* TreeView() const;
    CAmOptionsPane* OptionsPane() const;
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
    void PlaceWindow();
    // F6 and Shift+F6 between the panes; Escape cancels a run.
    void AddPaneShortcuts();
    // A change the user made in the options pane.
    void OnOptionChanged(int id);
    void ConnectCommands();
    // The window's placement and the splitter positions into the configuration.
    void StorePlacement();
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
    std::unique_ptr<CAmFrameMenus> m_pMenus;
    std::unique_ptr<CAmFramePanes> m_pPanes;
    std::unique_ptr<CAmRunProgress> m_pRunProgress;
    CAmOutputView* m_pView = nullptr;
    int m_nViewKind = -1;
    QAction* m_pEscapeCancel = nullptr;
    std::function<void()> m_cancel;
    bool m_bUpdateCheckAvailable = false;
    int m_nNextQuickConfigId = 700;
    int m_nNextQuickStyleId = 800;
    std::unique_ptr<CAmFrameLanguage> m_pLanguage;
    QTimer* m_pGivenUpWatch = nullptr; // updates the commands when the last given-up run has ended
};
