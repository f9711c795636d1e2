#pragma once

#include "platform/FileTime.h"

#include <QString>
#include <map>
#include <string>
#include <vector>

// A folder tree built on disk for the finder and scan tests, removed again by the destructor.
// Paths inside it are byte strings relative to its root.
class ScanFixture {
public:
    ScanFixture();
    ~ScanFixture();
    ScanFixture(const ScanFixture&) = delete;
    ScanFixture& operator=(const ScanFixture&) = delete;

    const std::string& Root() const { return m_root; }
    QString RootPath() const;

    void Folder(const std::string& rel);
    void File(const std::string& rel, size_t size);
    void Link(const std::string& rel, const std::string& target);
    void Fifo(const std::string& rel);
    void Mode(const std::string& rel, unsigned mode);
    // Sets access and modification time (seconds and nanoseconds since 1970), the entry itself for a link.
    void Times(const std::string& rel, int64_t seconds, long nanoseconds = 0);
    // A chain of folders below rel whose path from the root exceeds minBytes; returns the deepest one.
    std::string LongChain(const std::string& rel, size_t minBytes);

    // The standard tree of the scan tests: nested folders, hidden files, case variants, names with
    // invalid UTF-8, backslashes and newlines, links to files and folders, a link loop, a dangling
    // link, a FIFO, an unreadable folder and a path over 4096 bytes.
    void BuildStandardTree(FileTime now);

private:
    std::string Abs(const std::string& rel) const;
    std::vector<std::string> m_locked;
    std::string m_root;
};

// One line of `find -printf`: type (%y), target type (%Y), size, mtime and the relative path.
struct FindRow {
    char type = 0;
    char targetType = 0;
    uint64_t size = 0;
    FileTime lastWrite = 0;
    int depth = 0;
};

// Runs GNU find on root (-L follows links) with extra arguments and returns its rows keyed by the
// relative path (%P, bytes).
std::map<std::string, FindRow> RunFind(const std::string& root, bool followLinks,
                                       const std::vector<std::string>& extra = {});
// "%T@" as printed by find, converted to a file time.
FileTime ParseFindTime(const std::string& text);
