#pragma once

#include "platform/StagingFailure.h"

#include <QString>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>

// What the target's file system is tried for; every answer is the kernel's. Tests hand in less.
struct StagingAbilities {
    bool unnamedFiles = true; // O_TMPFILE
    bool renameFlags = true;  // renameat2's RENAME_EXCHANGE and RENAME_NOREPLACE
    bool hardLinks = true;
    void (*betweenLooks)() = nullptr; // tests: called between the look at the target's name and its open
};

// A listing written apart from its target (without a name, O_TMPFILE, or under a hidden name no other user
// may open) and put at the target's name once complete and on disk, as rename-based saves do: the name is
// never free. A file at the name is replaced only while the name holds the file opened at the start (checked
// right before the exchange, the listing already at its hidden name, and after it), and after every commit
// the name must hold the listing, else it is kept, as a new file of this user's (nothing of the replaced
// file's), under a name no cleanup takes. Begin decides the Way: a file whose owner or attributes the new
// one cannot take, or in a folder that keeps every name made in it (append-only), is copied into; a FIFO,
// a device, a file with other names or of unknown place, and one beside which nothing can be made are
// written in place (copied in, for a writer that reads back); either succeeds only where the name still
// leads to the file written. In an append-only folder without O_TMPFILE the listing is written apart and a
// new target made and copied into at the end. Begin removes killed runs' hidden files: unlocked, of this
// user or of the owner the target's file has.
class CAmStagedFile {
public:
    enum class Mode {
        FollowLinks,    // the file ">" would write; a link stays a link, the file at its end is written
        OwnListingOnly, // only a free name or this user's regular file with the listing mark; paths of any
                        // length; the new file carries the mark
    };
    enum class Way { Rename, CopyIn, InPlace };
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
    bool Fail(Failure failure, int error = 0);
    bool BeginOwnListing(const QString& target, const std::function<bool(int folderFd)>& folderIs);
    bool BeginRedirect(bool readBack);
    bool BeginReadBack(int fd, const struct stat& st);
    bool Stage(int replaced);
    bool CreateStaged();
    bool CreateNamed();
    bool Probe(int replaced);
    bool RecordNewFileAttributes(int fd);
    bool TakeOver(int replaced, int fd);
    bool GiveNewFileAttributes();
    int MakeAsRedirect(const std::string& name) const;
    bool CopyToFreeName();
    int Rename2(const std::string& from, const std::string& to, unsigned flags) const;
    bool CallRefused(int error, unsigned flags) const;
    int Link(const std::string& to) const;
    bool PutFree(const std::string& to);
    std::string PutAtNewName(bool kept);
    bool IsListingAt(const std::string& name) const;
    bool Keep(Failure failure, int error = 0);
    bool TakeFreeName();
    bool Replace();
    bool CopyIn();
    bool FinishInPlace();
    Failure NameLeadsTo(int fd) const;
    bool GiveFinalAttributes();
    void DropStaged();

    Way m_way = Way::Rename;
    Mode m_mode = Mode::FollowLinks;
    StagingAbilities m_can;
    QString m_strTarget;
    QString m_strKept;
    std::string m_name;     // the target's name in its folder
    std::string m_tempName; // the listing's hidden name while it has one
    std::string m_path;     // the path given, for a target whose place is not known
    std::string m_newAcl;   // what ">" gives a new file in the target's folder: access list, mode, owner
    int m_nNewMode = -1;
    uid_t m_newOwner = 0;
    gid_t m_newGroup = 0;
    std::map<std::string, std::string> m_newAttributes; // the extended attributes a new file there gets
    std::set<std::string> m_takenAttributes;            // those the listing was given of the replaced file
    int m_nNewFlags = 0;                                // the inode flags a new file there is made with
    bool m_bNewFlagsKnown = false;
    int m_nFolderFd = -1;
    int m_nFd = -1;
    int m_nReplacedFd = -1;     // the file at the target's name, opened at the start and kept open
    bool m_bNameless = false;   // an O_TMPFILE never linked
    bool m_bDetached = false;   // written in the private temporary folder, copied in at the end
    bool m_bKeepsNames = false; // the target's folder keeps every name made in it (append-only)
    bool m_bTakeOver = false;   // the listing takes the replaced file's owner, mode and attributes
    bool m_bTookOver = false;   // it was given some of them
    bool m_bMarked = false;
    bool m_bThroughLinks = false;
    Failure m_failure = Failure::None;
    int m_nError = 0;
};
