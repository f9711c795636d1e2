#include "engine/scan/SubfolderRule.h"

#include "engine/scan/MorFileFind.h"
#include "platform/FileNameCodec.h"
#include "platform/Paths.h"

#include <string_view>

namespace {

const QString kPseudoFolders[] = {QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev"),
                                  QStringLiteral("/run")};

// Folders of the kernel's and the system's own that a walk enters only when walkRoot lies in them.
bool IsPseudoFileSystemPath(const QString& path, const QString& walkRoot) {
    for (const QString& pseudo : kPseudoFolders) {
        if (IsPathInside(path, pseudo) && !IsPathInside(walkRoot, pseudo))
            return true;
    }
    return false;
}

// Folders of a chain a read ahead looks through for a way back: a longer loop is read ahead until the
// read-ahead's bound, never walked.
constexpr size_t kReadAheadLoopDepth = 1024;

} // namespace

FolderChain::~FolderChain() {
    std::shared_ptr<const FolderChain> next = std::move(up);
    while (next && next.use_count() == 1)
        next = std::move(next->up); // the folder let go of has nothing above it left to let go of
}

const FolderChain* FolderChain::Find(const FolderChain* chain, dev_t device, ino_t inode, size_t limit) {
    for (; chain && limit > 0; chain = chain->up.get(), --limit) {
        if (chain->device == device && chain->inode == inode)
            return chain;
    }
    return nullptr;
}

void CAmFolderChainIndex::Push(const FolderChain* folder) {
    m_folders[{folder->device, folder->inode}].push_back(folder);
}

void CAmFolderChainIndex::Pop(const FolderChain* folder) {
    const auto it = m_folders.find({folder->device, folder->inode});
    if (it == m_folders.end())
        return;
    it->second.pop_back();
    if (it->second.empty())
        m_folders.erase(it);
}

const FolderChain* CAmFolderChainIndex::Find(dev_t device, ino_t inode) const {
    const auto it = m_folders.find({device, inode});
    return it == m_folders.end() ? nullptr : it->second.back();
}

CAmSubfolderRule::CAmSubfolderRule(bool directoryLinksAsDirectories, bool limitRecursion,
                                   int32_t recursionLevel)
    : m_linksAsDirectories(directoryLinksAsDirectories), m_limitRecursion(limitRecursion),
      m_recursionLevel(recursionLevel) {}

bool CAmSubfolderRule::Enters(const FoundEntry& entry, const QString& child,
                              const WalkPosition& position) const {
    return IsDirectoryToEnter(entry, m_linksAsDirectories) && !entry.special &&
           Allows(entry, child, position);
}

bool CAmSubfolderRule::Allows(const FoundEntry& entry, const QString& child,
                              const WalkPosition& position) const {
    if (m_limitRecursion && position.level >= m_recursionLevel)
        return false;
    if (!entry.networkItem && IsPseudoFileSystemPath(child, position.walkRoot))
        return false;
    if (entry.inode == 0)
        return true;
    return position.index
               ? !position.index->Find(entry.device, entry.inode)
               : !FolderChain::Find(position.chain.get(), entry.device, entry.inode, kReadAheadLoopDepth);
}

std::vector<CAmSubfolderRule::Subfolder>
CAmSubfolderRule::SubfoldersToEnter(const FolderListing& listing, const WalkPosition& position) const {
    std::vector<Subfolder> folders;
    size_t nameAt = 0;
    for (const FoundEntry& entry : listing.entries) {
        const std::string_view name(listing.names.c_str() + nameAt);
        nameAt += name.size() + 1;
        if (!(entry.attributes & kAttrDirectory) || name == "." || name == "..")
            continue;
        QString child = JoinPath(listing.folder, DecodeFileName(name));
        if (!Enters(entry, child, position))
            continue;
        WalkPosition below{position.level + 1, position.walkRoot, nullptr};
        // Without its path: the read-ahead that holds such chains needs only the identities, and the
        // walk names a way back from its own chain.
        if (entry.inode != 0)
            below.chain = std::make_shared<const FolderChain>(
                FolderChain{entry.device, entry.inode, position.chain, {}});
        folders.push_back({std::move(child), std::move(below)});
    }
    return folders;
}
