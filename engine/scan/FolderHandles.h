#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Descriptors of the folders opened last, so that a folder inside one of them is opened relative to it
// (openat on the parent) instead of by its whole path, which the kernel would walk again component by
// component. Holds at most capacity descriptors, dropping the oldest; closes them all when it goes.
class CAmFolderHandles {
public:
    explicit CAmFolderHandles(size_t capacity = 64) : m_capacity(capacity) {}
    ~CAmFolderHandles();
    CAmFolderHandles(const CAmFolderHandles&) = delete;
    CAmFolderHandles& operator=(const CAmFolderHandles&) = delete;

    // Opens the folder at path (file-name bytes) with flags, relative to its parent when the parent is
    // held, else by the whole path; keeps a descriptor of it. -1 with errno set when it cannot be opened.
    int Open(const std::string& path, int flags);

private:
    struct Held {
        std::string path;
        int fd = -1;
    };

    int Find(const std::string& path) const;
    void Keep(const std::string& path, int fd);

    size_t m_capacity;
    std::vector<Held> m_held; // a ring: m_next is the oldest once it is full
    size_t m_next = 0;
};
