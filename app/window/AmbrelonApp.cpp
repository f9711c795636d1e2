#include "app/window/AmbrelonApp.h"
#include "listing/StandardPhases.h"

#include "app/core/AmbrelonDoc.h"
#include "app/core/CmdLineInfo.h"
#include "app/core/CommandLineRun.h"
#include "app/core/Language.h"
#include "app/core/MessageBox.h"
#include "app/core/ProgramFolders.h"
#include "app/core/SettingsStore.h"
#include "app/core/StopSignals.h"
#include "app/core/UpdateCheck.h"
#include "app/window/ControlToolTips.h"
#include "app/window/FrameLanguage.h"
#include "app/window/MainFrame.h"
#include "app/window/UpdateDialog.h"
#include "app/window/WindowMessageBox.h"
#include "app/window/WindowRunDialogs.h"
#include "model/Globals.h"
#include "platform/FileNameCodec.h"
#include "shellext/state/ExtensionState.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <clocale>
#include <ctime>

CAmbrelonApp::CAmbrelonApp(std::shared_ptr<CAmCmdLineInfo> cmdLine, bool headless)
    : m_pCmdLine(std::move(cmdLine)), m_bHeadless(headless) {
    InstallWindowMessageBoxes();
}

CAmbrelonApp::~CAmbrelonApp() = default;

void CAmbrelonApp::ReadProgramIni(const QString& iniPath) {
    CAmSettingsStore ini; // read before the command line applies: no override pairs
    ini.LoadKeyValueFile(iniPath);
    qint64 portable = 0;
    ini.GetIntSetting(QStringLiteral("Portable"), portable, 0);
    qint64 localTemp = 0;
    ini.GetIntSetting(QStringLiteral("UseLocalTemp"), localTemp, portable);
    m_bPortable = portable == 1;
    m_bUseLocalTemp = localTemp == 1;
    m_strUpdateCheckAddress = ini.GetStringSetting(QStringLiteral("UpdateCheckAddress"));
    m_strDownloadPage = ini.GetStringSetting(QStringLiteral("DownloadPage"));
}

void CAmbrelonApp::OnCheckForUpdates() {
    if (m_pUpdate)
        m_pUpdate->Start(false);
}

void CAmbrelonApp::ShowCommandLineWindow() {
    // The run's end, not the last window closed, ends the program: with the run's status.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    m_pDoc = std::make_unique<CAmbrelonDoc>(&m_bSuppressOptionChange, CAmListingPhases());
    m_pDoc->m_config = m_config;
    m_pFrame = std::make_unique<CMainFrame>(*m_pDoc, true);
    m_pFrame->Language().SetOverrides(m_pCmdLine.get());
    CAmCommandLineRun* run = m_pRun.get();
    // Its Cancel command, and closing it, stop the run.
    m_pFrame->SetCancelHandler([run] { run->Cancel(); });
    m_pFrame->showMinimized();
    m_pRun->SetProgressDisplay(m_pFrame.get());
}

