/*
 * Starts the opener program for one address in a QProcess that has no parent, and reports its
 * outcome through done at most once. The finished and errorOccurred handlers both go through one
 * finish lambda, which disconnects and schedules deletion of the process before it calls done. The
 * callback runs only while context still exists.
 */
#include "app/core/BrowserOpener.h"

#include "model/Globals.h"

#include <QPointer>
#include <QProcess>

#include <memory>

namespace BrowserOpener {

void Open(const QString& address, QObject* context, std::function<void(const QString&)> done) {
    // No parent: a browser that outlives the window keeps its opener, which a parent would kill.
    auto* process = new QProcess;
    process->setProgram(QString::fromLatin1(kProgram));
    process->setArguments({address});
    process->setStandardInputFile(QProcess::nullDevice());
    // The browser's output, which may go on for hours, is not collected here.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    const QPointer<QObject> guard(context);
    // Shared so that the copies of finish held by both connected lambdas call one and the same
    // callback.
    auto report = std::make_shared<std::function<void(const QString&)>>(std::move(done));
    const auto finish = [guard, report, process](const QString& failure) {
        // After the first report no further signal of this process reaches finish, so done cannot
        // run twice.
        process->disconnect();
        process->deleteLater();
        // Once context is destroyed the guard reads null: the process is still cleaned up, but
        // nothing is reported.
        if (guard && *report)
            (*report)(failure);
    };
    QObject::connect(process, &QProcess::finished, process,
                     [finish, process](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit)
                             finish(process->errorString());
                         else if (exitCode != 0)
                             finish(Globals().Text(IDS_OPENER_STATUS).arg(exitCode));
                         else
                             finish(QString());
                     });
    // Only FailedToStart is reported here; a crash is left to the finished handler, which reports
    // the crash exit through errorString.
    QObject::connect(process, &QProcess::errorOccurred, process, [finish, process](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            finish(Globals().Text(IDS_OPENER_NOT_STARTED).arg(process->errorString()));
    });
    process->start();
}

} // namespace BrowserOpener
