#pragma once

#include "platform/StagingFailure.h"

#include <QString>

#include <functional>
#include <string>
#include <sys/types.h>

// A file written apart from its target and put in its place only once it is complete, on disk and has
// the target's owner, mode and attributes: a stop, a failure or a crash leaves the target as it was.
// The file has no name while it is written (O_TMPFILE in the target's folder), or, where the file system
// has none, a hidden name beside the target (CAmStagingName) that no other user may open, locked while
// its writer lives so that a later writer of the same target removes it only when this one was killed.
// A new file takes a free name only (linkat, or a rename that does not replace). A file opened at the
// start is swapped with it (renameat2 RENAME_EXCHANGE); where the file system cannot swap, the opened
// file is moved aside first and the listing then takes the free name, so that the name is briefly free.
// Either way only the file opened is replaced: what else stands at the name by then goes back and the
// listing is kept under a name no cleanup takes (KeptPath).
//
// FollowLinks writes where a shell's ">" would and refuses what it refuses, before anything is written
// (CAmOutputTarget asks the kernel). A file is replaced only where the new one takes what ">" keeps
// (owner, group, mode, extended attributes, inode flags, no other name); otherwise the complete listing
// is copied into it (a failed copy keeps the listing). A FIFO, a device, and a file beside which nothing
// can be made are written in place: their descriptor comes as it was, and the writer empties it.
class CAmStagedFile {
public:
    enum class Mode {
        // The file that ">" would write: a link is written through where the kernel follows it for this
        // user, its end is staged or written in place, the link stays.
        FollowLinks,
        // Only a free name or a regular file of this user carrying the listing mark is replaced; the new
        // file carries the mark. Paths of any length are taken (the folder is opened once, names used
        // within it).
        OwnListingOnly,
    };
    using Failure = StagingFailure;

    CAmStagedFile() = default;
    ~CAmStagedFile();
    CAmStagedFile(const CAmStagedFile&) = delete;
    CAmStagedFile& operator=(const CAmStagedFile&) = delete;

    // Finds target by mode and makes the file the listing is written into, or opens the target to be
    // written in place. False with LastFailure() set.
    // OwnListingOnly: folderIs, when given, is asked whether the folder opened is the one meant, before
    // anything is looked at, removed or created in it.
    bool Begin(const QString& target, Mode mode, const std::function<bool(int folderFd)>& folderIs = {});
    // The file that Commit replaces: target itself, or the end of its links.
    const QString& Target() const { return m_strTarget; }
    // The staged file's hidden name beside the target, where the file system gave it one (no O_TMPFILE);
    // empty otherwise.
    QString HiddenPath() const;
    // The open file the listing is written into, kept by this object until Commit or Discard; writers
    // write through a duplicate of it, never through a name. The staged file (read and write), or the
    // target itself (write only, as it was) when it is written in place. -1 before Begin.
    int Descriptor() const { return m_nFd; }
    // The target is written in place: nothing is staged, nothing is renamed.
    bool InPlace() const { return m_bInPlace; }
    // The staged file carries the listing mark (OwnListingOnly, where the file system keeps it).
    bool Marked() const { return m_bMarked; }
    // Where the listing was kept when Commit could not put it in place (something else at the target's
    // name, a failed copy): a name no cleanup takes.
    const QString& KeptPath() const { return m_strKept; }

    // Brings the staged file's data to disk, puts it at the target's name and brings the folder to disk.
    // False with LastFailure() set; the staged file is then gone, unless KeptPath() says where it is. In
    // place: the data are brought to disk (a regular file) and the file is closed.
    bool Commit();
    // Drops the staged file; in place, closes the target.
    void Discard();

    Failure LastFailure() const { return m_failure; }
    int LastError() const { return m_nError; }
    // The errno text of the failure, empty where there is none.
    QString ErrorText() const;

    // Tests: stage under hidden names, as on a file system without O_TMPFILE.
    static void StageUnderNamesForTests(bool named);
    // Tests: replace without RENAME_EXCHANGE, as on a file system that cannot swap.
    static void ReplaceWithoutExchangeForTests(bool without);

private:
    bool Fail(Failure failure, int error = 0);
    bool BeginOwnListing(const QString& target, const std::function<bool(int folderFd)>& folderIs);
    bool BeginRedirect(const QString& target);
    bool WriteInPlace(int fd);
    // mode: the permissions to give the file, or -1 for those of a new file.
    bool CreateStaged(int mode);
    bool CreateNamed();
    bool LinkUnderHiddenName();
    bool PutAt(const std::string& name);
    bool Keep(Failure failure, int error = 0);
    bool Replace();
    bool ReplaceWithoutExchange();
    bool CopyIntoReplaced();
    bool StillOurs(const std::string& name) const;

    Mode m_mode = Mode::FollowLinks;
    QString m_strTarget;
    QString m_strKept;
    std::string m_name;     // the target's name in its folder
    std::string m_tempName; // the staged file's hidden name, while it has one
    int m_nFolderFd = -1;
    int m_nFd = -1;
    int m_nReplacedFd = -1; // the file at the target's name, opened at the start and kept open
    int m_nFinalMode = -1;  // a hidden file's permissions once complete (it is made without any for others)
    bool m_bInPlace = false;
    bool m_bMarked = false;
    Failure m_failure = Failure::None;
    int m_nError = 0;
};
