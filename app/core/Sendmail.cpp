/*
 * Locates a sendmail executable and runs it as a child process, feeding the whole message to its
 * standard input. Each way the run can go wrong becomes a translated error text. Send uses
 * FindProgram for the path and Arguments for the fixed options. Standard output is discarded; only
 * standard error is kept, for the status message.
 */
#include "app/core/Sendmail.h"

#include "model/Globals.h"

#include <QProcess>
#include <QStandardPaths>

QString CAmSendmail::FindProgram() {
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("sendmail"));
    if (!onPath.isEmpty())
        return onPath;
    // The two fixed folders are searched only when the search path has no sendmail.
    return QStandardPaths::findExecutable(QStringLiteral("sendmail"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/lib")});
}

bool CAmSendmail::Send(const QByteArray& message, QString* errorText, int timeoutMs) {
    // fail stores the text only when the caller passed errorText, and returns false so that each
    // check can end in one return.
    const auto fail = [errorText](const QString& text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    const QString program = FindProgram();
    if (program.isEmpty())
        return fail(Globals().Text(IDS_SENDMAIL_MISSING));
    QProcess process;
    process.setProgram(program);
    process.setArguments(Arguments());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(timeoutMs))
        return fail(Globals().Text(IDS_PROGRAM_NOT_STARTED).arg(program, process.errorString()));
    qsizetype written = 0;
    // write may accept fewer bytes than asked, so the loop advances by n until all are queued. It
    // stops on -1, leaving the rest unwritten.
    while (written < message.size()) {
        const qint64 n = process.write(message.constData() + written, message.size() - written);
        if (n < 0)
            break;
        written += n;
    }
    // Closing standard input tells sendmail the message has ended; without it, sendmail would keep
    // waiting and never finish.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        // After a timeout the child is killed and given up to 5 seconds to end, so QProcess is not
        // destroyed while it still runs.
        process.kill();
        process.waitForFinished(5000);
        return fail(Globals().Text(IDS_PROGRAM_NOT_FINISHED).arg(program));
    }
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit)
        return fail(Globals().Text(IDS_PROGRAM_CRASHED).arg(program));
    // With exit code 75 and "queue full" on standard error, the text ends ": queue full"; with
    // nothing on standard error it ends ".".
    if (process.exitCode() != 0)
        return fail(Globals()
                        .Text(IDS_PROGRAM_STATUS)
                        .arg(program)
                        .arg(process.exitCode())
                        .arg(errors.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + errors));
    return true;
}
