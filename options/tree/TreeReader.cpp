/*
 * Builds the top level of a folder tree model from the mount table and lists a folder's subfolders
 * for the model. TopLevelEntries turns the mounts into a flat list with depths, and Apply merges
 * that list into the model block by block, so items whose block is unchanged keep their state.
 * ReadTopLevelAsync and MakeFolderLister run the slow reads on detached threads: the entries come
 * back through the event loop, and a listing comes back as a future that is waited on with a
 * timeout. WatchMounts reruns Start whenever the mount table changes.
 */
#include "options/tree/TreeReader.h"

#include "engine/db/Collations.h"
#include "engine/scan/MorNetFind.h"
#include "model/Globals.h"
#include "model/Utilities.h"
#include "platform/FileNameCodec.h"
#include "platform/MountTable.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

bool IsPseudoFileSystem(const QString& type) {
    static const QSet<QString> pseudo = {
        "proc",       "sysfs",   "devtmpfs",   "devpts",      "tmpfs",           "cgroup",      "cgroup2",
        "securityfs", "pstore",  "bpf",        "debugfs",     "tracefs",         "mqueue",      "hugetlbfs",
        "configfs",   "fusectl", "autofs",     "binfmt_misc", "efivarfs",        "squashfs",    "overlay",
        "nsfs",       "ramfs",   "rpc_pipefs", "selinuxfs",   "fuse.gvfsd-fuse", "fuse.portal", "nfsd"};
    return pseudo.contains(type);
}

bool IsNetworkFileSystem(const QString& type) {
    static const QSet<QString> network = {"cifs", "smb3", "smbfs", "nfs", "nfs4", "fuse.sshfs", "sshfs"};
    return network.contains(type);
}

// A path under /proc, /sys, /dev, /run or /boot/efi counts as a system mount, as IsPathInside
// judges it. The exception is a path under /run/media, because /run/media lies inside /run.
bool IsSystemMountPoint(const QString& path) {
    for (const char* folder : {"/proc", "/sys", "/dev", "/run", "/boot/efi"})
        if (IsPathInside(path, QString::fromLatin1(folder)))
            return !IsPathInside(path, QStringLiteral("/run/media"));
    return false;
}

// Orders names case-insensitively first, then breaks ties by UTF-16 code units so the order is
// total. For example, "ABC" and "abc" compare equal without case, so "ABC" < "abc" decides.
bool LessName(const QString& a, const QString& b) {
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

enum class EntryKind { None, Folder, Archive };

// What the folder tree makes of one directory entry: a folder (a link to one only when links count as
// folders), an archive (a regular file, or a link to one, with a ZIP or RAR name, only when archives count
// as folders), or nothing.
EntryKind ClassifyEntry(int dirFd, const dirent* entry, const CAmTreeReader::FolderOptions& options) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..")
        return EntryKind::None;
    unsigned char type = entry->d_type;
    struct stat st {};
    // Some file systems leave d_type unknown. The type then comes from an lstat-like call that
    // does not follow a link, so a link is still seen as a link.
    if (type == DT_UNKNOWN) {
        if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return EntryKind::None;
        // Any other kind of node maps to 0, and the checks below turn 0 into None.
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : 0;
    }
    if (type == DT_DIR)
        return EntryKind::Folder;
    bool regular = type == DT_REG;
    if (type == DT_LNK) {
        // A link is dropped without a stat when neither option could make it count.
        if (!options.linksAsDirs && !options.archivesAsDirs)
            return EntryKind::None;
        // This stat follows the link, so the target's type decides.
        if (fstatat(dirFd, entry->d_name, &st, 0) != 0)
            return EntryKind::None; // a dangling link
        if (S_ISDIR(st.st_mode))
            return options.linksAsDirs ? EntryKind::Folder : EntryKind::None;
        regular = S_ISREG(st.st_mode);
    }
    // An archive is recognised by its decoded name only: any answer from GetArchiveType other than
    // ARCHIVE_NONE counts.
    if (regular && options.archivesAsDirs && GetArchiveType(DecodeFileName(name)) != ARCHIVE_NONE)
        return EntryKind::Archive;
    return EntryKind::None;
}

