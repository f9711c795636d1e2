#pragma once

#include <map>
#include <set>
#include <string>

// Gives the file open at to everything of the file open at from that a replacement by rename would
// otherwise lose: owner, group, permission bits (set-id and sticky bits included), extended attributes
// (access lists among them) and the inode flags of chattr. False, leaving to partly changed, when the kernel
// refuses any of it (another user's file for a user who is not root, an attribute this user may not read or
// set). given, where asked, gets the names of the extended attributes that were to be given.
bool TakeOverAttributes(int from, int to, std::set<std::string>* given = nullptr);

// Gives each extended attribute named in names back the value it has in own, or removes it from fd where own
// has none; one fd lacks is no failure.
bool GiveBackAttributes(int fd, const std::set<std::string>& names,
                        const std::map<std::string, std::string>& own);

// fd's extended attributes and their values; false when they cannot be read.
bool ReadAttributes(int fd, std::map<std::string, std::string>& values);

// The names of fd's extended attributes; false when they cannot be read (none where the file system keeps
// none).
bool ListAttributes(int fd, std::set<std::string>& names);

// The inode flags of chattr: false where they cannot be read (a file system that keeps none).
bool ReadInodeFlags(int fd, int& flags);
// Sets them, unless they are so already.
bool SetInodeFlags(int fd, int flags);

// The value of the file's extended attribute name; false (value empty) where it has none or it cannot be
// read.
bool ReadAttribute(int fd, const char* name, std::string& value);
