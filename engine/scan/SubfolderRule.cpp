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

} // namespace

const FolderChain* FolderChain::Find(const FolderChain* chain, dev_t device, ino_t inode) {
    for (; chain; chain = chain->up.get()) {
        if (chain->device == device && chain->inode == inode)
            return chain;
    }
    return nullptr;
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
    return entry.inode == 0 || !FolderChain::Find(position.chain.get(), entry.device, entry.inode);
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
        if (entry.inode != 0) {
            below.chain = std::make_shared<const FolderChain>(
                FolderChain{entry.device, entry.inode, position.chain, child});
        }
        folders.push_back({std::move(child), std::move(below)});
    }
    return folders;
}