std::u16string_view ToU16(const QString& text) {
    // Views the QString's own UTF-16 buffer without copying, so the view is valid only while that
    // string lives unchanged.
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}

} // namespace

CAmTreeReader::CAmTreeReader(CAmDirsTreeModel* model, QObject* parent) : QObject(parent), m_model(model) {}

CAmTreeReader::~CAmTreeReader() {
    // The notifier is deleted before its descriptor is closed, so it never watches a closed
    // descriptor.
    delete m_notifier;
    if (m_mountinfoFd >= 0)
        ::close(m_mountinfoFd);
}

CAmTreeReader::Labels CAmTreeReader::Labels::Current() {
    return {Globals().Text(IDS_TREE_HOME), Globals().Text(IDS_TREE_NETWORK)};
}

namespace {

// The label a top-level item takes, or null for an item named by its path: the network node has no
// path; the home item is the one top-level item not named by its path.
const QString* LabelOf(int depth, const QString& text, const QString& path,
                       const CAmTreeReader::Labels& labels) {
    if (depth != 0)
        return nullptr;
    if (path.isEmpty())
        return &labels.network;
    // The home entry carries a label instead of its path. For example, path "/home/u" with text
    // "Home" takes the home label, while "/" with text "/" keeps its text.
    return text != path ? &labels.home : nullptr;
}

} // namespace

void CAmTreeReader::Relabel(CAmDirsTreeModel& model, const Labels& labels) {
    QStandardItem* root = model.invisibleRootItem();
    for (int row = 0; row < root->rowCount(); ++row) {
        QStandardItem* item = root->child(row);
        // Model rows are all top level here, so depth 0 is passed.
        if (const QString* label = LabelOf(0, item->text(), CAmDirsTreeModel::ItemPath(item), labels))
            item->setText(*label);
    }
}

void CAmTreeReader::Relabel(QList<TopLevel>& entries, const Labels& labels) {
    for (TopLevel& entry : entries) {
        if (const QString* label = LabelOf(entry.depth, entry.text, entry.path, labels))
            entry.text = *label;
    }
}

QList<CAmTreeReader::TopLevel> CAmTreeReader::TopLevelEntries(const CAmMountTable& mounts,
                                                              const QString& home, const Labels& labels) {
    QList<TopLevel> entries;
    if (!home.isEmpty())
        entries.append({labels.home, StripTrailingSeparators(home), 0, true});
    entries.append({QStringLiteral("/"), QStringLiteral("/"), 0, true});
    // "/" is added before the loop and pre-seeded into the set, so a root mount in the table is
    // not listed again. The set also drops a mount point that appears twice.
    QSet<QString> seen{QStringLiteral("/")};
    QList<TopLevel> volumes;
    for (const MountEntry& entry : mounts.Entries()) {
        const QString& point = entry.mountPoint;
        if (seen.contains(point) || IsPseudoFileSystem(entry.fsType) || IsNetworkFileSystem(entry.fsType) ||
            IsSystemMountPoint(point))
            continue;
        seen.insert(point);
        volumes.append({point, point, 0, true});
    }
    // Volumes are sorted by path with case-sensitive QString order, independent of the mount
    // table's order.
    std::sort(volumes.begin(), volumes.end(),
              [](const TopLevel& a, const TopLevel& b) { return a.path < b.path; });
    entries.append(volumes);

    QList<NetworkMount> network = ListNetworkMounts(mounts);
    if (network.isEmpty())
        return entries;
    // Shares are grouped by protocol, then by server, then by share name, with names compared
    // through LessName. Grouping them this way is what lets the loop below emit each server once.
    std::sort(network.begin(), network.end(), [](const NetworkMount& a, const NetworkMount& b) {
        if (a.protocol != b.protocol)
            return a.protocol < b.protocol;
        if (a.server != b.server)
            return LessName(a.server, b.server);
        return LessName(a.share, b.share);
    });
    entries.append({labels.network, QString(), 0, true});
    QString lastServer;
    for (const NetworkMount& mount : network) {
        const QString server = mount.protocol + QStringLiteral("://") + mount.server;
        if (server != lastServer)
            entries.append({server, QString(), 1, true});
        lastServer = server;
        entries.append({mount.share, mount.mountPoint, 2, true});
    }
    return entries;
}

