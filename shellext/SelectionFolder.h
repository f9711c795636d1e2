#pragma once

#include <string>

// The private folder (mode 0700) that holds one launch's selection file, in $XDG_RUNTIME_DIR when it is set,
// else in $TMPDIR or /tmp; named "ambrelon-selection-" + six random letters or digits + four check
// characters, so that no folder of the user's is ever taken for one by its name alone.
// The folder is held open, and locked (flock) from its making where the file system keeps locks; the
// descriptor is handed to the program it is made for, which keeps it until it ends however it ends, and
// reads the selection file through it: another user who may rename entries of the temporary folder (a
// group-writable one without the sticky bit) cannot change what the program reads by putting his folder
// at the name. A folder of this name that nobody holds locked is abandoned: its program has ended, with
// the selection file removed (-r) or left (a run refused before its save started, a killed one), and the
// next launch removes the selection files in it, then the folder where that leaves it empty. Where the file
// system keeps no locks (flock fails with ENOLCK or EOPNOTSUPP: NFS), a folder cannot tell whether its
// program still runs: the next launch removes it only once it is empty (the kernel removes no folder that
// still holds a file), which is once its program has read and removed the selection; one whose program left
// the file stays.
// The name check is public, and such another user can rename any folder of the user's there to a name of
// this form: the cleanup then takes from it only files of a selection file's form (a regular file of the
// user's with one link, named as NewFile names them) and leaves the folder with everything else in it; an
// empty one, or one that held only such files, goes.
class SelectionFolder {
public:
    SelectionFolder() = default;
    ~SelectionFolder(); // closes the descriptors: the folder stays, for the program that holds it now
    SelectionFolder(const SelectionFolder&) = delete;
    SelectionFolder& operator=(const SelectionFolder&) = delete;

    // Removes the abandoned folders, then makes a new one, checks on the descriptor it opened that it is the
    // folder made (this user's own, empty, of a mode that mkdir gives, the set-group-id bit included where
    // the base folder has it and so passes it on, not made before the mkdir), gives it the mode 0700 and
    // locks it; false with error set (its message and reason), leaving what stands at the name alone where
    // it is not the folder made.
    bool Make(std::string& error);
    // The folder's path, without a trailing "/".
    const std::string& Path() const { return m_path; }
    // The open folder (locked where the file system keeps locks), to be handed to the program.
    int Descriptor() const { return m_fd; }
    // Makes a new file in the folder, through its descriptor (created exclusively, mode 0600): its
    // descriptor, open for writing, and its name in name; -1 with errno set on failure.
    int NewFile(std::string& name) const;
    // Removes the selection file and the folder now (a launch that failed).
    void Remove();

    // Whether name is one that Make gives.
    static bool IsFolderName(const std::string& name);
    // Whether name is one that NewFile gives.
    static bool IsFileName(const std::string& name);
    // In the folder open at baseFd: removes the selection files of the folders that Make made and nobody
    // holds locked (this user's, of mode 0700, or 2700 where the base folder has the set-group-id bit, no
    // link), then each such folder that this leaves empty; where the file system keeps no locks, only the
    // empty folders. Returns how many folders went.
    static int RemoveAbandoned(int baseFd);

private:
    std::string m_path;
    std::string m_name;
    int m_baseFd = -1;
    int m_fd = -1;
};
