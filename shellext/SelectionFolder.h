#pragma once

#include <string>

// The private folder (mode 0700) that holds one launch's selection file, in $XDG_RUNTIME_DIR when it is set,
// else in $TMPDIR or /tmp; named "ambrelon-selection-" + six random letters or digits + four check
// characters, so that no folder of the user's is ever taken for one.
// The folder is held locked (flock) from its making; the lock is handed to the program it is made for,
// which keeps it until it ends however it ends. A folder of this name that nobody holds locked is
// abandoned: its program has ended, with the selection file removed (-r) or left (a run refused before its
// save started, a killed one), and the next launch removes it with its files.
class SelectionFolder {
public:
    SelectionFolder() = default;
    ~SelectionFolder(); // closes the lock: the folder stays, for the program that holds it now
    SelectionFolder(const SelectionFolder&) = delete;
    SelectionFolder& operator=(const SelectionFolder&) = delete;

    // Removes the abandoned folders, then makes and locks a new one; false with error set (its message
    // and reason).
    bool Make(std::string& error);
    // The folder's path, without a trailing "/".
    const std::string& Path() const { return m_path; }
    // The descriptor that holds the lock, to be handed to the program.
    int LockDescriptor() const { return m_lockFd; }
    // Removes the folder with its files now (a launch that failed).
    void Remove();

    // Whether name is one that Make gives.
    static bool IsFolderName(const std::string& name);
    // Removes the folders in base that Make made and nobody holds locked (this user's, of mode 0700, no
    // link), with their files. Returns how many.
    static int RemoveAbandoned(const std::string& base);

private:
    std::string m_path;
    int m_lockFd = -1;
};
