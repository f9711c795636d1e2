#pragma once

#include "app/core/Configuration.h"

#include <QString>

#include <cstdint>
#include <memory>

class CAmCmdLineInfo;
class CAmCommandLineRun;
class CAmRunDialogs;
class CAmbrelonDoc;
class CMainFrame;
class CAmStopSignals;
class CAmUpdateCheck;

// The application object: brings the program up in its fixed order, then runs a command-line save or
// (with a display) the window.
class CAmbrelonApp {
public:
    // cmdLine is the command line parsed before Qt started; headless: no display, no window.
    CAmbrelonApp(std::shared_ptr<CAmCmdLineInfo> cmdLine, bool headless);
    ~CAmbrelonApp();

    // Start-up. False when the program ends at once with ExitCode(); true when the event loop runs (and
    // ends with the status the run gives QCoreApplication::exit).
    bool InitInstance(const QString& executableFolder);
    int ExitCode() const { return m_nExitCode; }

    // Reads "Portable", "UseLocalTemp", and the update check's "UpdateCheckAddress" and "DownloadPage"
    // from the program's ini (a missing file gives both flags off and no update check).
    void ReadProgramIni(const QString& iniPath);
    // The user's "Check for updates".
    void OnCheckForUpdates();
    CAmUpdateCheck* UpdateCheck() const { return m_pUpdate.get(); }

    bool m_bPortable = false;
    bool m_bUseLocalTemp = false;
    bool m_bSuppressOptionChange = true;
    QString m_strUpdateCheckAddress;
    QString m_strDownloadPage;
    bool m_bShuttingDown = false;

    // The configuration the document holds.
    CAmConfiguration m_config;

    // The main window: with a display, the interactive one or the minimised progress display of a
    // command-line save; null otherwise.
    CMainFrame* MainFrame() const { return m_pFrame.get(); }

private:
    // A command-line save with a display: the main window, minimised, shows the run's progress.
    void ShowCommandLineWindow();

    std::shared_ptr<CAmCmdLineInfo> m_pCmdLine;
    bool m_bHeadless;
    int m_nExitCode = 0;
    std::unique_ptr<CAmRunDialogs> m_pRunDialogs;
    std::unique_ptr<CAmCommandLineRun> m_pRun;
    std::unique_ptr<CAmStopSignals> m_pSignals;
    std::unique_ptr<CAmbrelonDoc> m_pDoc;
    std::unique_ptr<CMainFrame> m_pFrame;
    // Destroyed first: a check still running when the window closes is aborted.
    std::unique_ptr<CAmUpdateCheck> m_pUpdate;
};