void CAmTreeReader::Apply(CAmDirsTreeModel& model, const QList<TopLevel>& entries) {
    // Group the entries into top-level blocks (a top-level entry and the deeper ones that follow it).
    QList<QList<TopLevel>> blocks;
    for (const TopLevel& entry : entries) {
        // A deeper entry that appears before any depth-0 entry still gets a block, so no entry is
        // lost.
        if (entry.depth == 0 || blocks.isEmpty())
            blocks.append(QList<TopLevel>());
        blocks.last().append(entry);
    }
    // A block is kept when it is unchanged, the network node with all its servers and shares.
    auto line = [](int depth, const QString& text, const QString& path) {
        return QString(depth, QLatin1Char('\t')) + text + QLatin1Char('\n') + path + QLatin1Char('\n');
    };
    std::function<QString(const QStandardItem*, int)> key = [&](const QStandardItem* item, int depth) {
        QString k = line(depth, item->text(), CAmDirsTreeModel::ItemPath(item));
        // Only pathless items (the network node and its servers) recurse, because their children
        // come from the mount table. A folder item's key stays its own line, so lazily loaded
        // children never change it.
        if (CAmDirsTreeModel::ItemPath(item).isEmpty())
            for (int row = 0; row < item->rowCount(); ++row)
                k += key(item->child(row), depth + 1);
        return k;
    };
    auto blockKey = [&](const QList<TopLevel>& block) {
        QString k;
        for (const TopLevel& entry : block)
            k += line(entry.depth, entry.text, entry.path);
        return k;
    };

    QSet<QString> wanted;
    for (const auto& block : blocks)
        wanted.insert(blockKey(block));
    QStandardItem* root = model.invisibleRootItem();
    QHash<QString, QStandardItem*> kept;
    // Rows are walked backwards so removeRow does not shift rows still to be visited. A kept item
    // stays where it is, with its children and check states.
    for (int row = root->rowCount() - 1; row >= 0; --row) {
        QStandardItem* item = root->child(row);
        const QString k = key(item, 0);
        if (!wanted.contains(k))
            root->removeRow(row);
        else
            kept.insert(k, item);
    }
    for (int index = 0; index < blocks.size(); ++index) {
        const QList<TopLevel>& block = blocks.at(index);
        if (kept.contains(blockKey(block)))
            continue;
        // The network node gets no expand button of its own, because its children are added right
        // here from the block and not listed from disk.
        QStandardItem* top = model.AddTopLevel(block.first().text, block.first().path,
                                               block.first().hasSubfolders && !block.first().path.isEmpty());
        // Keep the order of entries: move the new row to its place.
        const int row = top->row();
        // When the new row is not at the block's index, it is taken out and put back in at that
        // index. Entries therefore keep the order TopLevelEntries gave them.
        if (row != index && index < root->rowCount())
            root->insertRow(index, root->takeRow(row));
        QStandardItem* server = nullptr;
        for (qsizetype i = 1; i < block.size(); ++i) {
            const TopLevel& entry = block.at(i);
            // Servers get no path and no subfolders. Each depth-2 share goes under the last
            // server, and a share that comes before any server is dropped.
            if (entry.depth == 1)
                server = model.AddChild(top, entry.text, entry.path, false);
            else if (server)
                model.AddChild(server, entry.text, entry.path, entry.hasSubfolders);
        }
    }
    model.RefreshSelection();
}

