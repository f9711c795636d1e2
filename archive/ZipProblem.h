#pragma once

#include <cstdint>

// What kept a ZIP archive from being read in full, or what was off in one that was read in full. The
// reader gives the kind and its numbers; the layer that reports it words them.
struct ZipProblem {
    enum class Kind {
        kNone,
        kCannotOpen,           // errorNumber: errno of the open
        kEmptyFile,            // the file has no bytes
        kNoEndRecord,          // no end-of-central-directory record: cut short or no ZIP archive
        kOnlyEndRecord,        // the file holds only an end record, which counts `count` entries
        kEndRecordCutShort,    // the end record or its zip64 record cannot be read whole
        kEndRecordDamaged,     // its counts, size or offset do not fit the file
        kDirectoryUnreachable, // the central directory's offset cannot be reached
        kDirectoryDamaged,     // `read` of the `count` entries read before the damage
        kMoreThanCounted,      // the central directory goes on past the `count` entries counted
        kDirectoryMoved,       // read whole at offset `at`, where the end record says `stored`
    };

    Kind kind = Kind::kNone;
    int errorNumber = 0;
    uint64_t count = 0;
    uint64_t read = 0;
    uint64_t at = 0;
    uint64_t stored = 0;

    bool IsNone() const { return kind == Kind::kNone; }
    // True when entries of the archive are not listed (every kind but kNone and kDirectoryMoved).
    bool EntriesMissing() const { return kind != Kind::kNone && kind != Kind::kDirectoryMoved; }
};