bool CAmbrelonApp::InitInstance(const QString& executableFolder) {
    CAmGlobals& globals = Globals();
    // 1-2: the program folder and the program's own ini.
    globals.m_strProgramFolder = ProgramFolders::FindProgramFolder(executableFolder);
    ReadProgramIni(ProgramFolders::ProgramIniPath(globals.m_strProgramFolder));

    // 5: the user's character classification; numbers are always written with a dot.
    std::setlocale(LC_ALL, "C");
    std::setlocale(LC_CTYPE, "");

    // 6: text table, column catalog and codec names.
    globals.InitTextTableAndColumns();
    globals.LoadFourCCNames();
    globals.LoadTwoCCNames();

    // 10-11: the command line, and the screen's dots per inch.
    if (!m_bHeadless) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            globals.m_nScreenDpi = qRound(screen->logicalDotsPerInchY());
    }

    // 16: the configuration named by -o, else the per-user default configuration.
    m_config = CAmConfiguration();
    m_config.m_strLanguage.clear(); // set only by a configuration that names a language
    m_config.m_bPortable = m_bPortable;
    m_config.m_bUseLocalTemp = m_bUseLocalTemp;
    m_config.m_strProgramFolder = globals.m_strProgramFolder;
    m_config.m_state.SetPortable(m_bPortable);
    const QString configPath =
        m_pCmdLine->m_bConfig
            ? m_pCmdLine->m_strConfig
            : ProgramFolders::GetDefaultSettingsFile(m_bPortable, globals.m_strProgramFolder);
    QString configError;
    if (!m_config.LoadSettings(configPath, m_pCmdLine.get(), &configError) && m_pCmdLine->m_bConfig) {
        // A configuration the user named is not silently replaced by the defaults.
        AmMessageBox(QStringLiteral("Cannot read the configuration \"%1\": %2")
                         .arg(m_pCmdLine->m_strConfig, configError),
                     MessageIcon::Error);
        m_nExitCode = EXIT_FAILED;
        return false;
    }

    // 16-17: the configuration's language, then the one named by -j. A language whose file the program
    // folder lacks changes nothing; the configuration keeps the name of the language in use.
    const QString languages[] = {m_config.m_strLanguage,
                                 m_pCmdLine->m_bLanguage ? m_pCmdLine->m_strLanguage : QString()};
    m_config.m_strLanguage = CAmConfiguration().m_strLanguage;

    // 18: a command-line save or mail; a command-line run never writes the configuration back.
    if (m_pCmdLine->m_bList || m_pCmdLine->m_bMail) {
        if (!m_bHeadless)
            m_pRunDialogs = std::make_unique<CAmWindowRunDialogs>();
        m_pRun = std::make_unique<CAmCommandLineRun>(*m_pCmdLine, m_config, m_pRunDialogs.get(),
                                                     ProgramFolders::GetTempFolder(m_bUseLocalTemp));
        CAmCommandLineRun* run = m_pRun.get();
        // A stop signal also answers a message box that waits for someone to press OK.
        m_pSignals = std::make_unique<CAmStopSignals>([run](int) {
            CloseMessageBoxes();
            run->Cancel();
        });
        // The listing's column names and texts in the language.
        CAmLanguage language;
        language.SetOverrides(m_pCmdLine.get());
        for (const QString& name : languages) {
            if (language.LoadWithoutWindow(globals.m_strProgramFolder, name))
                m_config.m_strLanguage = name;
        }
        if (!m_bHeadless) {
            ShowCommandLineWindow();
            for (const QString& name : languages)
                m_pFrame->LoadLanguage(name);
        }
        if (!m_pRun->Start()) {
            m_nExitCode = m_pRun->ExitCode();
            return false;
        }
        if (m_pFrame)
            m_pFrame->SetBusy();
        m_bSuppressOptionChange = false;
        return true;
    }
    // The interactive start needs a display.
    if (m_bHeadless) {
        AmMessageBox(QStringLiteral("There is no display to show the window on. Write a listing with "
                                    "-l SELECTION_OR_FOLDER OUTPUT."),
                     MessageIcon::Error);
        m_nExitCode = EXIT_NEEDS_DIALOG;
        return false;
    }
    m_pDoc = std::make_unique<CAmbrelonDoc>(&m_bSuppressOptionChange, StandardListingPhases());
    m_pDoc->m_config = m_config;
    m_pDoc->SetTempFolder(ProgramFolders::GetTempFolder(m_bUseLocalTemp));
    m_pFrame = std::make_unique<CMainFrame>(*m_pDoc, false);
    m_pFrame->Language().SetOverrides(m_pCmdLine.get());
    for (const QString& name : languages)
        m_pFrame->LoadLanguage(name);
    m_pDoc->OnConfigurationLoaded();
    // The configuration's options are the document's now: its tool tips setting applies.
    ApplyControlToolTips(m_pFrame.get(), m_pDoc->m_options.m_bToolTips != 0);
    if (m_pFrame->RestorePlacement(m_config.m_strWindow))
        m_pFrame->showMaximized();
    else
        m_pFrame->show();
    // The splitters are placed once the window has its size.
    if (!m_config.m_strSplitters.isEmpty())
        m_pFrame->RestoreSplitters(m_config.m_strSplitters);

    // 18: the update check: by the user's command, and automatically at most once a month.
    m_pUpdate = std::make_unique<CAmUpdateCheck>(m_strUpdateCheckAddress, m_strDownloadPage, m_pFrame.get());
    ShowUpdateCheckInWindow(*m_pUpdate, m_pFrame.get());
    m_pFrame->SetUpdateCheckAvailable(m_pUpdate->IsAvailable());
    QObject::connect(m_pFrame->Action(ID_CHECK_FOR_UPDATES), &QAction::triggered, m_pFrame.get(),
                     [this] { OnCheckForUpdates(); });
    const QString dataFolder = ProgramFolders::GetAppDataFolder(m_bPortable, globals.m_strProgramFolder);
    if (!dataFolder.isEmpty())
        m_pUpdate->StartAutomatic(m_pDoc->m_options.m_bUpdateCheck != 0,
                                  static_cast<int64_t>(std::time(nullptr)),
                                  ExtensionState::StateFilePath(EncodeFileName(dataFolder)));
    m_bSuppressOptionChange = false;
    return true;
}