std::optional<QList<CAmDirsTreeModel::Folder>> CAmTreeReader::ReadSubfolders(const QString& path,
                                                                             const FolderOptions& options) {
    const std::string bytes = EncodeFileName(path);
    DIR* dir = opendir(bytes.c_str());
    // An unreadable folder gives nullopt, which differs from an empty list meaning no subfolders.
    if (!dir)
        return std::nullopt;
    QList<CAmDirsTreeModel::Folder> folders;
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const EntryKind kind = ClassifyEntry(fd, entry, options);
        if (kind == EntryKind::None)
            continue;
        // A folder is probed for a first child the tree would show, so that only folders that have one
        // show the expand button. An archive has none.
        bool hasSubfolders = false;
        if (kind == EntryKind::Folder) {
            // Without linksAsDirs, the probe refuses to open a link, matching what ClassifyEntry
            // shows.
            const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (options.linksAsDirs ? 0 : O_NOFOLLOW);
            const int child = openat(fd, entry->d_name, flags);
            if (child >= 0) {
                // On success fdopendir takes over child, and closedir closes it. Only on failure
                // is child closed by hand.
                if (DIR* sub = fdopendir(child)) {
                    while (const dirent* e = readdir(sub)) {
                        if (ClassifyEntry(child, e, options) != EntryKind::None) {
                            hasSubfolders = true;
                            // The probe stops at the first entry the tree would show, so a large
                            // subfolder costs little. A folder that cannot be opened keeps
                            // hasSubfolders false.
                            break;
                        }
                    }
                    closedir(sub);
                } else {
                    ::close(child);
                }
            }
        }
        folders.append({DecodeFileName(entry->d_name), hasSubfolders});
    }
    closedir(dir);
    CAmCollations collations;
    collations.SetRecognizeNumbers(options.numericSort);
    // Names are compared through CAmCollations, with digit runs treated as numbers when
    // numericSort is set.
    std::sort(folders.begin(), folders.end(), [&collations](const auto& a, const auto& b) {
        return collations.CompareText(ToU16(a.name), ToU16(b.name)) < 0;
    });
    return folders;
}

CAmDirsTreeModel::FolderLister CAmTreeReader::MakeFolderLister(int timeoutMs,
                                                               std::function<FolderOptions()> options) {
    return [timeoutMs, options](const QString& path) -> std::optional<QList<CAmDirsTreeModel::Folder>> {
        using Result = std::optional<QList<CAmDirsTreeModel::Folder>>;
        // The options are read on the calling thread, and only a copy goes to the worker.
        const FolderOptions current = options ? options() : FolderOptions();
        // The promise is shared with the worker, so it outlives a lister that gave up waiting. The
        // late set_value then lands in state nobody reads.
        auto promise = std::make_shared<std::promise<Result>>();
        std::future<Result> answer = promise->get_future();
        try {
            // Left behind when it does not answer in time: a thread in a dead mount cannot be ended.
            std::thread([promise, path, current] {
                promise->set_value(ReadSubfolders(path, current));
            }).detach();
        } catch (const std::system_error&) {
            // A thread that cannot be started is treated like an unreadable folder.
            return std::nullopt;
        }
        if (answer.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready)
            return std::nullopt;
        return answer.get();
    };
}

void CAmTreeReader::ReadTopLevelAsync(std::function<void(const QList<TopLevel>&)> done) {
    const QString home = QDir::homePath();
    try {
        std::thread([done, home] {
            // The worker builds the entries with the default Labels. The real labels are applied
            // later on the application's thread, where Labels::Current is read.
            QList<TopLevel> entries = TopLevelEntries(CAmMountTable::Read(), home, Labels());
            // The labels of the language current when the entries arrive.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [done, entries]() mutable {
                    Relabel(entries, Labels::Current());
                    done(entries);
                },
                Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error&) {
        // When no thread can be started, the entries are read here and done is called before this
        // function returns.
        done(TopLevelEntries(CAmMountTable::Read(), home, Labels::Current()));
    }
}

void CAmTreeReader::Start() {
    // The guard goes null if the reader is destroyed before the entries arrive, and the result is
    // then dropped.
    QPointer<CAmTreeReader> guard(this);
    ReadTopLevelAsync([guard](const QList<TopLevel>& entries) {
        if (guard)
            Apply(*guard->m_model, entries);
    });
}

bool CAmTreeReader::WatchMounts() {
    // A second call changes nothing. After a failed open m_notifier stays null, so a later call
    // tries again.
    if (m_notifier)
        return true;
    m_mountinfoFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (m_mountinfoFd < 0)
        return false;
    // The kernel flags the file (POLLPRI) whenever a mount is added or removed.
    m_notifier = new QSocketNotifier(m_mountinfoFd, QSocketNotifier::Exception);
    // Each change rereads the whole top level. Apply then leaves unchanged blocks, with their
    // check states, in place.
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { Start(); });
    return true;
}
