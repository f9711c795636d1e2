#include "engine/scan/MorFileFind.h"

#include "engine/scan/FolderHandles.h"
#include "platform/FileNameCodec.h"
#include "platform/Paths.h"
#include "platform/PosixFile.h"
#include "platform/StartFolder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;

// File systems that keep the DOS attribute bits, and how they hand them out.
enum class DosSource { None, FatIoctl, NtfsXattr, CifsXattr };

#ifndef NTFS3_SUPER_MAGIC
#define NTFS3_SUPER_MAGIC 0x7366746e
#endif
#ifndef CIFS_SUPER_MAGIC
#define CIFS_SUPER_MAGIC 0xFF534D42
#endif
#ifndef SMB2_SUPER_MAGIC
#define SMB2_SUPER_MAGIC 0xFE534D42
#endif
#ifndef FUSE_SUPER_MAGIC
#define FUSE_SUPER_MAGIC 0x65735546
#endif

DosSource DosSourceOf(int dirFd) {
    struct statfs fs {};
    if (fstatfs(dirFd, &fs) != 0)
        return DosSource::None;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case MSDOS_SUPER_MAGIC:
        return DosSource::FatIoctl;
    case NTFS3_SUPER_MAGIC:
    case FUSE_SUPER_MAGIC: // ntfs-3g; other FUSE file systems answer "no such attribute"
        return DosSource::NtfsXattr;
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
        return DosSource::CifsXattr;
    default:
        return DosSource::None;
    }
}

// The DOS attribute bits of an entry where its file system keeps them, else 0. Only regular files
// and directories are opened (for the FAT ioctl), never a FIFO or a device.
uint32_t DosAttributes(int dirFd, const char* name, DosSource source, bool openable) {
    if (source == DosSource::FatIoctl) {
        if (!openable)
            return 0;
        const int fd = openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return 0;
        uint32_t attrs = 0;
        if (ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attrs) != 0)
            attrs = 0;
        close(fd);
        return attrs;
    }
    if (source == DosSource::None)
        return 0;
    // The entry through the folder's descriptor: works for paths of any length, link not followed.
    const std::string path = "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
    unsigned char value[4] = {};
    if (source == DosSource::NtfsXattr) {
        if (lgetxattr(path.c_str(), "system.ntfs_attrib_be", value, sizeof value) != sizeof value)
            return 0;
        return (uint32_t(value[0]) << 24) | (uint32_t(value[1]) << 16) | (uint32_t(value[2]) << 8) | value[3];
    }
    uint32_t attrs = 0;
    if (lgetxattr(path.c_str(), "user.cifs.dosattrib", &attrs, sizeof attrs) != sizeof attrs)
        return 0;
    return attrs;
}

FileTime ToFileTime(const struct statx_timestamp& t) {
    return FileTimeFromTimespec(t.tv_sec, t.tv_nsec);
}

void FillFromStatx(const struct statx& sx, FoundEntry& out) {
    out.size = sx.stx_size;
    out.creationTime = (sx.stx_mask & STATX_BTIME) ? ToFileTime(sx.stx_btime) : 0;
    out.lastAccessTime = ToFileTime(sx.stx_atime);
    out.lastWriteTime = ToFileTime(sx.stx_mtime);
}

uint32_t ModeAttributes(const struct statx& sx) {
    uint32_t a = 0;
    const mode_t mode = sx.stx_mode;
    if ((mode & 0222) == 0 || (sx.stx_attributes & STATX_ATTR_IMMUTABLE))
        a |= kAttrReadOnly;
    if (sx.stx_attributes & STATX_ATTR_COMPRESSED)
        a |= kAttrCompressed;
    if (S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode))
        a |= kAttrSystem;
    if (S_ISDIR(mode))
        a |= kAttrDirectory;
    return a;
}

