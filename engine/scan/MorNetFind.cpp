#include "engine/scan/MorNetFind.h"

#include "platform/FileNameCodec.h"
#include "platform/MountTable.h"
#include "platform/Paths.h"

#include <QHash>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// "user@host:path" or "host:path" (sshfs, nfs; "[v6]:path" too) split into host and path.
bool SplitHostPath(const QString& source, QString& host, QString& path) {
    // The bracket form takes the host between the brackets and needs ':' right after ']';
    // otherwise the first colon ends the host and must not be its first character. The user part
    // is cut at the last '@', so "u@h:/x" gives host "h" and path "/x".
    qsizetype colon;
    if (source.startsWith(QLatin1Char('['))) {
        const qsizetype close = source.indexOf(QLatin1Char(']'));
        if (close < 0 || close + 1 >= source.size() || source[close + 1] != QLatin1Char(':'))
            return false;
        host = source.mid(1, close - 1);
        colon = close + 1;
    } else {
        colon = source.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            return false;
        host = source.left(colon);
    }
    path = source.mid(colon + 1);
    const qsizetype at = host.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        host = host.mid(at + 1);
    return !host.isEmpty();
}

QString ShareOfRemotePath(const QString& path) {
    // An empty remote path and "~" both name the remote home folder and are shown as the share
    // "~".
    if (path.isEmpty() || path == QLatin1String("~"))
        return QStringLiteral("~");
    return path;
}

// A GVfs mount folder name: "smb-share:server=srv,share=data", "sftp:host=h,user=u" ...
bool ParseGvfsName(const QString& name, NetworkMount& mount) {
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    // "." and ".." have no colon and are rejected here, as is any name starting with ':'.
    if (colon <= 0)
        return false;
    static const QHash<QString, QString> protocols = {
        {QStringLiteral("smb-share"), QStringLiteral("smb")},
        {QStringLiteral("sftp"), QStringLiteral("sftp")},
        {QStringLiteral("ftp"), QStringLiteral("ftp")},
        {QStringLiteral("ftps"), QStringLiteral("ftps")},
        {QStringLiteral("dav"), QStringLiteral("dav")},
        {QStringLiteral("davs"), QStringLiteral("davs")},
        {QStringLiteral("nfs"), QStringLiteral("nfs")},
        {QStringLiteral("afp-volume"), QStringLiteral("afp")},
    };
    const auto protocol = protocols.find(name.left(colon));
    if (protocol == protocols.end())
        return false;
    // Pairs without '=' or with an empty key are dropped; a repeated key keeps its last value.
    QHash<QString, QString> keys;
    for (const QString& pair : name.mid(colon + 1).split(QLatin1Char(','))) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq > 0)
            keys.insert(pair.left(eq), pair.mid(eq + 1));
    }
    mount.protocol = protocol.value();
    // server falls back to host, and share to volume and then the whole name, so
    // "sftp:host=h,user=u" gets server "h" and the folder name as its share; a name with neither
    // server nor host is rejected.
    mount.server = keys.value(QStringLiteral("server"), keys.value(QStringLiteral("host")));
    mount.share = keys.value(QStringLiteral("share"), keys.value(QStringLiteral("volume"), name));
    return !mount.server.isEmpty();
}

