#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Descriptors of the folders read last, so that a folder inside one of them is opened relative to it
// (openat on the parent) instead of by its whole path, which the kernel would walk again component by
// component. Holds at most capacity descriptors, dropping the oldest; closes them all when it goes.
class CAmFolderHandles {
public:
    explicit CAmFolderHandles(size_t capacity = 64) : m_capacity(capacity) {}
    ~CAmFolderHandles();
    CAmFolderHandles(const CAmFolderHandles&) = delete;
    CAmFolderHandles& operator=(const CAmFolderHandles&) = delete;

    // Opens the folder at path (file-name bytes) with flags, relative to its parent when the parent is
    // held, else by the whole path. The descriptor is the caller's. -1 with errno set when it cannot
    // be opened.
    int Open(const std::string& path, int flags);
    // Takes over the descriptor of the folder at path (one Open gave, done with), for its subfolders.
    void Keep(const std::string& path, int fd);

private:
    struct Held {
        std::string path;
        int fd = -1;
    };

    int Find(const std::string& path) const;

    size_t m_capacity;
    std::vector<Held> m_held; // a ring: m_next is the oldest once it is full
    size_t m_next = 0;
};
