/*
 * Wraps one descriptor so it is closed exactly once: a move hands it over and leaves the source at
 * -1, so only the last holder's Reset or destructor closes it.
 */
#pragma once

#include <unistd.h>
#include <utility>

// A descriptor that is closed with its holder; move-only. -1 holds nothing.
class CAmHeldDescriptor {
public:
    CAmHeldDescriptor() = default;
    explicit CAmHeldDescriptor(int fd) : m_fd(fd) {}
    ~CAmHeldDescriptor() { Reset(); }
    CAmHeldDescriptor(CAmHeldDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    CAmHeldDescriptor& operator=(CAmHeldDescriptor&& other) noexcept {
        // A self-move would otherwise close the descriptor it keeps.
        if (this != &other) {
            Reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    CAmHeldDescriptor(const CAmHeldDescriptor&) = delete;
    CAmHeldDescriptor& operator=(const CAmHeldDescriptor&) = delete;

    int Get() const { return m_fd; }
    void Reset() {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};
