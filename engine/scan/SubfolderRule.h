#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <unordered_map>
#include <utility>
#include <vector>

struct FolderListing;
struct FoundEntry;

// The folders from a selected path down to one folder of a walk, by identity, nearest first. Shared
// by the folders below, so that a subfolder's chain is one link more.
struct FolderChain {
    dev_t device = 0;
    ino_t inode = 0;
    mutable std::shared_ptr<const FolderChain> up; // let go of by the destructor
    QString path;                                  // empty below the folders the walk itself is in

    // Lets go of the folders above that only this one holds one after another, not by one destructor
    // call per level.
    ~FolderChain();

    // The folder of the chain that has this identity, or null; looks at no more than limit folders.
    static const FolderChain* Find(const FolderChain* chain, dev_t device, ino_t inode,
                                   size_t limit = SIZE_MAX);
};

// The folders of a walk's own chain by identity, kept as the walk goes down and up, so that a way
// back into one of them is found without going through the chain.
class CAmFolderChainIndex {
public:
    void Push(const FolderChain* folder);
    void Pop(const FolderChain* folder);
    // The nearest folder of the chain with this identity, or null.
    const FolderChain* Find(dev_t device, ino_t inode) const;

private:
    struct IdentityHash {
        size_t operator()(const std::pair<dev_t, ino_t>& id) const noexcept {
            return std::hash<ino_t>()(id.second) ^ (std::hash<dev_t>()(id.first) * 0x9E3779B97F4A7C15ull);
        }
    };
    std::unordered_map<std::pair<dev_t, ino_t>, std::vector<const FolderChain*>, IdentityHash> m_folders;
};

// Where a folder stands in a walk: all that decides which of its subfolders the walk enters.
struct WalkPosition {
    int32_t level = 0;                        // of the folder, the selected path's being 0
    QString walkRoot;                         // the selected path (or network share) the walk is in
    std::shared_ptr<const FolderChain> chain; // the folder and those above it
    // The chain by identity, when the walk keeps it for its own position; without it a way back is
    // looked for among the nearest folders of the chain only (a read ahead, which the walk checks).
    const CAmFolderChainIndex* index = nullptr;
};

// The walk's rule for the subfolders of a folder it reads with its subfolders: a directory (a
// directory link by the option) that is no FIFO or device, within the recursion limit, no pseudo
// file system, and no way back into a folder of the chain. Depends on nothing but its arguments, so
// that any thread can apply it.
class CAmSubfolderRule {
public:
    CAmSubfolderRule(bool directoryLinksAsDirectories, bool limitRecursion, int32_t recursionLevel);

    // Whether the walk enters entry, a subfolder found at path child in the folder at position.
    bool Enters(const FoundEntry& entry, const QString& child, const WalkPosition& position) const;
    // Whether a folder or archive found at path child in the folder at position lies within the
    // recursion limit, outside the pseudo file systems and leads back into no folder of the chain.
    bool Allows(const FoundEntry& entry, const QString& child, const WalkPosition& position) const;

    struct Subfolder {
        QString path;
        WalkPosition position;
    };
    // The subfolders of a listing read at position that the walk enters, in listing order, each with
    // its own position; a subfolder whose identity is unknown has no chain (what is above it is then
    // not known either).
    std::vector<Subfolder> SubfoldersToEnter(const FolderListing& listing,
                                             const WalkPosition& position) const;

private:
    bool m_linksAsDirectories;
    bool m_limitRecursion;
    int32_t m_recursionLevel;
};
