#pragma once

// /proc/sys/fs/protected_symlinks set for the life of the object, and put back after.
class CProtectedSymlinks {
public:
    CProtectedSymlinks() = default;
    ~CProtectedSymlinks();
    CProtectedSymlinks(const CProtectedSymlinks&) = delete;
    CProtectedSymlinks& operator=(const CProtectedSymlinks&) = delete;

    // Sets the value ('0', '1' or '2'); false where it cannot be written (not root, a read-only /proc/sys).
    bool Set(char value);

private:
    char m_old = 0;
};
