/*
 * Reads directory entries with getdents64 into a buffer it reuses across folders. m_filled and
 * m_next track the current batch, so Next hands out one record per call and refills the buffer
 * only when the batch is used up. Close resets the batch but keeps the buffer.
 */
#include "platform/DirectoryReader.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <unistd.h>
#include <utility>

CAmDirectoryReader::~CAmDirectoryReader() {
    Close();
}

CAmDirectoryReader::CAmDirectoryReader(CAmDirectoryReader&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_buffer(std::move(other.m_buffer)),
      m_filled(std::exchange(other.m_filled, 0)), m_next(std::exchange(other.m_next, 0)) {}

CAmDirectoryReader& CAmDirectoryReader::operator=(CAmDirectoryReader&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_buffer = std::move(other.m_buffer);
        m_filled = std::exchange(other.m_filled, 0);
        m_next = std::exchange(other.m_next, 0);
    }
    return *this;
}

void CAmDirectoryReader::Open(int fd) {
    Close();
    m_fd = fd;
}

void CAmDirectoryReader::Close() {
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_filled = 0;
    m_next = 0;
}

int CAmDirectoryReader::Release() {
    // The descriptor is taken out before Close, so Close only resets the batch and does not close
    // it.
    const int fd = std::exchange(m_fd, -1);
    Close();
    return fd;
}

bool CAmDirectoryReader::Next(Entry& entry) {
    // errno is cleared first so that a false return with errno 0 means the end. An error from
    // getdents64 keeps its own errno.
    errno = 0;
    if (m_fd < 0)
        return false;
    for (;;) {
        if (m_next >= m_filled) {
            // The buffer is allocated on the first read only and then kept for later folders.
            if (!m_buffer)
                m_buffer = std::make_unique<char[]>(kBufferSize);
            const ssize_t n = getdents64(m_fd, m_buffer.get(), kBufferSize);
            if (n <= 0) {
                if (n == 0)
                    errno = 0;
                m_filled = 0;
                m_next = 0;
                return false;
            }
            m_filled = static_cast<size_t>(n);
            m_next = 0;
        }
        // The kernel's records: d_reclen keeps each inside what it returned.
        const auto* record = reinterpret_cast<const struct dirent64*>(m_buffer.get() + m_next);
        const size_t length = record->d_reclen;
        // A zero length would repeat the same record forever, and an oversize one would read past
        // the batch. Either case ends the reading with EIO.
        if (length == 0 || length > m_filled - m_next) {
            errno = EIO;
            m_next = m_filled;
            return false;
        }
        m_next += length;
        if (record->d_ino == 0)
            continue; // a deleted entry, which readdir skips too
        // The name points into the buffer, so the next refill overwrites it.
        entry.name = record->d_name;
        entry.type = record->d_type;
        return true;
    }
}
