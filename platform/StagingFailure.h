#pragma once

// Why a staged file could not be begun or put in place.
enum class StagingFailure {
    None,
    FolderMissing,  // the target's folder does not exist (through a link, the folder of its end)
    TargetIsFolder, // the target is a folder, or its name ends in "/"
    LinkRefused,    // a link at the end that the kernel does not follow for this user
    NotOwnListing,  // a listing in a folder: the name holds something that is not this user's listing
    OtherUsersFile, // a listing in a folder: the name holds a file of another user
    Changed,        // what stands at the name changed while it was opened, or the hidden file while written
    LinkEndMoved,   // the end of the target's links was moved or another put there while it was looked at
    Replaced,       // at the end, the name held something else than the file opened at the start (or written
                    // in place), or than the listing once put there: it was left
    Removed,        // the target's name was removed during the run
    CutShort,       // the copy into the target failed: the target holds only the first part of the listing
    Emptied,        // the copy into the target failed before any byte: the target is empty
    Unchanged,      // the target could not be emptied for the copy: it is as it was
    NotOnDisk,      // the copy into the target was complete but could not be brought to disk
    PartialTaken,   // the hidden file was taken for a leftover by another run, again and again
    FolderChanged,  // the folder opened is not the one the caller meant
    Stopped,        // the process was asked to stop while a FIFO waited for its reader
    GivenUp,        // the calling thread's run was given up: it creates and renames nothing
    System,         // a call failed: the errno tells why
};
