/*
 * Opens files and addresses through xdg-open as a child process. StartDesktopOpener reports the
 * outcome once through a callback, with an empty string for success. The two Open functions turn a
 * failure into an error message box. WaitForDesktopOpener runs a local event loop for up to five
 * seconds so that a caller about to end still hears of a failure.
 */
#include "app/window/DesktopOpen.h"

#include "app/core/MessageBox.h"
#include "model/Globals.h"

#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <memory>

namespace {

// How long the waits give the opener to answer.
constexpr int kOpenerWaitMs = 5000;

// An empty failure means success or no answer yet; then nothing is shown. The text id takes the
// path as %1 and the reason as %2.
void ReportFailure(const QString& path, const QString& failure, uint32_t text = IDS_FILE_OPEN_FAILED) {
    if (!failure.isEmpty())
        AmMessageBox(Globals().Text(text).arg(path, failure), MessageIcon::Error);
}

} // namespace

void StartDesktopOpener(const QString& address, QObject* context, std::function<void(const QString&)> done) {
    // No parent: a browser that outlives the window keeps its opener, which a parent would kill.
    auto* process = new QProcess;
    process->setProgram(QStringLiteral("xdg-open"));
    process->setArguments({address});
    process->setStandardInputFile(QProcess::nullDevice());
    // The browser's output, which may go on for hours, is not collected here.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // guard becomes null when context is destroyed, and done is then skipped.
    const QPointer<QObject> guard(context);
    // Shared, so the one callback is reached from both connected handlers through the copies of
    // finish.
    auto report = std::make_shared<std::function<void(const QString&)>>(std::move(done));
    const auto finish = [guard, report, process](const QString& failure) {
        // Disconnecting first keeps a second signal from calling finish again, so done runs at
        // most once; deleteLater frees the process outside its own signal handler.
        process->disconnect();
        process->deleteLater();
        if (guard && *report)
            (*report)(failure);
    };
    QObject::connect(process, &QProcess::finished, process,
                     [finish, process](int exitCode, QProcess::ExitStatus status) {
                         // A crash reports Qt's error string; a non-zero exit reports the status
                         // through IDS_OPENER_STATUS, e.g. status 4 inserted as %1.
                         if (status != QProcess::NormalExit)
                             finish(process->errorString());
                         else if (exitCode != 0)
                             finish(Globals().Text(IDS_OPENER_STATUS).arg(exitCode));
                         else
                             finish(QString());
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [finish, process](QProcess::ProcessError e) {
        // Only a failed start is answered here; a process that started and crashed answers through
        // finished.
        if (e == QProcess::FailedToStart)
            finish(Globals().Text(IDS_OPENER_NOT_STARTED).arg(process->errorString()));
    });
    process->start();
}

void OpenWithDesktop(const QString& path, QObject* context) {
    StartDesktopOpener(path, context, [path](const QString& failure) { ReportFailure(path, failure); });
}

void OpenAddressWithDesktop(const QString& address, QObject* context) {
    StartDesktopOpener(address, context, [address](const QString& failure) {
        ReportFailure(address, failure, IDS_ADDRESS_OPEN_FAILED);
    });
}

QString WaitForDesktopOpener(const QString& address) {
    QEventLoop wait;
    bool answered = false;
    QString failure;
    // The opener may answer from within StartDesktopOpener (a program that cannot be started).
    StartDesktopOpener(address, &wait, [&](const QString& reason) {
        answered = true;
        failure = reason;
        wait.quit();
    });
    if (!answered) {
        // If the opener is still running after 5000 ms, the loop ends with failure still empty.
        QTimer::singleShot(kOpenerWaitMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
    return failure;
}

void OpenWithDesktopAndWait(const QString& path) {
    // An empty result, from success or from no answer in time, shows nothing.
    ReportFailure(path, WaitForDesktopOpener(path));
}
