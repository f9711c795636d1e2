#include "app/core/StartUp.h"

#include "app/core/CmdLineInfo.h"
#include "app/core/CommandLineRun.h"
#include "app/core/Language.h"
#include "app/core/MessageBox.h"
#include "app/core/ProgramFolders.h"
#include "app/core/SettingsStore.h"
#include "app/core/StopSignals.h"
#include "model/Globals.h"
#include "platform/FileNameCodec.h"

#include <QCoreApplication>

#include <clocale>
#include <sys/stat.h>

namespace {

// True when something is at the path: a default file that is missing is no error, one that is there but
// cannot be read is.
bool IsPresent(const QString& path) {
    struct stat st {};
    return stat(EncodeFileName(path).c_str(), &st) == 0;
}

} // namespace

CAmStartUp::CAmStartUp(std::shared_ptr<CAmCmdLineInfo> cmdLine, bool headless)
    : m_pCmdLine(std::move(cmdLine)), m_bHeadless(headless) {}

CAmStartUp::~CAmStartUp() = default;

bool CAmStartUp::ReadProgramIni(const QString& iniPath, QString* errorText) {
    CAmSettingsStore ini; // read before the command line applies: no override pairs
    QString error;
    const bool read = ini.LoadKeyValueFile(iniPath, &error) || !IsPresent(iniPath);
    if (!read && errorText)
        *errorText = error;
    qint64 portable = 0;
    ini.GetIntSetting(QStringLiteral("Portable"), portable, 0);
    qint64 localTemp = 0;
    ini.GetIntSetting(QStringLiteral("UseLocalTemp"), localTemp, portable);
    m_bPortable = portable == 1;
    m_bUseLocalTemp = localTemp == 1;
    m_addresses.Read(ini);
    return read;
}

bool CAmStartUp::ReportUnreadableConfiguration(const QString& path, const QString& why, bool fatal) {
    // Only the language -j names is known: the configuration that would name one is what cannot be read.
    if (m_pCmdLine->m_bLanguage)
        LoadLanguageForMessage({m_pCmdLine->m_strLanguage});
    AmMessageBox(Globals().Text(IDS_CONFIGURATION_UNREADABLE).arg(path, why), MessageIcon::Error);
    if (fatal)
        m_nExitCode = EXIT_FAILED;
    return !fatal;
}

void CAmStartUp::LoadLanguageForMessage(const QStringList& languages) {
    CAmLanguage language;
    language.SetOverrides(m_pCmdLine.get());
    for (const QString& name : languages)
        language.LoadWithoutWindow(Globals().m_strProgramFolder, name);
}

bool CAmStartUp::InitInstance(const QString& executableFolder) {
    CAmGlobals& globals = Globals();
    // 6, first of all: the text table (every message of the start comes from it) and the column catalog.
    globals.InitTextTableAndColumns();

    // 1-2: the program folder and the program's own ini. A configuration file that is there but cannot be
    // read ends a command-line run; the window starts without it.
    const bool commandLineRun = m_pCmdLine->m_bList || m_pCmdLine->m_bMail;
    globals.m_strProgramFolder = ProgramFolders::FindProgramFolder(executableFolder);
    const QString iniPath = ProgramFolders::ProgramIniPath(globals.m_strProgramFolder);
    QString iniError;
    if (!ReadProgramIni(iniPath, &iniError) &&
        !ReportUnreadableConfiguration(iniPath, iniError, commandLineRun))
        return false;

    // 5: the user's character classification; numbers are always written with a dot.
    std::setlocale(LC_ALL, "C");
    std::setlocale(LC_CTYPE, "");

    // 6: the codec names of the program folder.
    globals.LoadFourCCNames();
    globals.LoadTwoCCNames();

    // 11: the screen's dots per inch.
    if (!m_bHeadless) {
        if (const int dpi = ScreenDpi(); dpi > 0)
            globals.m_nScreenDpi = dpi;
    }

    // 16: the configuration named by -o, else the per-user default configuration.
    m_config = CAmConfiguration();
    m_config.m_strLanguage.clear(); // set only by a configuration that names a language
    m_config.m_bPortable = m_bPortable;
    m_config.m_bUseLocalTemp = m_bUseLocalTemp;
    m_config.m_strProgramFolder = globals.m_strProgramFolder;
    m_config.m_addresses = m_addresses;
    m_config.m_state.SetPortable(m_bPortable);
    const QString configPath =
        m_pCmdLine->m_bConfig
            ? m_pCmdLine->m_strConfig
            : ProgramFolders::GetDefaultSettingsFile(m_bPortable, globals.m_strProgramFolder);
    QString configError;
    // A configuration the user named is not silently replaced by the defaults.
    if (!m_config.LoadSettings(configPath, m_pCmdLine.get(), &configError) &&
        (m_pCmdLine->m_bConfig || IsPresent(configPath)) &&
        !ReportUnreadableConfiguration(configPath, configError, m_pCmdLine->m_bConfig || commandLineRun))
        return false;

    // 16-17: the configuration's language, then the one named by -j. A language of the configuration whose
    // file the program folder lacks changes nothing; the configuration keeps the name of the language in
    // use. The one -j names must load.
    const QStringList languages = {m_config.m_strLanguage,
                                   m_pCmdLine->m_bLanguage ? m_pCmdLine->m_strLanguage : QString()};
    m_config.m_strLanguage = CAmConfiguration().m_strLanguage;

    // 18: a command-line save or mail; a command-line run never writes the configuration back.
    if (commandLineRun) {
        m_pRun =
            std::make_unique<CAmCommandLineRun>(*m_pCmdLine, m_config, m_bHeadless ? nullptr : RunDialogs(),
                                                ProgramFolders::GetTempFolder(m_bUseLocalTemp));
        CAmCommandLineRun* run = m_pRun.get();
        // A stop signal also answers a message box that waits for someone to press OK.
        m_pSignals = std::make_unique<CAmStopSignals>([run](int) {
            CloseMessageBoxes();
            run->Cancel();
        });
        // The listing's column names and texts in the language; a language file that is there but cannot
        // be read ends the run.
        CAmLanguage language;
        language.SetOverrides(m_pCmdLine.get());
        for (qsizetype i = 0; i < languages.size(); ++i) {
            const QString& name = languages.at(i);
            QString languageError;
            if (language.LoadWithoutWindow(globals.m_strProgramFolder, name, &languageError,
                                           IsRequiredLanguage(i))) {
                m_config.m_strLanguage = name;
            } else if (!languageError.isEmpty()) {
                AmMessageBox(languageError, MessageIcon::Error);
                m_nExitCode = EXIT_FAILED;
                return false;
            }
        }
        if (!m_bHeadless)
            ShowRunWindow(languages);
        if (!m_pRun->Start()) {
            m_nExitCode = m_pRun->ExitCode();
            return false;
        }
        RunStarted();
        m_bSuppressOptionChange = false;
        return true;
    }
    // The interactive start needs a display.
    if (m_bHeadless) {
        LoadLanguageForMessage(languages);
        AmMessageBox(Globals().Text(IDS_NO_DISPLAY), MessageIcon::Error);
        m_nExitCode = EXIT_NEEDS_DIALOG;
        return false;
    }
    if (!ShowWindow(languages))
        return false;
    // A stop signal ends the window like a stopped run: its temporary listing and folder are removed on
    // the way out.
    m_pSignals = std::make_unique<CAmStopSignals>([](int) {
        CloseMessageBoxes();
        QCoreApplication::exit(EXIT_STOPPED);
    });
    m_bSuppressOptionChange = false;
    return true;
}
