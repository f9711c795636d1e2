#pragma once

#include "engine/state/SelectionMap.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Selection files: one line per selected folder, the state "2" or "3", "|" and the path.
namespace SelectionFile {

enum class LoadResult {
    Loaded,   // a selection file was read (its usable paths are in the map)
    Folder,   // the path names a folder: the map holds it with all its subfolders
    NotFound, // neither a folder nor a file that can be read
};

// Reads a selection file, or takes a folder. Lines are read up to the first empty one; a line whose
// state is not exactly "2" or "3", that has no "|", or whose path does not exist or does not answer within
// the checks' time limit, is skipped (its path goes to skipped when given). The paths are checked at the
// same time (CheckPaths), so dead mounts cost the time limit once, not once each. reasons, when given,
// receives why each skipped entry was skipped, in the order of skipped.
// Paths are normalised (NormalisePath, then ".." resolved by the file system) and entries below a folder
// listed with all its subfolders are dropped (DropCoveredEntries). Only a regular file of at most
// kMaxProgramFileSize bytes is read (a FIFO or a device is refused without waiting on it); a line longer
// than kMaxLineLength is skipped. Why the file could not be read, and which lines were too long, go to
// problems when given.
constexpr qsizetype kMaxLineLength = 32767 + 2; // the longest path, after its state and "|"
LoadResult Load(const QString& path, SelectionMap& map, QStringList* skipped = nullptr,
                QStringList* reasons = nullptr, QStringList* problems = nullptr);
// Load's two cases apart, for a caller that opened the path itself: a folder, taken with all its
// subfolders; the bytes of a selection file, read as Load reads them.
void TakeFolder(const QString& path, SelectionMap& map);
void LoadText(const QByteArray& bytes, SelectionMap& map, QStringList* skipped = nullptr,
              QStringList* reasons = nullptr, QStringList* problems = nullptr);

// An absolute path without repeated or trailing separators and without "." segments: what it names stays
// the same. ".." is left alone (where it leads depends on links). Other paths (keys of the network places)
// are returned as they are.
QString NormalisePath(const QString& path);

// Drops every entry that lies below another entry selected with all its subfolders: that one lists it
// already.
void DropCoveredEntries(SelectionMap& map);

// Writes a selection file: a UTF-8 byte-order mark, then "state|path" and a line feed per entry. File names
// that are not valid UTF-8 keep their bytes. A path holding a line break cannot be written as a line: the
// save is refused, the old file left as it was. False with errorText set when nothing was saved.
bool Save(const QString& path, const SelectionMap& map, QString* errorText = nullptr);

// The text of a selection file: a UTF-16LE file as such, UTF-8 (with or without its mark) decoded as file
// names are, so that names that are not valid UTF-8 survive a save and a load.
QString DecodeSelectionText(const QByteArray& bytes);

// The name the save-listing dialog proposes: of the path that sorts first without regard to case, the part
// after its last separator without any ":"; "Listing" when that leaves nothing.
QString DefaultListingName(const SelectionMap& map);

// Answers whether a path can be listed; may block for as long as the file system does.
using PathCheck = std::function<bool(const QString& path)>;
// Checks the paths at the same time, on threads of their own (at most kMaxCheckThreads), and waits for
// all of them together at most timeoutMs. A check that has not answered by then counts as failed and is
// left behind (a thread in a dead mount cannot be ended). Without check, the path is prepared as a listing
// run does (PreparePathThreadProc). The answers come in the order of paths.
constexpr int kMaxCheckThreads = 64;
QList<bool> CheckPaths(const QStringList& paths, int timeoutMs = 60000, PathCheck check = {});

} // namespace SelectionFile
