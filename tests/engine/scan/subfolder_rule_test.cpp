#include "engine/scan/MorFileFind.h"
#include "engine/scan/SubfolderRule.h"
#include "platform/FileNameCodec.h"
#include "tests/support/scan_fixture_helpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace {

// A listing of the given folder whose entries are directories with the given names (identity: inode
// i + 100 on device 1), plus the dots.
FolderListing DirectoryListing(const QString& folder, const std::vector<std::string>& names) {
    FolderListing listing;
    listing.folder = folder;
    listing.opened = true;
    ino_t inode = 100;
    for (const std::string& name : std::vector<std::string>{".", ".."}) {
        FoundEntry dots;
        dots.attributes = kAttrDirectory;
        listing.entries.push_back(dots);
        listing.names.append(name.c_str(), name.size() + 1);
    }
    for (const std::string& name : names) {
        FoundEntry entry;
        entry.attributes = kAttrDirectory;
        entry.device = 1;
        entry.inode = inode++;
        listing.entries.push_back(entry);
        listing.names.append(name.c_str(), name.size() + 1);
    }
    return listing;
}

std::set<QString> Paths(const std::vector<CAmSubfolderRule::Subfolder>& subfolders) {
    std::set<QString> paths;
    for (const auto& s : subfolders)
        paths.insert(s.path);
    return paths;
}

} // namespace

// The subfolders the walk enters, by the recursion limit, the pseudo file systems, and the folders
// above (a way back into one of them is no subfolder to enter).
TEST(SubfolderRule, EntersBySettingsAndPosition) {
    const auto chainOf = [](ino_t inode) {
        return std::make_shared<const FolderChain>(FolderChain{1, inode, nullptr, {}});
    };
    struct Case {
        const char* what;
        QString folder;
        int32_t level;
        QString walkRoot;
        std::shared_ptr<const FolderChain> chain;
        bool limit;
        std::set<QString> expected;
    } const cases[] = {
        {"all", "/t", 0, "/t", nullptr, false, {"/t/a", "/t/b", "/t/c"}},
        {"below the limit", "/t", 1, "/t", nullptr, true, {"/t/a", "/t/b", "/t/c"}},
        {"at the limit", "/t", 2, "/t", nullptr, true, {}},
        {"a way back up", "/t", 0, "/t", chainOf(101), false, {"/t/a", "/t/c"}},
        {"pseudo file systems", "/", 0, "/", nullptr, false, {"/a", "/b", "/c"}},
        {"inside the selected one", "/", 0, "/proc", nullptr, false, {"/a", "/b", "/c", "/proc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CAmSubfolderRule rule(false, c.limit, 2);
        std::vector<std::string> names = {"a", "b", "c"};
        if (c.folder == QLatin1String("/"))
            names.insert(names.end(), {"proc", "sys", "dev", "run"});
        const auto subfolders = rule.SubfoldersToEnter(DirectoryListing(c.folder, names),
                                                       WalkPosition{c.level, c.walkRoot, c.chain});
        EXPECT_EQ(Paths(subfolders), c.expected);
        for (const auto& s : subfolders) {
            EXPECT_EQ(s.position.level, c.level + 1);
            EXPECT_EQ(s.position.walkRoot, c.walkRoot);
            ASSERT_NE(s.position.chain, nullptr);
            EXPECT_EQ(s.position.chain->up, c.chain); // one link more
        }
    }
}

// On a folder read from disk: directories only (links by the option), never a FIFO, names decoded as
// a search decodes them, a subfolder that cannot be examined entered without a chain.
TEST(SubfolderRule, EntersTheDirectoriesOfAListing) {
    ScanFixture fx;
    fx.Folder("plain");
    fx.Folder("bad\xff"
              "name");
    fx.Folder("new\nline");
    fx.File("file", 3);
    fx.Fifo("fifo");
    fx.Link("linkdir", "plain");
    fx.Link("linkfile", "file");
    const QString root = fx.RootPath();
    const QString bad = root + QLatin1Char('/') +
                        DecodeFileName("bad\xff"
                                       "name");
    const std::set<QString> directories = {root + "/plain", bad, root + "/new\nline"};
    for (const bool linksAsDirs : {false, true}) {
        SCOPED_TRACE(linksAsDirs);
        const CAmSubfolderRule rule(linksAsDirs, false, 0);
        const auto subfolders =
            rule.SubfoldersToEnter(ReadFolderListing(root, SIZE_MAX), WalkPosition{0, root, {}});
        std::set<QString> expected = directories;
        if (linksAsDirs)
            expected.insert(root + "/linkdir");
        EXPECT_EQ(Paths(subfolders), expected);
        for (const auto& s : subfolders)
            EXPECT_NE(s.position.chain, nullptr);
    }
    FolderListing unknown = DirectoryListing(root, {"x"});
    unknown.entries.back().inode = 0; // listed, not examined
    const auto subfolders =
        CAmSubfolderRule(false, false, 0).SubfoldersToEnter(unknown, WalkPosition{0, root, {}});
    ASSERT_EQ(subfolders.size(), 1u);
    EXPECT_EQ(subfolders[0].position.chain, nullptr);
}

// A chain as deep as a walk can go is let go of without one destructor call per level.
TEST(SubfolderRule, ADeepChainIsLetGoOf) {
    constexpr ino_t kDepth = 1000000;
    auto chain = std::make_shared<const FolderChain>(FolderChain{1, 1, nullptr, {}});
    const std::weak_ptr<const FolderChain> top = chain;
    for (ino_t inode = 2; inode <= kDepth; ++inode)
        chain = std::make_shared<const FolderChain>(FolderChain{1, inode, chain, {}});
    EXPECT_EQ(FolderChain::Find(chain.get(), 1, 1), top.lock().get());
    EXPECT_EQ(FolderChain::Find(chain.get(), 1, 1, kDepth - 1), nullptr); // beyond the limit
    chain.reset();
    EXPECT_TRUE(top.expired());
}
