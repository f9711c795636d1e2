#pragma once

#include <QString>

// A FUSE mount of folder source at where (both made when missing) for one test, unmounted however the test
// ends: bindfs, which answers renameat2's flags (RENAME_EXCHANGE, RENAME_NOREPLACE) with EINVAL and has no
// O_TMPFILE, as FUSE and NFS do. Not mounted (why says so) where there is no /dev/fuse or bindfs, or the
// mount fails.
struct CFuseMount {
    CFuseMount(const QString& source, const QString& where);
    ~CFuseMount();
    CFuseMount(const CFuseMount&) = delete;
    CFuseMount& operator=(const CFuseMount&) = delete;

    QString path;
    bool mounted = false;
    QString why;
};
