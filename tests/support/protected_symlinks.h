#pragma once

#include <string>

// One of the kernel's fs.protected_* settings (protected_symlinks, protected_regular, protected_fifos) held
// on (at least 1) for the life of the object. Where the machine's value is 0 it is raised to 1, and put back
// once the last holder in the process goes; where it is on already, nothing is written. The setting is never
// lowered below the machine's value.
// The setting is the machine's: from TurnOn on, the object holds an exclusive lock (flock) on the setting's
// file, so that a test in another process that needs it waits instead of having it put back under it,
// whether it runs in the same ctest run or in another. Under ctest every test of a file that includes this
// header also takes the resource lock "protected_symlinks" (tests/support/protected_symlinks.cmake), so that
// such tests do not wait for each other inside ctest's parallel slots. Holders in one process share the lock.
class CProtectedSetting {
public:
    // name: the setting's name below /proc/sys/fs.
    explicit CProtectedSetting(const char* name);
    ~CProtectedSetting();
    CProtectedSetting(const CProtectedSetting&) = delete;
    CProtectedSetting& operator=(const CProtectedSetting&) = delete;

    // Holds the protection on. Empty when it is on; otherwise why it is not, for a skip: the setting cannot
    // be read, or it is 0 and cannot be raised (not root, a read-only /proc/sys).
    [[nodiscard]] std::string TurnOn();

private:
    std::string m_path;
    bool m_holding = false;
};

// fs.protected_symlinks, which most tests of links need.
class CProtectedSymlinks : public CProtectedSetting {
public:
    CProtectedSymlinks() : CProtectedSetting("protected_symlinks") {}
};
