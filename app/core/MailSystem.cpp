/*
 * Drives the desktop mail program through xdg-email. FindProgram locates it, the argument builders
 * form its command line, and Start runs it asynchronously and reports the outcome through a
 * callback. CreateMailFile gives the attachment a fixed name inside a fresh private folder, and
 * RemoveMailFile deletes both afterwards.
 */
#include "app/core/MailSystem.h"

#include "model/Globals.h"
#include "platform/ErrnoText.h"
#include "platform/FileNameCodec.h"
#include "platform/Paths.h"
#include "platform/TempFiles.h"

#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

const QString kSupportSubject = QStringLiteral("Ambrelon " AM_VERSION " help");

} // namespace

QString CAmMailSystem::FindProgram(const QStringList& folders) {
    return QStandardPaths::findExecutable(QStringLiteral("xdg-email"), folders);
}

QStringList CAmMailSystem::ListingArguments(const QString& attachment, const QString& subject) {
    return {QStringLiteral("--utf8"), QStringLiteral("--subject"), subject, QStringLiteral("--attach"),
            attachment};
}

QStringList CAmMailSystem::SupportArguments(const QString& mailbox) {
    return {QStringLiteral("--utf8"), QStringLiteral("--subject"), kSupportSubject, mailbox};
}

QString CAmMailSystem::CreateMailFile(const QString& extension, QString* errorText,
                                      const QString& baseFolder) {
    const QString base = baseFolder.isEmpty() ? PrivateTempFolder() : baseFolder;
    if (base.isEmpty()) {
        if (errorText)
            *errorText = Globals().Text(IDS_NO_TEMP_FOLDER);
        return QString();
    }
    // mkdtemp replaces the six X's and creates the folder with mode 0700, so each call gets its
    // own folder and the file inside can keep the same name.
    std::string folder = EncodeFileName(JoinPath(base, QStringLiteral("afxXXXXXX")));
    if (!mkdtemp(folder.data())) {
        if (errorText)
            *errorText = ErrnoText(errno);
        return QString();
    }
    const QString path = JoinPath(DecodeFileName(folder), QStringLiteral("Listing") + extension);
    // O_EXCL makes the open fail rather than reuse an existing file; the file is created empty
    // with mode 0600 and closed at once, for a later writer.
    const int fd = open(EncodeFileName(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errorText)
            *errorText = ErrnoText(errno);
        rmdir(folder.c_str());
        return QString();
    }
    close(fd);
    return path;
}

void CAmMailSystem::RemoveMailFile(const QString& path) {
    if (path.isEmpty())
        return;
    unlink(EncodeFileName(path).c_str());
    // rmdir succeeds only on an empty folder, so it has to run after the unlink.
    rmdir(EncodeFileName(ParentPath(path)).c_str());
}

void CAmMailSystem::Start(const QString& program, const QStringList& arguments, QObject* context,
                          std::function<void(bool)> done) {
    auto* process = new QProcess(context);
    process->setProgram(program);
    process->setArguments(arguments);
    // The mail program reads an empty standard input instead of the caller's.
    process->setStandardInputFile(QProcess::nullDevice());
    // Shared by both handlers, so the callback stays alive for whichever handler runs.
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    QObject::connect(process, &QProcess::finished, process,
                     [process, finish](int exitCode, QProcess::ExitStatus status) {
                         if (*finish)
                             (*finish)(status == QProcess::NormalExit && exitCode == 0);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, finish](QProcess::ProcessError e) {
        // Only a failed start ends here, since Qt emits no finished signal for it; a crash or
        // other error is followed by finished, which reports it.
        if (e != QProcess::FailedToStart)
            return;
        if (*finish)
            (*finish)(false);
        process->deleteLater();
    });
    process->start();
}
