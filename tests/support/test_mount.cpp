/*
 * Mounts a file system at a folder, creating the folder first, and detaches it lazily on
 * destruction when mounted.
 */
#include "tests/support/test_mount.h"

#include <QDir>

#include <sys/mount.h>

CTestMount::CTestMount(const QString& where, const char* type, const char* data) : path(where.toLocal8Bit()) {
    QDir().mkpath(where);
    mounted = mount("none", path.constData(), type, 0, data) == 0;
}

CTestMount::~CTestMount() {
    if (mounted)
        umount2(path.constData(), MNT_DETACH);
}
