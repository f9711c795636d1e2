#pragma once

#include "platform/FileAttributes.h"
#include "platform/StagingFailure.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>

// What the target's file system is tried for; every answer is the kernel's. Tests hand in less.
struct StagingAbilities {
    bool unnamedFiles = true; // O_TMPFILE
    bool renameFlags = true;  // renameat2's RENAME_EXCHANGE and RENAME_NOREPLACE
    bool hardLinks = true;
    void (*betweenLooks)() = nullptr; // tests: called between the look at the target's name and its open
};

// A listing written apart from its target and put at the target's name once complete and on disk, as
// rename-based saves do: the name is never free. Begin decides, once, the Way and where the listing is
// written (Store); Commit follows them.
//
// A file at the name is replaced only while the name holds the file opened at the start (checked right before
// the exchange, the listing already at its hidden name, and after it). Where the name held something else at
// the end, the listing is kept, under a name no cleanup takes (KeptPath).
//
// The listing's owner, mode, access list, extended attributes and inode flags are decided at one moment, from
// one source, right before it gets a name that others may open, less what a write into that source would
// clear (set-id bits, a file capability):
//   - replacing the file at the name: that file's own, read through the descriptor opened at the start, and
//     read again after the exchange, where the listing takes them once more if they changed meanwhile;
//   - at a free name, or kept: those of a new file of this user's there, as ">" makes it (read at Begin).
// Until then a named listing is this user's, mode 0600. A named listing once given the replaced file's owner
// and attributes is never given others: where it does not take that file's place after all, it is written
// anew. The listing mark of OwnListingOnly is the listing's own: set at Begin and never given nor taken.
// Begin removes killed runs' hidden files: unlocked, of this user or of the owner the target's file has.
class CAmStagedFile {
public:
    enum class Mode {
        FollowLinks,    // the file ">" would write; a link stays a link, the file at its end is written
        OwnListingOnly, // only a free name or this user's regular file with the listing mark; paths of any
                        // length; the new file carries the mark
    };
    enum class Way {
        Rename,    // written beside the target, then swapped for the file at its name or put at the free name
        CopyIn,    // copied into the file at the name at the end, which stays: a file whose owner or
                   // attributes the listing cannot take, one in a folder that keeps every name made in it
                   // (append-only), or a writer that reads back
        CopyToNew, // a free name in an append-only folder without O_TMPFILE: written apart, a new file made
                   // at the name at the end and the listing copied into it
        InPlace,   // written into the target itself: a FIFO, a device, a file with other names or of unknown
                   // place, or one beside which nothing can be made
    };
    using Failure = StagingFailure;

    CAmStagedFile() = default;
    ~CAmStagedFile() { Discard(); }
    CAmStagedFile(const CAmStagedFile&) = delete;
    CAmStagedFile& operator=(const CAmStagedFile&) = delete;

    // Finds target and makes the file the listing is written into. readBack: the writer reads and seeks in
    // its file (a workbook), so it never gets the target itself. folderIs (OwnListingOnly) is asked whether
    // the folder opened is the one meant before anything is done in it. False with LastFailure() set.
    bool Begin(const QString& target, Mode mode, const StagingAbilities& can = {}, bool readBack = false,
               const std::function<bool(int folderFd)>& folderIs = {});
    // target itself, or the end of its links (ThroughLinks): the file Commit puts the listing in.
    const QString& Target() const { return m_strTarget; }
    bool ThroughLinks() const { return m_bThroughLinks; }
    QString HiddenPath() const; // the listing's hidden name while it has one
    // What the listing is written into, through duplicates: the staged file (read and write), or in place
    // the target (write only, not emptied). -1 before Begin.
    int Descriptor() const { return m_nFd; }
    Way GetWay() const { return m_way; }
    bool InPlace() const { return m_way == Way::InPlace; }
    bool Marked() const { return m_bMarked; } // the listing mark (OwnListingOnly) is an attribute
    // Where the listing was kept when Commit could not put it at the target's name.
    const QString& KeptPath() const { return m_strKept; }

    // Brings the listing to disk, puts it at the target's name (or copies it in) and brings the folder to
    // disk. False with LastFailure() set. In place: brings the data to disk, closes the file, and fails
    // where the name no longer leads to it.
    bool Commit();
    // Drops the staged file; in place, closes the target.
    void Discard();

    Failure LastFailure() const { return m_failure; }
    int LastError() const { return m_nError; }
    QString ErrorText() const; // the errno text of the failure, empty where there is none

private:
    // Where the listing is written: a file without a name in the target's folder (O_TMPFILE), one under a
    // hidden name there, or one apart, in the private temporary folder (no name of the folder's). Given:
    // under a hidden name with the replaced file's owner and attributes, which may let others open and hold
    // it: it is never given others, and is written anew where it is not to take the replaced file's place.
    enum class Store { Nameless, Named, Given, Apart };

    bool Fail(Failure failure, int error = 0);
    bool BeginOwnListing(const QString& target, const std::function<bool(int folderFd)>& folderIs);
    bool BeginRedirect(bool readBack);
    bool BeginReadBack(int fd, const struct stat& st, bool keepsNames);
    bool Stage(int replaced, bool keepsNames, bool& takesOver);
    bool CreateStaged(bool keepsNames);
    bool CreateNamed();
    int CreateProbe(std::string& name) const;
    bool Probe(int replaced, bool& takesOver);
    const char* OwnAttribute() const;
    bool GiveNewFileAttributes();
    bool TakeLaterChanges(const CAmFileAttributes& given);
    bool WriteAnew();
    int MakeAsRedirect(const std::string& name) const;
    int Rename2(const std::string& from, const std::string& to, unsigned flags) const;
    bool CallRefused(int error, unsigned flags) const;
    int Link(const std::string& to) const;
    bool PutFree(const std::string& to);
    std::string PutAtNewName(bool kept);
    Failure NameLeadsTo(const std::string& name, int fd) const;
    bool IsListingAt(const std::string& name) const;
    std::optional<bool> UnlessTargetHolds(int fd);
    bool Keep(Failure failure, int error = 0);
    bool TakeFreeName();
    bool Replace();
    bool CopyIn();
    bool CopyToNew();
    bool FinishInPlace();
    void DropStaged();

    Way m_way = Way::Rename;
    Store m_store = Store::Named;
    Mode m_mode = Mode::FollowLinks;
    StagingAbilities m_can;
    QString m_strTarget;
    QString m_strKept;
    std::string m_name;     // the target's name in its folder
    std::string m_tempName; // the listing's hidden name while it has one
    std::string m_path;     // the path given, for a target whose place is not known
    std::optional<CAmFileAttributes>
        m_newFile; // what ">" gives a new file in the target's folder, read at Begin
    int m_nFolderFd = -1;
    int m_nFd = -1;
    int m_nReplacedFd = -1; // the file at the target's name, opened at the start and kept open
    bool m_bMarked = false;
    bool m_bThroughLinks = false;
    Failure m_failure = Failure::None;
    int m_nError = 0;
};
