#pragma once

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>

// What a file carries besides its data and that a file put at its name by rename would not have: owner,
// group, permission bits (set-id and sticky bits included), extended attributes (access lists among them)
// and the inode flags of chattr. Read from one file at one moment and given to another as a write into the
// first would leave it.
class CAmFileAttributes {
public:
    // Reads them through fd; false (errno set) where any cannot be read. A file system that keeps no extended
    // attributes or inode flags gives none.
    bool Read(int fd);
    // Makes the file open at fd carry these, less what a write by this process into a file that has them
    // clears (set-id bits, a file capability), as the kernel decides it for fd itself: any other extended
    // attribute goes, but the one named own, which fd keeps as it has it (nullptr: none). False (errno set),
    // fd then partly changed, where the kernel refuses any of it (another user's owner for a user who is not
    // root, an attribute this user may not set).
    bool GiveTo(int fd, const char* own = nullptr) const;

    bool operator==(const CAmFileAttributes&) const = default;

private:
    uid_t m_owner = 0;
    gid_t m_group = 0;
    mode_t m_mode = 0;
    std::map<std::string, std::string> m_attributes;
    std::optional<int> m_inodeFlags;
};
