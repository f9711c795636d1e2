#pragma once

#include "engine/scan/MorFileFind.h"

#include <QList>
#include <QString>

class CAmMountTable;

// A mounted network file system: the program lists what is mounted and mounts nothing.
struct NetworkMount {
    QString protocol;   // "smb", "nfs", "sftp", "ftp", "dav", ...
    QString server;     // host name as the mount names it
    QString share;      // share, export or remote folder ("~" for a home folder)
    QString mountPoint; // where its files are reached
};

// The network file systems of a mount table: cifs/smb3, nfs, sshfs, and the mounts of GVfs (the
// folders of its FUSE mount point, which is listed but never entered further).
QList<NetworkMount> ListNetworkMounts(const CAmMountTable& mounts);

// A search that also walks the mounted network, level by level:
//   ""              the protocols, entries named "smb:", "nfs:" ...
//   "smb:"          the servers of a protocol, entries named "//server"
//   "smb://server"  the mounted shares of that server; an entry's path (GetFilePath) is its mount point
// so that joining an entry's name to its level gives the next level's key, and a share and
// everything below it are ordinary folders. Every other path is an ordinary folder search.
// Network items are directories with zero times.
class CMorNetFind : public CMorFileFind {
public:
    CMorNetFind() = default;
    ~CMorNetFind() override;

    bool FindNetFile(const QString& path);
    bool FindNetFile(const QString& path, const CAmMountTable& mounts);

    bool FindNextFile() override;
    void Close() override;
    QString GetFileName() const override;
    QString GetFilePath() const override;
    bool MatchesMask(uint32_t mask) const override;
    bool IsDots() const override;

    bool IsNetworkEnumeration() const { return m_enumerating; }

    // True for a key of the network levels above the shares ("", "smb:", "smb://server").
    static bool IsNetworkKey(const QString& path);

private:
    struct Item {
        QString name;
        QString path;
    };

    bool m_enumerating = false;
    QList<Item> m_items;
    qsizetype m_index = 0;
    Item m_current;
};
