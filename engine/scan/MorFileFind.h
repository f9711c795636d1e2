#pragma once

#include "platform/FileTime.h"

#include <QString>
#include <cstdint>
#include <dirent.h>
#include <memory>
#include <sys/types.h>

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

// Reads the entry's metadata the way a search reports it: the entry itself for a directory link
// or a dangling link, the target for a link to a file. name is the last component of path.
// False (errno set) when the entry cannot be examined.
bool StatEntry(int dirFd, const char* name, FoundEntry& out);
// The same for a whole path of any length (following a final link like a selected folder does).
bool StatPath(const QString& path, FoundEntry& out);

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
    virtual bool FindNextFile();
    virtual void Close();

    virtual QString GetFileName() const;
    // The entry's path: the searched folder joined with the name.
    virtual QString GetFilePath() const;
    // The folder being searched.
    QString GetRoot() const { return m_root; }
    // True when any of the bits of mask is set for the current entry.
    virtual bool MatchesMask(uint32_t mask) const;
    virtual bool IsDots() const;

    bool IsDirectory() const { return MatchesMask(kAttrDirectory); }
    bool IsReparsePoint() const { return MatchesMask(kAttrReparsePoint); }
    uint64_t GetLength() const { return m_found.size; }
    FileTime GetCreationTime() const { return m_found.creationTime; }
    FileTime GetLastAccessTime() const { return m_found.lastAccessTime; }
    FileTime GetLastWriteTime() const { return m_found.lastWriteTime; }
    uint32_t GetAttributes() const { return m_found.attributes; }
    const FoundEntry& Found() const { return m_found; }

    // True for a directory to walk into: any directory when directory links count as directories,
    // otherwise a directory that is not a link.
    bool IsDirectoryToEnter(bool directoryLinksAsDirectories) const;

    // Makes the finder hold one entry that came from elsewhere (an archive entry), outside any search.
    void SetFound(const FoundEntry& entry) { m_found = entry; }

private:
    struct EntryWindow;
    bool ReadAhead();
    void FillWindow();
    void DropWindow();

    DIR* m_dir = nullptr;
    QString m_root;
    FoundEntry m_found;
    FoundEntry m_next;
    bool m_hasNext = false;
    bool m_started = false;
    int m_dosSource = 0;
    // Names read from the folder ahead of the current entry.
    std::unique_ptr<EntryWindow> m_window;
    bool m_dirEnded = false;
    int m_endErrno = 0;
};
