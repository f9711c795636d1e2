#pragma once

// Gives the file open at to everything of the file open at from that a replacement by rename would
// otherwise lose: owner, group, permission bits (set-id and sticky bits included), extended attributes
// (access lists among them) and the inode flags of chattr. False, leaving to partly changed, when the kernel
// refuses any of it (another user's file for a user who is not root, an attribute this user may not read or
// set).
bool TakeOverAttributes(int from, int to);

#include <string>

// The value of the file's extended attribute name; false (value empty) where it has none or it cannot be
// read.
bool ReadAttribute(int fd, const char* name, std::string& value);
