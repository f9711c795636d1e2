#pragma once

#include <QString>

#include <functional>
#include <string>
#include <sys/stat.h>

// A file written under a hidden name beside its target (CAmStagingName: the name, a random part with a
// check code, the extension) and renamed over the target only once it is complete and on disk: a stop, a
// failure or a crash leaves the target as it was and nothing beside it. The hidden file is locked while its
// writer lives, so that a later writer of the same target removes it only when this one was killed before
// it could.
//
// FollowLinks writes where a shell's ">" would and refuses what it refuses, before anything is written
// (CAmRedirectTarget asks the kernel). A file is replaced by a rename only where the new one keeps what
// ">" keeps (owner, group, mode, extended attributes, no other name); otherwise, and for a FIFO or a
// device, the target is written in place (a stop then leaves it cut short).
class CAmStagedFile {
public:
    enum class Mode {
        // The file that ">" would write: a link is written through where the kernel follows it for this
        // user, its end is staged or written in place, the link stays.
        FollowLinks,
        // Only a free name or a regular file carrying the listing mark is replaced; the new file carries
        // the mark. Paths of any length are taken (the folder is opened once, names used within it).
        OwnListingOnly,
    };
    enum class Failure {
        None,
        FolderMissing,  // the target's folder does not exist (the resolved target's, through a link)
        TargetIsFolder, // FollowLinks: the target is a folder (or a name ending in "/")
        NotOwnListing,  // OwnListingOnly: the name is taken by something that is not a marked listing
        PartialTaken,   // the hidden file was taken for a leftover by another run, again and again
        System,         // a call failed: LastError() holds its errno
        GivenUp,        // the calling thread's run was given up: it creates and renames nothing
        LinkRefused,    // FollowLinks: a link at the end that the kernel does not follow for this user
        Replaced,       // the hidden file (or the links to the target) changed under this writer
        FolderChanged,  // OwnListingOnly: the folder opened is not the one the caller expects
    };

    CAmStagedFile() = default;
    ~CAmStagedFile();
    CAmStagedFile(const CAmStagedFile&) = delete;
    CAmStagedFile& operator=(const CAmStagedFile&) = delete;

    // Finds target by mode, removes the hidden files of it that killed writers left and creates this
    // one's, or opens the target to be written in place. False with LastFailure() set (System with
    // EINTR when the process is asked to stop while a FIFO waits for its reader).
    // OwnListingOnly: folderIs, when given, is asked whether the folder opened is the one meant, before
    // anything is looked at, removed or created in it.
    bool Begin(const QString& target, Mode mode, const std::function<bool(int folderFd)>& folderIs = {});
    // The file that Commit replaces: target itself, or the end of its links.
    const QString& Target() const { return m_strTarget; }
    // The hidden file's path; the target's when it is written in place.
    const QString& TemporaryPath() const { return m_strTemp; }
    // The open file the listing is written into, kept by this object until Commit or Discard; writers
    // write through a duplicate of it, never through a name. The hidden file (read and write), or the
    // target itself (write only, emptied if a regular file) when it is written in place. -1 before Begin.
    int Descriptor() const { return m_nLockFd; }
    // The folder the file is written in (opened once by Begin; every name is used within it), -1 before.
    int FolderDescriptor() const { return m_nFolderFd; }
    // The target is written in place: no hidden file, nothing is renamed.
    bool InPlace() const { return m_bInPlace; }
    // The hidden file carries the listing mark (OwnListingOnly, where the file system keeps it).
    bool Marked() const { return m_bMarked; }

    // Brings the hidden file's data to disk, renames it over the target and brings the folder to disk.
    // False with LastFailure() set (the hidden file is then removed when it is still ours);
    // OwnListingOnly refuses a name that something else took meanwhile. In place: the data are brought
    // to disk (a regular file) and the file is closed.
    bool Commit();
    // Removes the hidden file (when its name still leads to it); in place, closes the target.
    void Discard();

    Failure LastFailure() const { return m_failure; }
    int LastError() const { return m_nError; }
    // The errno text of the failure (System, FolderMissing), empty for the others.
    QString ErrorText() const;

private:
    bool Fail(Failure failure, int error = 0);
    bool OpenFolder(const QString& path);
    bool BeginOwnListing(const QString& target, const std::function<bool(int folderFd)>& folderIs);
    bool BeginRedirect(const QString& target);
    bool WriteInPlace(int fd);
    bool CreateTemporary();
    void DropTemporary();
    bool StillOurs(const std::string& name) const;
    void Close();

    Mode m_mode = Mode::FollowLinks;
    QString m_strTarget;
    QString m_strTemp;
    std::string m_name;     // the target's name in its folder
    std::string m_tempName; // the hidden file's
    int m_nFolderFd = -1;
    int m_nLockFd = -1;
    bool m_bInPlace = false;
    bool m_bMarked = false;
    Failure m_failure = Failure::None;
    int m_nError = 0;
};
