/*
 * Mounts source at where with bindfs in the constructor and undoes it in the destructor. The
 * mounted and why fields report the outcome, and the destructor leaves the path alone unless
 * mounted is true.
 */
#include "tests/support/fuse_mount.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <sys/mount.h>
#include <unistd.h>

CFuseMount::CFuseMount(const QString& source, const QString& where) : path(where) {
    const QString bindfs = QStandardPaths::findExecutable(QStringLiteral("bindfs"));
    // /dev/fuse is checked first, so why names the first missing prerequisite.
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        why = QStringLiteral("no /dev/fuse to mount a FUSE file system");
        return;
    }
    if (bindfs.isEmpty()) {
        why = QStringLiteral("bindfs is not installed");
        return;
    }
    QDir().mkpath(source);
    QDir().mkpath(where);
    QProcess mount;
    mount.start(bindfs, {source, where});
    // A bindfs still running after 30 seconds, or ending with a nonzero code, counts as not
    // mounted, and its standard error becomes the reason.
    mounted =
        mount.waitForFinished(30000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
    if (!mounted)
        why =
            QStringLiteral("bindfs could not mount: ") + QString::fromLocal8Bit(mount.readAllStandardError());
}

CFuseMount::~CFuseMount() {
    if (!mounted)
        return;
    const QByteArray where = path.toLocal8Bit();
    // The file system's process ends once it is unmounted; a mount still busy goes once it is no longer.
    if (umount2(where.constData(), 0) != 0)
        umount2(where.constData(), MNT_DETACH);
}
