#pragma once

#include <QString>

// A descriptor the caller of a command-line save hands the program, its number in the environment variable
// AMBRELON_WRITTEN_FD, on which the program says what it wrote once the listing is in place: "file", a NUL,
// the output file as the command line named it (with the extension the run added), a NUL; or "table" and a
// NUL where the rows went into a database table. Said once, then the descriptor is closed; nothing else is
// ever written there, and nothing is said of a run that wrote no listing.
namespace WrittenReport {

constexpr char kVariable[] = "AMBRELON_WRITTEN_FD";

// Takes the descriptor the variable names where it is open for writing to a regular file or a pipe and is
// none of the standard streams, and keeps it closed on exec; anything else is ignored. The variable is
// removed, so that no program the run starts sees it. Called first in main, before a thread or a process
// starts.
void TakeFromEnvironment();

// Whether the descriptor taken is the file or pipe at path, its links followed (another name of the file,
// or a name under /proc of the descriptor itself): what is said there would go into the listing.
bool IsAt(const QString& path);

// The listing was written to the file named so.
void TellFile(const QString& name);
// The rows were stored in a database table.
void TellTable();

} // namespace WrittenReport
