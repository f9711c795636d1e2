#include "app/core/CmdLineInfo.h"
#include "app/core/CommandLineRun.h"
#include "app/core/MessageBox.h"
#include "app/core/ProgramModules.h"
#include "app/core/StopSignals.h"
#include "app/core/WrittenReport.h"
#include "app/window/AmbrelonApp.h"
#include "media/MediaInfoHelper.h"
#include "platform/FileNameCodec.h"
#include "platform/TempFiles.h"
#include "shellext/state/HandedFolder.h"

#include <QApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>

namespace {

void BlockStopSignalsFirst(int, char**, char**) {
    CAmStopSignals::BlockUntilHandled();
    // A write past a file-size limit (ulimit -f) fails with EFBIG and is reported as a full disk is.
    signal(SIGXFSZ, SIG_IGN);
}

// Runs before the initialisers of the libraries and of the program: a stop signal that comes while the
// program starts waits for the handler (or for the default action once it is known that no run needs one).
[[gnu::used,
  gnu::section(".preinit_array")]] void (*const g_blockStopSignals)(int, char**,
                                                                    char**) = BlockStopSignalsFirst;

// The folder the file manager's extension hands over, locked: the program holds it while it runs and
// hands it on to no program it starts (a viewer opened after the listing would hold the lock on).
void KeepHandedFolderToItself() {
    const int flags = fcntl(kHandedFolderDescriptor, F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0)
        fcntl(kHandedFolderDescriptor, F_SETFD, flags | FD_CLOEXEC);
}

} // namespace

int main(int argc, char** argv) {
    KeepHandedFolderToItself();
    WrittenReport::TakeFromEnvironment();
    // The MediaInfoLib helper: started by the program itself with its private switch, never with Qt.
    if (argc == 3 && std::strcmp(argv[1], kMediaInfoHelperSwitch) == 0) {
        CAmStopSignals::ReleaseSignals();
        return ProgramModules::RunMediaInfoHelper(std::atoi(argv[2]));
    }
    // The command line is parsed before Qt starts, so that Qt takes none of its values for its own options.
    auto cmdLine = std::make_shared<CAmCmdLineInfo>();
    // Arguments name files: they are decoded as file names are, so that every name can be given.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << DecodeFileName(argv[i]);
    cmdLine->Parse(args);
    // A command-line run can be stopped from its first moment on; anything else meets the signals as a
    // program without handlers does, before it starts a thread or a process that would inherit the mask.
    const bool commandLineRun = cmdLine->m_bList || cmdLine->m_bMail;
    if (!commandLineRun || cmdLine->m_bVersion || cmdLine->m_bHelp || !cmdLine->m_errors.isEmpty())
        CAmStopSignals::ReleaseSignals();
    if (cmdLine->m_bVersion) {
        std::printf("Ambrelon %s\n", AM_VERSION);
        return 0;
    }
    if (cmdLine->m_bHelp) {
        std::fputs(CAmCmdLineInfo::HelpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!cmdLine->m_errors.isEmpty()) {
        for (const QString& error : cmdLine->m_errors)
            std::fprintf(stderr, "ambrelon: %s\n", error.toLocal8Bit().constData());
        std::fputs("Try 'ambrelon --help' for the switches.\n", stderr);
        return EXIT_USAGE;
    }
    // Temporary folders of earlier runs that were killed before they could remove them.
    RemoveAbandonedTempFolders();

    if (commandLineRun)
        CAmStopSignals::InstallHandlers();

    // Without a display a command-line run uses the offscreen platform and shows no window. An empty
    // variable names nothing.
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value ? value : nullptr;
    };
    const bool hasDisplay = variable("DISPLAY") || variable("WAYLAND_DISPLAY");
    const char* platform = variable("QT_QPA_PLATFORM");
    const bool headless = !hasDisplay || (platform && std::strcmp(platform, "offscreen") == 0);
    if (headless && !platform)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    SetMessagesToStandardError(headless);

    // Without a display no window is ever shown: the core application starts much faster than the
    // widget one.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (headless) {
        app = std::make_unique<QCoreApplication>(qtArgc, qtArgv);
    } else {
        // The web preview shares the window's graphics contexts.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        app = std::make_unique<QApplication>(qtArgc, qtArgv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("ambrelon"));

    CAmbrelonApp theApp(cmdLine, headless);
    if (!theApp.InitInstance(QCoreApplication::applicationDirPath()))
        return theApp.ExitCode();
    return QCoreApplication::exec();
}