// withName false leaves out.name as it is (for a listing, whose names are kept as bytes).
bool StatEntryImpl(int dirFd, const char* name, FoundEntry& out, DosSource dos, bool withName = true) {
    struct statx own {};
    if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &own) != 0)
        return false;
    if (withName)
        out.name = DecodeFileName(name);
    out.special = false;
    out.danglingLink = false;
    out.device = makedev(own.stx_dev_major, own.stx_dev_minor);
    out.inode = own.stx_ino;
    uint32_t attrs = 0;
    if (S_ISLNK(own.stx_mode)) {
        struct statx target {};
        if (statx(dirFd, name, AT_NO_AUTOMOUNT, kStatxMask, &target) != 0) {
            out.danglingLink = true;
            attrs = kAttrReparsePoint;
            FillFromStatx(own, out);
        } else if (S_ISDIR(target.stx_mode)) {
            // A directory link: the link's own entry, the target's identity for loop detection.
            attrs = kAttrReparsePoint | kAttrDirectory | (ModeAttributes(target) & kAttrReadOnly);
            FillFromStatx(own, out);
            out.device = makedev(target.stx_dev_major, target.stx_dev_minor);
            out.inode = target.stx_ino;
        } else {
            // A link to a file is listed as the link: its own size and times, never its target's, so
            // that a file and a link to it are not counted twice. Only a regular target is ever opened.
            attrs = kAttrReparsePoint | ModeAttributes(target);
            FillFromStatx(own, out);
            out.special = !S_ISREG(target.stx_mode);
        }
    } else {
        attrs = ModeAttributes(own);
        FillFromStatx(own, out);
        out.special = !S_ISREG(own.stx_mode) && !S_ISDIR(own.stx_mode);
        if (S_ISDIR(own.stx_mode))
            out.size = 0;
    }
    if (dos != DosSource::None) {
        const bool openable = S_ISREG(own.stx_mode) || S_ISDIR(own.stx_mode);
        attrs |= DosAttributes(dirFd, name, dos, openable) &
                 (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive);
    }
    if (name[0] == '.')
        attrs |= kAttrHidden;
    out.attributes = attrs;
    return true;
}

bool IsDotsName(const QString& name) {
    return name == QLatin1String(".") || name == QLatin1String("..");
}

// One directory entry as a search reports it; false when it was removed since the folder was read.
// An entry that is listed but cannot be examined keeps its name, what the directory entry tells, and errno.
// withName false leaves the name out.
bool ExamineEntry(int dirFd, const char* name, unsigned char type, DosSource dos, FoundEntry& out,
                  bool withName = true) {
    errno = 0;
    if (StatEntryImpl(dirFd, name, out, dos, withName))
        return true;
    const int error = errno;
    if (error == ENOENT)
        return false;
    out = FoundEntry{};
    if (withName)
        out.name = DecodeFileName(name);
    out.error = error;
    if (type == DT_DIR)
        out.attributes = kAttrDirectory;
    if (name[0] == '.')
        out.attributes |= kAttrHidden;
    return true;
}

// The folder a search names: a trailing "*.*" pattern and trailing separators dropped.
QString SearchRoot(const QString& folder) {
    QString root = folder.isEmpty() ? QStringLiteral(".") : folder;
    if (root.endsWith(QLatin1String("/*.*")))
        root.chop(4);
    else if (root == QLatin1String("*.*"))
        root = QStringLiteral(".");
    return StripTrailingSeparators(root);
}

// The folder opened for reading its entries, without updating its access time where that is allowed;
// relative to a folder handles holds when they are given. -1 with errno set when it cannot be opened.
int OpenFolder(const std::string& bytes, CAmFolderHandles* handles = nullptr) {
    const int base = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;
    const auto open = [&](int flags) {
        return handles ? handles->Open(bytes, flags) : OpenLongPath(bytes, flags);
    };
    int fd = open(base | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = open(base);
    return fd;
}

} // namespace

QString AttributeText(uint32_t attributes) {
    QString text(5, QLatin1Char('-'));
    if (attributes & kAttrReadOnly)
        text[0] = QLatin1Char('r');
    if (attributes & kAttrArchive)
        text[1] = QLatin1Char('a');
    if (attributes & kAttrHidden)
        text[2] = QLatin1Char('h');
    if (attributes & kAttrSystem)
        text[3] = QLatin1Char('s');
    if (attributes & kAttrCompressed)
        text[4] = QLatin1Char('c');
    return text;
}

