#pragma once

#include <cstddef>
#include <memory>

// Reads the entries of an open folder with getdents64, in the kernel's order as readdir would, into
// a buffer of its own that it keeps from one folder to the next (no stat of the folder, no flag
// changes, no buffer per folder). Owns the folder's descriptor while it reads it.
class CAmDirectoryReader {
public:
    struct Entry {
        const char* name = nullptr; // valid until the next call
        unsigned char type = 0;     // DT_* as the directory entry tells
    };

    CAmDirectoryReader() = default;
    ~CAmDirectoryReader();
    CAmDirectoryReader(CAmDirectoryReader&& other) noexcept;
    CAmDirectoryReader& operator=(CAmDirectoryReader&& other) noexcept;
    CAmDirectoryReader(const CAmDirectoryReader&) = delete;
    CAmDirectoryReader& operator=(const CAmDirectoryReader&) = delete;

    // Starts on the folder open at fd, which the reader closes when it is done with it.
    void Open(int fd);
    void Close();
    // Ends the reading without closing the folder: its descriptor, now the caller's (-1 when none).
    int Release();
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

    // The next entry; false at the end (errno 0) or when the folder cannot be read on (errno set).
    bool Next(Entry& entry);

private:
    static constexpr size_t kBufferSize = 32768;

    int m_fd = -1;
    std::unique_ptr<char[]> m_buffer;
    size_t m_filled = 0; // bytes the last read put in the buffer
    size_t m_next = 0;   // offset of the next entry in it
};
