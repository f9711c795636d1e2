#pragma once

#include "app/core/StartUp.h"

#include <memory>

class CAmbrelonDoc;
class CAmUpdateCheck;
class CAmWindowRunDialogs;
class CMainFrame;

// The application object with a display: the start-up with the main window, its dialogs and the screen.
class CAmbrelonApp : public CAmStartUp {
public:
    // cmdLine is the command line parsed before Qt started; headless: no display, no window.
    CAmbrelonApp(std::shared_ptr<CAmCmdLineInfo> cmdLine, bool headless);
    ~CAmbrelonApp() override;

    // The user's "Check for updates".
    void OnCheckForUpdates();
    CAmUpdateCheck* UpdateCheck() const { return m_pUpdate.get(); }

    // The main window: with a display, the interactive one or the minimised progress display of a
    // command-line save; null otherwise.
    CMainFrame* MainFrame() const { return m_pFrame.get(); }

protected:
    int ScreenDpi() const override;
    CAmRunDialogs* RunDialogs() override;
    // A command-line save with a display: the main window, minimised, shows the run's progress.
    void ShowRunWindow(const QStringList& languages) override;
    void RunStarted() override;
    bool ShowWindow(const QStringList& languages) override;

private:
    std::unique_ptr<CAmWindowRunDialogs> m_pRunDialogs;
    std::unique_ptr<CAmbrelonDoc> m_pDoc;
    std::unique_ptr<CMainFrame> m_pFrame;
    // Destroyed first: a check still running when the window closes is aborted.
    std::unique_ptr<CAmUpdateCheck> m_pUpdate;
};
