#pragma once

#include "platform/DirectoryReader.h"
#include "platform/FileTime.h"
#include "platform/HeldDescriptor.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// Attribute bits of a found entry (the values a listing's attribute text and filters are built on).
constexpr uint32_t kAttrReadOnly = 0x1;
constexpr uint32_t kAttrHidden = 0x2;
constexpr uint32_t kAttrSystem = 0x4;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;
constexpr uint32_t kAttrReparsePoint = 0x400; // a symbolic link
constexpr uint32_t kAttrCompressed = 0x800;

// The five-letter attribute text "rahsc" of an attribute set, "-" for each bit that is clear.
QString AttributeText(uint32_t attributes);

// What a search reports about one entry.
struct FoundEntry {
    QString name;
    uint32_t attributes = 0;
    uint64_t size = 0;
    FileTime creationTime = 0; // 0 when the file system keeps no birth time
    FileTime lastAccessTime = 0;
    FileTime lastWriteTime = 0;
    bool special = false;      // FIFO, socket or device: listed, never opened
    bool danglingLink = false; // a symbolic link whose target cannot be reached
    bool networkItem = false;  // a level of the mounted network (protocol, server, share), no file
    int error = 0;             // errno when the entry is listed but could not be examined
    // Identity of the folder the entry leads to (the target of a directory link), for loop detection.
    dev_t device = 0;
    ino_t inode = 0;
};

// True for a directory to walk into: any directory when directory links count as directories,
// otherwise a directory that is not a link.
bool IsDirectoryToEnter(const FoundEntry& entry, bool directoryLinksAsDirectories);

// Reads the metadata of a path of any length the way a search reports its entries: a link's own size and
// times (lstat), with the target's identity for a directory link; a final link to a folder is followed,
// as for a selected folder. False (errno set) when the entry cannot be examined.
bool StatPath(const QString& path, FoundEntry& out);

// A folder's entries read ahead of its search, in the order a search reports them (the dots included).
// Move-only: a listing cut short keeps the folder open to be read on from where its entries end.
struct FolderListing {
    QString folder; // the searched folder, as a search names it
    // The entries without their names, which are kept as bytes in names, each ended by a NUL: the
    // search that takes the listing decodes them, so that the names are made where they are used.
    std::vector<FoundEntry> entries;
    std::string names;
    bool opened = false; // false: the folder could not be opened, error tells why
    int error = 0;       // errno of the failed open, or of a read that ended the folder early
    std::unique_ptr<CAmDirectoryReader> rest; // set when the entries stop before the folder's end
    // The folder itself (O_PATH), kept where an entry asked for it and the folder was read to its end:
    // the search that takes the listing acts on its entries there, wherever the folder's path leads by then.
    CAmHeldDescriptor keptFolder;
    int dosSource = 0;
};

// Whether the folder of an entry (its name as bytes) is kept open with the listing.
using KeepFolderFor = std::function<bool(const char* name, const FoundEntry& entry)>;

class CAmFolderHandles;

// Room to gather a folder's entries in, kept by a thread that reads one folder after another.
struct FolderReadBuffers {
    CAmDirectoryReader reader;
    std::vector<FoundEntry> entries;
    std::string names;
};

// Reads a folder the way a search does, up to maxEntries entries (the rest stays in the listing's open
// folder). Stops early, keeping the folder open, once stopRequested (when given) answers true. With
// handles, the folder is opened relative to a parent they hold, and once read to its end handed to
// them for its own subfolders.
// With buffers, the entries are gathered there and the listing gets them at their size. Where keepFolderFor
// answers true for an entry, the listing keeps its folder.
FolderListing ReadFolderListing(const QString& folder, size_t maxEntries,
                                const std::function<bool()>& stopRequested = {},
                                CAmFolderHandles* handles = nullptr, FolderReadBuffers* buffers = nullptr,
                                const KeepFolderFor& keepFolderFor = {});

// A folder search: lists every entry of one folder (the dots included) with its metadata, never
// opening an entry. Paths of any length; names are bytes decoded losslessly.
// Usage: while the last of FindFile/FindNextFile returned true, FindNextFile makes the next entry
// current; the call that makes the last entry current returns false.
class CMorFileFind {
public:
    CMorFileFind();
    virtual ~CMorFileFind();
    CMorFileFind(const CMorFileFind&) = delete;
    CMorFileFind& operator=(const CMorFileFind&) = delete;

    // Starts a search on a folder (a trailing "*.*" pattern is accepted and ignored). False with errno
    // set when the folder cannot be listed.
    virtual bool FindFile(const QString& folder);
    // The same search over a listing read before: hands out its entries, then reads on from where a
    // listing cut short ends. False with errno set as FindFile would.
    bool FindFile(FolderListing listing);
    virtual bool FindNextFile();
    virtual void Close();

    virtual QString GetFileName() const;
    // The entry's path: the searched folder joined with the name.
    virtual QString GetFilePath() const;
    // True when any of the bits of mask is set for the current entry.
    virtual bool MatchesMask(uint32_t mask) const;
    virtual bool IsDots() const;

    bool IsDirectory() const { return MatchesMask(kAttrDirectory); }
    bool IsReparsePoint() const { return MatchesMask(kAttrReparsePoint); }
    const FoundEntry& Found() const { return m_found; }
    // The searched folder's descriptor, through which its entries were read (not the caller's): the
    // search's own while it holds the folder, or the one its listing kept; -1 when neither.
    int FolderDescriptor() const { return m_reader.IsOpen() ? m_reader.Fd() : m_keptFolder.Get(); }

    // The same for the current entry.
    bool IsDirectoryToEnter(bool directoryLinksAsDirectories) const;

    // Makes the finder hold one entry that came from elsewhere (an archive entry), outside any search.
    void SetFound(const FoundEntry& entry) { m_found = entry; }

private:
    struct EntryWindow;
    bool ReadAhead();
    bool StartEntries();
    void FillWindow();
    void DropWindow();

    CAmDirectoryReader m_reader;    // open while entries are left to read from the folder
    CAmHeldDescriptor m_keptFolder; // the folder a listing kept
    QString m_root;
    FoundEntry m_found;
    FoundEntry m_next;
    bool m_hasNext = false;
    bool m_started = false;
    int m_dosSource = 0;
    // A listing read before, handed out from m_listingNext on; its end errno once it is used up.
    std::vector<FoundEntry> m_listing;
    std::string m_listingNames; // their names, from m_listingNameAt on
    size_t m_listingNext = 0;
    size_t m_listingNameAt = 0;
    int m_listingEndErrno = 0;
    // Names read from the folder ahead of the current entry.
    std::unique_ptr<EntryWindow> m_window;
    bool m_dirEnded = false;
    int m_endErrno = 0;
};
