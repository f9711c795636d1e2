#pragma once

#include "app/core/Configuration.h"
#include "app/core/ProgramAddresses.h"

#include <QString>
#include <QStringList>

#include <memory>

class CAmCmdLineInfo;
class CAmCommandLineRun;
class CAmRunDialogs;
class CAmStopSignals;

// Brings the program up in its fixed order, then runs a command-line save or hands over to the window.
// What needs a display (the window, its dialogs, the screen) is the window's part: the functions a window
// overrides; without one the program runs without a display.
class CAmStartUp {
public:
    // cmdLine is the command line parsed before Qt started; headless: no display, no window.
    CAmStartUp(std::shared_ptr<CAmCmdLineInfo> cmdLine, bool headless);
    virtual ~CAmStartUp();

    // Start-up. False when the program ends at once with ExitCode(); true when the event loop runs (and
    // ends with the status the run gives QCoreApplication::exit).
    bool InitInstance(const QString& executableFolder);
    int ExitCode() const { return m_nExitCode; }

    // Reads "Portable", "UseLocalTemp" and the addresses from the program's ini (a missing file gives
    // both flags off and no address). False, with errorText set, when the file is there but cannot be
    // read (it then counts as missing).
    bool ReadProgramIni(const QString& iniPath, QString* errorText = nullptr);

    bool m_bPortable = false;
    bool m_bUseLocalTemp = false;
    bool m_bSuppressOptionChange = true;
    CAmProgramAddresses m_addresses;

    // The configuration the document holds.
    CAmConfiguration m_config;

protected:
    const std::shared_ptr<CAmCmdLineInfo>& CommandLine() const { return m_pCmdLine; }
    CAmCommandLineRun* Run() const { return m_pRun.get(); }

    // The window's part. The screen's dots per inch; 0 without a screen.
    virtual int ScreenDpi() const { return 0; }
    // The save dialog and opener of a command-line run; null without a display.
    virtual CAmRunDialogs* RunDialogs() { return nullptr; }
    // A command-line run with a display: the window that shows its progress, in the first of the languages
    // that loads.
    virtual void ShowRunWindow(const QStringList&) {}
    // The command-line run started.
    virtual void RunStarted() {}
    // Whether the i-th of the languages handed to ShowRunWindow and ShowWindow must load (the one -j names)
    // rather than be left out quietly when its file is missing.
    static bool IsRequiredLanguage(qsizetype i) { return i == 1; }
    // The interactive start: the window shown in the configuration's language. False when it cannot be.
    virtual bool ShowWindow(const QStringList&) { return false; }

private:
    // A configuration file that could not be read, said in a message. When fatal the program ends with
    // status 3 (false); else it goes on with the defaults (true).
    bool ReportUnreadableConfiguration(const QString& path, const QString& why, bool fatal);
    // The text table in the last of the languages that loads, before a message that ends the start; a
    // language that does not load is left out quietly (the start ends for another reason).
    void LoadLanguageForMessage(const QStringList& languages);

    std::shared_ptr<CAmCmdLineInfo> m_pCmdLine;
    bool m_bHeadless;
    int m_nExitCode = 0;
    std::unique_ptr<CAmCommandLineRun> m_pRun;
    std::unique_ptr<CAmStopSignals> m_pSignals;
};
