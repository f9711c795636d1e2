#include "app/core/Sendmail.h"

#include <QProcess>
#include <QStandardPaths>

QString CAmSendmail::FindProgram() {
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("sendmail"));
    if (!onPath.isEmpty())
        return onPath;
    return QStandardPaths::findExecutable(QStringLiteral("sendmail"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/lib")});
}

bool CAmSendmail::Send(const QByteArray& message, QString* errorText, int timeoutMs) {
    const auto fail = [errorText](const QString& text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    const QString program = FindProgram();
    if (program.isEmpty())
        return fail(QStringLiteral("sendmail was not found: install a mail transport agent."));
    QProcess process;
    process.setProgram(program);
    process.setArguments(Arguments());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(timeoutMs))
        return fail(QStringLiteral("%1 could not be started: %2").arg(program, process.errorString()));
    qsizetype written = 0;
    while (written < message.size()) {
        const qint64 n = process.write(message.constData() + written, message.size() - written);
        if (n < 0)
            break;
        written += n;
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return fail(QStringLiteral("%1 did not finish.").arg(program));
    }
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit)
        return fail(QStringLiteral("%1 crashed.").arg(program));
    if (process.exitCode() != 0)
        return fail(QStringLiteral("%1 ended with status %2%3")
                        .arg(program)
                        .arg(process.exitCode())
                        .arg(errors.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + errors));
    return true;
}