bool StatPath(const QString& path, FoundEntry& out) {
    const QString clean = StripTrailingSeparators(path);
    if (!IsAbsolutePath(clean)) {
        errno = ENOENT;
        return false;
    }
    if (clean == QLatin1String("/")) {
        const int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool ok = StatEntryImpl(fd, ".", out, DosSource::None);
        close(fd);
        out.name = clean;
        out.attributes &= ~kAttrHidden;
        return ok;
    }
    int startFd = -1;
    std::string rest;
    if (StartFolder::Resolve(EncodeFileName(clean), startFd, rest) && rest == ".") {
        // The folder the run began in is the one held, not what its name leads to now.
        const bool ok = StatEntryImpl(startFd, ".", out, DosSourceOf(startFd));
        out.name = PathFileName(clean);
        if (!out.name.startsWith(u'.'))
            out.attributes &= ~kAttrHidden;
        return ok;
    }
    const QString parent = ParentPath(clean);
    const int dirFd = OpenLongPath(EncodeFileName(parent), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    const std::string name = EncodeFileName(PathFileName(clean));
    FoundEntry own;
    bool ok = StatEntryImpl(dirFd, name.c_str(), own, DosSourceOf(dirFd));
    if (ok && (own.attributes & kAttrReparsePoint) && (own.attributes & kAttrDirectory)) {
        // A selected path is the folder it names: report the target as a folder.
        const int fd = openat(dirFd, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            FoundEntry target;
            if (StatEntryImpl(fd, ".", target, DosSourceOf(fd))) {
                target.attributes = (target.attributes & ~kAttrHidden) | (own.attributes & kAttrHidden);
                own = target;
                own.name = PathFileName(clean);
            }
            close(fd);
        }
    } else if (ok && (own.attributes & kAttrReparsePoint) && !own.danglingLink) {
        // A selected link to a file likewise is the file it names.
        struct statx target {};
        if (statx(dirFd, name.c_str(), AT_NO_AUTOMOUNT, kStatxMask, &target) == 0)
            FillFromStatx(target, own);
    }
    const int saved = errno;
    close(dirFd);
    errno = saved;
    if (ok)
        out = own;
    return ok;
}

CMorFileFind::CMorFileFind() = default;

CMorFileFind::~CMorFileFind() {
    Close();
}

void CMorFileFind::Close() {
    DropWindow(); // before the folder's descriptor goes
    m_reader.Close();
    m_keptFolder.Reset();
    m_hasNext = false;
    m_started = false;
    m_dirEnded = false;
    m_endErrno = 0;
    std::vector<FoundEntry>().swap(m_listing);
    std::string().swap(m_listingNames);
    m_listingNext = 0;
    m_listingNameAt = 0;
    m_listingEndErrno = 0;
}

bool CMorFileFind::FindFile(const QString& folder) {
    Close();
    m_root = SearchRoot(folder);
    const int fd = OpenFolder(EncodeFileName(m_root));
    if (fd < 0)
        return false;
    m_reader.Open(fd);
    m_started = true;
    m_dosSource = static_cast<int>(DosSourceOf(fd));
    return StartEntries();
}

bool CMorFileFind::FindFile(FolderListing listing) {
    Close();
    m_root = std::move(listing.folder);
    if (!listing.opened) {
        errno = listing.error;
        return false;
    }
    m_listing = std::move(listing.entries);
    m_listingNames = std::move(listing.names);
    m_listingNext = 0;
    m_listingNameAt = 0;
    m_listingEndErrno = listing.error;
    if (listing.rest)
        m_reader = std::move(*listing.rest);
    m_keptFolder = std::move(listing.keptFolder);
    m_dosSource = listing.dosSource;
    m_started = true;
    return StartEntries();
}

bool CMorFileFind::StartEntries() {
    if (!ReadAhead()) {
        const int saved = errno ? errno : ENOENT;
        Close();
        errno = saved;
        return false;
    }
    return true;
}

namespace {

// Hands what was read over to the listing: the buffers themselves when they are the listing's own, else
// copies at their size, so that reused buffers cost the listing two allocations.
void TakeEntries(FolderListing& listing, FolderReadBuffers& read, bool reused) {
    if (!reused) {
        listing.entries = std::move(read.entries);
        listing.names = std::move(read.names);
        return;
    }
    listing.entries.reserve(read.entries.size());
    std::move(read.entries.begin(), read.entries.end(), std::back_inserter(listing.entries));
    listing.names.assign(read.names);
}

} // namespace

FolderListing ReadFolderListing(const QString& folder, size_t maxEntries,
                                const std::function<bool()>& stopRequested, CAmFolderHandles* handles,
                                FolderReadBuffers* buffers, const KeepFolderFor& keepFolderFor) {
    FolderListing listing;
    listing.folder = SearchRoot(folder);
    const std::string bytes = EncodeFileName(listing.folder);
    const int fd = OpenFolder(bytes, handles);
    if (fd < 0) {
        listing.error = errno;
        return listing;
    }
    listing.opened = true;
    FolderReadBuffers own;
    FolderReadBuffers& read = buffers ? *buffers : own;
    read.reader.Open(fd);
    read.entries.clear();
    read.names.clear();
    const DosSource dos = DosSourceOf(fd);
    listing.dosSource = static_cast<int>(dos);
    bool ended = false;
    bool keep = false;
    while (read.entries.size() < maxEntries && !(stopRequested && stopRequested())) {
        CAmDirectoryReader::Entry entry;
        if (!read.reader.Next(entry)) {
            listing.error = errno;
            ended = true;
            break;
        }
        FoundEntry found;
        if (ExamineEntry(fd, entry.name, entry.type, dos, found, false)) {
            keep = keep || (keepFolderFor && keepFolderFor(entry.name, found));
            read.entries.push_back(std::move(found));
            read.names.append(entry.name, std::strlen(entry.name) + 1);
        }
    }
    if (ended && keep)
        listing.keptFolder = CAmHeldDescriptor(openat(fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (ended && handles)
        handles->Keep(bytes, read.reader.Release()); // for its subfolders
    else if (ended)
        read.reader.Close();
    else // the rest is read by the search that takes the listing
        listing.rest = std::make_unique<CAmDirectoryReader>(std::move(read.reader));
    TakeEntries(listing, read, buffers != nullptr);
    return listing;
}

// Entries are read from the folder in windows of up to 512 names; each is examined when it becomes the next.
struct CMorFileFind::EntryWindow {
    static constexpr size_t kSize = 512;

    struct Slot {
        std::string name;
        unsigned char type = DT_UNKNOWN;
    };

    std::vector<Slot> slots;
    size_t next = 0; // the next slot to hand out
};

void CMorFileFind::FillWindow() {
    if (!m_window)
        m_window = std::make_unique<EntryWindow>();
    EntryWindow& window = *m_window;
    window.slots.clear();
    window.next = 0;
    while (window.slots.size() < EntryWindow::kSize) {
        CAmDirectoryReader::Entry entry;
        if (!m_reader.Next(entry)) {
            m_dirEnded = true;
            m_endErrno = errno;
            break;
        }
        window.slots.push_back({entry.name, entry.type});
    }
}

void CMorFileFind::DropWindow() {
    m_window.reset();
}

bool CMorFileFind::ReadAhead() {
    m_hasNext = false;
    if (m_listingNext < m_listing.size()) {
        m_next = std::move(m_listing[m_listingNext++]);
        const std::string_view name(m_listingNames.c_str() + m_listingNameAt);
        m_next.name = DecodeFileName(name);
        m_listingNameAt += name.size() + 1;
        if (m_listingNext == m_listing.size()) {
            std::vector<FoundEntry>().swap(m_listing);
            std::string().swap(m_listingNames);
            m_listingNext = 0;
            m_listingNameAt = 0;
        }
        m_hasNext = true;
        return true;
    }
    if (!m_reader.IsOpen()) {
        errno = m_listingEndErrno;
        return false;
    }
    for (;;) {
        if (!m_window || m_window->next >= m_window->slots.size()) {
            if (m_dirEnded) {
                DropWindow();
                errno = m_endErrno;
                return false;
            }
            FillWindow();
            continue;
        }
        const EntryWindow::Slot& slot = m_window->slots[m_window->next++];
        FoundEntry found;
        if (ExamineEntry(m_reader.Fd(), slot.name.c_str(), slot.type, static_cast<DosSource>(m_dosSource),
                         found)) {
            m_next = std::move(found);
            m_hasNext = true;
            return true;
        }
    }
}

bool CMorFileFind::FindNextFile() {
    if (!m_hasNext)
        return false;
    m_found = std::move(m_next);
    ReadAhead();
    return m_hasNext;
}

QString CMorFileFind::GetFileName() const {
    return m_found.name;
}

QString CMorFileFind::GetFilePath() const {
    return JoinPath(m_root, m_found.name);
}

bool CMorFileFind::MatchesMask(uint32_t mask) const {
    return (m_found.attributes & mask) != 0;
}

bool CMorFileFind::IsDots() const {
    return IsDotsName(m_found.name);
}

bool CMorFileFind::IsDirectoryToEnter(bool directoryLinksAsDirectories) const {
    if (directoryLinksAsDirectories)
        return MatchesMask(kAttrDirectory);
    return MatchesMask(kAttrDirectory) && !MatchesMask(kAttrReparsePoint);
}

bool IsDirectoryToEnter(const FoundEntry& entry, bool directoryLinksAsDirectories) {
    if (!(entry.attributes & kAttrDirectory))
        return false;
    return directoryLinksAsDirectories || !(entry.attributes & kAttrReparsePoint);
}
