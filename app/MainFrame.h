#pragma once

#include "engine/SelectionMap.h"

#include <QMainWindow>
#include <QString>

#include <map>

class CAmbrelonDoc;
class CAmTreeView;
class QAction;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QProgressDialog;
class QSplitter;
class QStackedWidget;
class QTextBrowser;

// Command ids of the main window's menus.
enum CommandId : int {
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT = 57607,
    ID_FILE_SEND_MAIL = 57612,
    ID_LOAD_CONFIGURATION = 32803,
    ID_SAVE_CONFIGURATION = 32804,
    ID_SAVE_CONFIGURATION_AS = 32828,
    ID_LOAD_SELECTION = 32805,
    ID_SAVE_SELECTION = 32806,
    ID_CANCEL_LISTING = 32799,
    ID_APP_EXIT = 57665,
    ID_COPY_LISTING = 32809,
    ID_REFRESH_LISTING = 32793,
    ID_REFRESH_DIRECTORIES = 32791,
    ID_APP_ABOUT = 57664,
};

// The main window: folder pane, options pane and preview in two splitters, the menus with their commands
// enabled by the run state, the status bar with its progress bar, the progress dialog, and what follows
// the end of each listing run.
class CMainFrame : public QMainWindow {
public:
    // commandLineRun: a command-line save, which shows no progress dialog and closes the window when done.
    CMainFrame(CAmbrelonDoc& doc, bool commandLineRun);
    ~CMainFrame() override;

    QAction* Action(int id) const;
    bool IsRunning() const { return m_bRunning; }
    // Enables and disables the commands by the run state and the output type.
    void UpdateCommands();
    // Busy state on: called when a run starts.
    void SetBusy();
    void ResetProgress();
    // The view that shows the listing: plain text for text, CSV and the database log, a browser for HTML.
    QString PreviewText() const;
    QProgressBar* ProgressBar() const { return m_pProgress; }
    QProgressDialog* ProgressDialog() const { return m_pProgressDialog; }
    void RestoreSplitters(const QString& text);
    QString SplittersText() const;
    void UpdateTitle(const QString& documentTitle);

    // The commands.
    void OnRefreshListing();
    void OnCancelListing();
    bool OnSaveListing(const QString& path);

    CAmTreeView* TreeView() const { return m_pTreeView; }
    // The file name the "Save listing" dialog proposes: the selection's default listing name with the
    // output type's extension.
    static QString ProposedListingName(const SelectionMap& selection, int outputType);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnListingDone(int mode, int result, const QString& outputPath);
    void ShowListing(const QString& path);
    QAction* AddCommand(class QMenu* menu, int id, const QString& text, const QKeySequence& shortcut = {});

    CAmbrelonDoc& m_doc;
    bool m_bCommandLineRun;
    bool m_bRunning = false;
    std::map<int, QAction*> m_actions;
    QSplitter* m_pOuter = nullptr;
    QSplitter* m_pInner = nullptr;
    CAmTreeView* m_pTreeView = nullptr;
    QStackedWidget* m_pPreview = nullptr;
    QPlainTextEdit* m_pTextView = nullptr;
    QTextBrowser* m_pHtmlView = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QLabel* m_pStateIcon = nullptr;
    QProgressDialog* m_pProgressDialog = nullptr;
};
