#pragma once

#include <string>

// The private folder (mode 0700) that holds one launch's selection file, in $XDG_RUNTIME_DIR when it is set,
// else in $TMPDIR or /tmp; named "ambrelon-selection-" + six random letters or digits + four check
// characters, so that no folder of the user's is ever taken for one.
// The folder is held open, and locked (flock) from its making where the file system keeps locks; the
// descriptor is handed to the program it is made for, which keeps it until it ends however it ends, and
// reads the selection file through it: another user who may rename entries of the temporary folder (a
// group-writable one without the sticky bit) cannot change what the program reads by putting his folder
// at the name. A folder of this name that nobody holds locked is abandoned: its program has ended, with
// the selection file removed (-r) or left (a run refused before its save started, a killed one), and the
// next launch removes it with its files. Where the file system keeps no locks (flock fails with ENOLCK or
// EOPNOTSUPP: NFS), a folder cannot tell whether its program still runs: the next launch removes it only
// once it is empty (the kernel removes no folder that still holds a file), which is once its program has
// read and removed the selection; one whose program left the file stays.
class SelectionFolder {
public:
    SelectionFolder() = default;
    ~SelectionFolder(); // closes the descriptor: the folder stays, for the program that holds it now
    SelectionFolder(const SelectionFolder&) = delete;
    SelectionFolder& operator=(const SelectionFolder&) = delete;

    // Removes the abandoned folders, then makes a new one, checks on the descriptor it opened that it is
    // this user's own with mode 0700, and locks it; false with error set (its message and reason).
    bool Make(std::string& error);
    // The folder's path, without a trailing "/".
    const std::string& Path() const { return m_path; }
    // The open folder (locked where the file system keeps locks), to be handed to the program.
    int Descriptor() const { return m_fd; }
    // Makes a new file in the folder, through its descriptor (created exclusively, mode 0600): its
    // descriptor, open for writing, and its name in name; -1 with errno set on failure.
    int NewFile(std::string& name) const;
    // Removes the folder with its files now (a launch that failed).
    void Remove();

    // Whether name is one that Make gives.
    static bool IsFolderName(const std::string& name);
    // Removes the folders in base that Make made and nobody holds locked (this user's, of mode 0700, no
    // link), with their files; where the file system keeps no locks, only the empty ones. Returns how
    // many.
    static int RemoveAbandoned(const std::string& base);

private:
    std::string m_path;
    int m_fd = -1;
};
