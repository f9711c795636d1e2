/*
 * Builds the document and the main window for one of two modes: the interactive window
 * (ShowWindow) or a minimised window that only shows a command-line run's progress
 * (ShowRunWindow). Both paths fill m_pDoc from the start-up's configuration, make m_pFrame over
 * it, set the command-line overrides and then load the languages in list order. Only the
 * interactive path creates m_pUpdate, wires the "Check for updates" command to it and may start
 * the automatic check. The run dialogs are made on first request, and the screen's DPI comes from
 * the primary screen.
 */
#include "app/window/AmbrelonApp.h"

#include "app/core/AmbrelonDoc.h"
#include "app/core/CommandLineRun.h"
#include "app/core/ProgramFolders.h"
#include "app/core/UpdateCheck.h"
#include "app/window/ControlToolTips.h"
#include "app/window/FrameLanguage.h"
#include "app/window/MainFrame.h"
#include "app/window/UpdateDialog.h"
#include "app/window/WindowMessageBox.h"
#include "app/window/WindowRunDialogs.h"
#include "listing/StandardPhases.h"
#include "model/Globals.h"
#include "platform/FileNameCodec.h"
#include "shellext/state/ExtensionState.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>

#include <ctime>

CAmbrelonApp::CAmbrelonApp(std::shared_ptr<CAmCmdLineInfo> cmdLine, bool headless)
    : CAmStartUp(std::move(cmdLine), headless) {
    InstallWindowMessageBoxes();
}

CAmbrelonApp::~CAmbrelonApp() = default;

void CAmbrelonApp::OnCheckForUpdates() {
    // m_pUpdate exists only after ShowWindow, so in a run window the command does nothing.
    if (m_pUpdate)
        m_pUpdate->Start(false);
}

int CAmbrelonApp::ScreenDpi() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the result is 0; otherwise the logical vertical DPI is rounded,
    // e.g. 120.5 gives 121.
    return screen ? qRound(screen->logicalDotsPerInchY()) : 0;
}

CAmRunDialogs* CAmbrelonApp::RunDialogs() {
    // Made on the first request and kept until the application object goes.
    if (!m_pRunDialogs)
        m_pRunDialogs = std::make_unique<CAmWindowRunDialogs>();
    return m_pRunDialogs.get();
}

void CAmbrelonApp::ShowRunWindow(const QStringList& languages) {
    // The run's end, not the last window closed, ends the program: with the run's status.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // A run's document gets CAmListingPhases, where the interactive one gets
    // StandardListingPhases; both share the start-up's m_bSuppressOptionChange flag through its
    // address.
    m_pDoc = std::make_unique<CAmbrelonDoc>(&m_bSuppressOptionChange, CAmListingPhases());
    m_pDoc->m_config = m_config;
    m_pFrame = std::make_unique<CMainFrame>(*m_pDoc, true);
    // Set before the languages load below, so the override pairs already apply to the first
    // language.
    m_pFrame->Language().SetOverrides(CommandLine().get());
    CAmCommandLineRun* run = Run();
    // Its Cancel command, and closing it, stop the run.
    m_pFrame->SetCancelHandler([run] { run->Cancel(); });
    m_pFrame->showMinimized();
    // The run reports its progress to the frame, which is shown minimised just before.
    run->SetProgressDisplay(m_pFrame.get());
    // The index decides through IsRequiredLanguage whether a missing language is reported.
    for (qsizetype i = 0; i < languages.size(); ++i)
        m_pFrame->LoadLanguage(languages.at(i), IsRequiredLanguage(i));
}

void CAmbrelonApp::RunStarted() {
    if (m_pFrame)
        m_pFrame->SetBusy();
}

bool CAmbrelonApp::ShowWindow(const QStringList& languages) {
    const CAmGlobals& globals = Globals();
    m_pDoc = std::make_unique<CAmbrelonDoc>(&m_bSuppressOptionChange, StandardListingPhases());
    m_pDoc->m_config = m_config;
    // The temporary folder follows m_bUseLocalTemp; a run's document is given none here.
    m_pDoc->SetTempFolder(ProgramFolders::GetTempFolder(m_bUseLocalTemp));
    m_pFrame = std::make_unique<CMainFrame>(*m_pDoc, false);
    m_pFrame->Language().SetOverrides(CommandLine().get());
    for (qsizetype i = 0; i < languages.size(); ++i)
        m_pFrame->LoadLanguage(languages.at(i), IsRequiredLanguage(i));
    // After the configuration is copied in and the languages are loaded; the options read below
    // come from the document only after this.
    m_pDoc->OnConfigurationLoaded();
    // The configuration's options are the document's now: its tool tips setting applies.
    ApplyControlToolTips(m_pFrame.get(), m_pDoc->m_options.m_bToolTips != 0);
    // Shown after the tool tips are set, so the first display already has them.
    m_pFrame->ShowPlaced();

    // 18: the update check: by the user's command, and automatically at most once a month.
    m_pUpdate = std::make_unique<CAmUpdateCheck>(m_addresses.m_strUpdateCheckAddress,
                                                 m_addresses.m_strDownloadPage, m_pFrame.get());
    ShowUpdateCheckInWindow(*m_pUpdate, m_pFrame.get());
    m_pFrame->SetUpdateCheckAvailable(m_pUpdate->IsAvailable());
    // The frame is the connection's context: the connection ends when the frame is destroyed.
    QObject::connect(m_pFrame->Action(ID_CHECK_FOR_UPDATES), &QAction::triggered, m_pFrame.get(),
                     [this] { OnCheckForUpdates(); });
    // The automatic check keeps the time of the last one in the per-user folder, made for it.
    const bool checks = m_pDoc->m_options.m_bUpdateCheck != 0 && m_pUpdate->IsAvailable();
    // The per-user folder is looked up only when the automatic check is on and available; an empty
    // folder skips the automatic check.
    const QString dataFolder =
        checks ? ProgramFolders::GetAppDataFolder(m_bPortable, globals.m_strProgramFolder) : QString();
    if (!dataFolder.isEmpty())
        m_pUpdate->StartAutomatic(m_pDoc->m_options.m_bUpdateCheck != 0,
                                  static_cast<int64_t>(std::time(nullptr)),
                                  ExtensionState::StateFilePath(EncodeFileName(dataFolder)));
    // Every path through here returns true.
    return true;
}
