#pragma once

// /proc/sys/fs/protected_symlinks set for the life of the object, and the value found put back when it goes
// (a failed assertion returns through the destructor too; a restore that fails fails the test).
// The setting is the machine's: from the first Set on, the object holds an exclusive lock (flock) on the
// setting's file, so that a test in another process that sets it waits instead of overlapping, whether
// it runs in the same ctest run or in another. Under ctest every test of a file that includes this header
// also takes the resource lock "protected_symlinks" (tests/support/protected_symlinks.cmake), so that such
// tests do not wait for each other inside ctest's parallel slots. Holders in one process share the lock, and
// the inner of two nested holders puts back the outer one's value.
class CProtectedSymlinks {
public:
    CProtectedSymlinks() = default;
    ~CProtectedSymlinks();
    CProtectedSymlinks(const CProtectedSymlinks&) = delete;
    CProtectedSymlinks& operator=(const CProtectedSymlinks&) = delete;

    // Sets the value ('0', '1' or '2'); false where it cannot be written (not root, a read-only /proc/sys).
    bool Set(char value);

private:
    bool m_holding = false;
    char m_old = 0;
};