void AddGvfsMounts(const QString& folder, QList<NetworkMount>& out) {
    // An unreadable GVfs folder adds no mounts.
    const int fd = open(EncodeFileName(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    while (const struct dirent* entry = readdir(dir)) {
        NetworkMount mount;
        const QString name = DecodeFileName(entry->d_name);
        if (ParseGvfsName(name, mount)) {
            mount.mountPoint = JoinPath(folder, name);
            out.append(mount);
        }
    }
    closedir(dir);
}

// A network key: "protocol:" (server empty) or "protocol://server".
bool ParseKey(const QString& key, QString& protocol, QString& server) {
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    protocol = key.left(colon);
    if (protocol.contains(QLatin1Char('/')))
        return false;
    const QString rest = key.mid(colon + 1);
    server.clear();
    if (rest.isEmpty())
        return true;
    if (!rest.startsWith(QLatin1String("//")))
        return false;
    server = rest.mid(2);
    return !server.isEmpty() && !server.contains(QLatin1Char('/'));
}

} // namespace

QList<NetworkMount> ListNetworkMounts(const CAmMountTable& mounts) {
    QList<NetworkMount> out;
    for (const MountEntry& entry : mounts.Entries()) {
        NetworkMount mount;
        mount.mountPoint = entry.mountPoint;
        const QString& type = entry.fsType;
        if (type == QLatin1String("cifs") || type == QLatin1String("smb3") ||
            type == QLatin1String("smbfs")) {
            // "//server/share[/folder]"
            QString source = entry.source;
            // Backslashes become slashes so "\\srv\data" parses like "//srv/data". The share is
            // everything after the server: "//srv/data/sub" gives server "srv", share "data/sub";
            // a source lacking either is skipped.
            source.replace(QLatin1Char('\\'), QLatin1Char('/'));
            if (!source.startsWith(QLatin1String("//")))
                continue;
            const QString rest = source.mid(2);
            const qsizetype slash = rest.indexOf(QLatin1Char('/'));
            if (slash <= 0 || slash + 1 >= rest.size())
                continue;
            mount.protocol = QStringLiteral("smb");
            mount.server = rest.left(slash);
            mount.share = rest.mid(slash + 1);
        } else if (type == QLatin1String("nfs") || type == QLatin1String("nfs4")) {
            QString path;
            if (!SplitHostPath(entry.source, mount.server, path))
                continue;
            mount.protocol = QStringLiteral("nfs");
            mount.share = ShareOfRemotePath(path);
        } else if (type == QLatin1String("fuse.sshfs") || type == QLatin1String("sshfs")) {
            QString path;
            if (!SplitHostPath(entry.source, mount.server, path))
                continue;
            mount.protocol = QStringLiteral("sftp");
            mount.share = ShareOfRemotePath(path);
        } else if (type == QLatin1String("fuse.gvfsd-fuse")) {
            // The GVfs FUSE mount is not listed itself; each of its subfolders that names a mount
            // is added instead.
            AddGvfsMounts(entry.mountPoint, out);
            continue;
        } else {
            continue;
        }
        out.append(mount);
    }
    return out;
}

CMorNetFind::~CMorNetFind() {
    Close();
}

bool CMorNetFind::IsNetworkKey(const QString& path) {
    QString protocol, server;
    // An empty path is the network root, whose items are the protocols.
    return path.isEmpty() || (!IsAbsolutePath(path) && ParseKey(path, protocol, server));
}

bool CMorNetFind::FindNetFile(const QString& path) {
    return FindNetFile(path, *CAmMountTable::Current());
}

bool CMorNetFind::FindNetFile(const QString& path, const CAmMountTable& mounts) {
    Close();
    QString key = path;
    // Only "*.*" is cut; a trailing '/' left on a key is removed below.
    if (key.endsWith(QLatin1String("*.*")))
        key.chop(3);
    if (IsAbsolutePath(key))
        return CMorFileFind::FindFile(key);
    if (key.endsWith(QLatin1Char('/')))
        key.chop(1);
    QString protocol, server;
    if (!key.isEmpty() && !ParseKey(key, protocol, server)) {
        errno = ENOENT;
        return false;
    }
    const QList<NetworkMount> network = ListNetworkMounts(mounts);
    QList<Item> items;
    // Servers are grouped without regard to letter case; shares are kept per mount point.
    const auto add = [&items](const QString& name, const QString& itemPath, bool byNameCaseless) {
        // Protocols and shares are dropped only when name and path both repeat, so one share at
        // two mount points is listed twice; a server is dropped whenever its name repeats ignoring
        // case, keeping the first spelling.
        for (const Item& item : items) {
            if (byNameCaseless ? item.name.compare(name, Qt::CaseInsensitive) == 0
                               : item.name == name && item.path == itemPath)
                return;
        }
        items.append({name, itemPath});
    };
    for (const NetworkMount& mount : network) {
        if (key.isEmpty()) {
            const QString name = mount.protocol + QLatin1Char(':');
            add(name, name, false);
        } else if (server.isEmpty()) {
            if (mount.protocol == protocol) {
                const QString name = QLatin1String("//") + mount.server;
                add(name, protocol + QLatin1Char(':') + name, true);
            }
        } else if (mount.protocol == protocol && mount.server.compare(server, Qt::CaseInsensitive) == 0) {
            // A share's path is its mount point, so opening it runs an ordinary folder search.
            add(mount.share, mount.mountPoint, false);
        }
    }
    if (items.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    // No item is current yet: the first FindNextFile makes the first item current.
    m_enumerating = true;
    m_items = items;
    m_index = 0;
    return true;
}

bool CMorNetFind::FindNextFile() {
    if (!m_enumerating)
        return CMorFileFind::FindNextFile();
    if (m_index >= m_items.size())
        return false;
    m_current = m_items[m_index++];
    FoundEntry found;
    found.name = m_current.name;
    found.attributes = kAttrDirectory;
    found.networkItem = true;
    SetFound(found);
    // False on the call that makes the last item current, as in the base search: with three items
    // the calls return true, true, false.
    return m_index < m_items.size();
}

void CMorNetFind::Close() {
    m_enumerating = false;
    m_items.clear();
    m_index = 0;
    m_current = Item{};
    CMorFileFind::Close();
}

QString CMorNetFind::GetFileName() const {
    return m_enumerating ? m_current.name : CMorFileFind::GetFileName();
}

QString CMorNetFind::GetFilePath() const {
    return m_enumerating ? m_current.path : CMorFileFind::GetFilePath();
}

bool CMorNetFind::MatchesMask(uint32_t mask) const {
    // Every network item counts as a folder, so a mask matches exactly when it holds
    // kAttrDirectory.
    return m_enumerating ? (mask & kAttrDirectory) != 0 : CMorFileFind::MatchesMask(mask);
}

bool CMorNetFind::IsDots() const {
    return m_enumerating ? false : CMorFileFind::IsDots();
}
