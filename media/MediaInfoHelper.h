#pragma once

// The private switch that starts the program as the MediaInfoLib helper, and the helper's main loop.
//
// The helper takes requests on the socket descriptor it was given: each is a file descriptor with the
// path of a link to make to it (platform/DescriptorPassing.h). MediaInfoLib opens the file by that link,
// whose name keeps the file's extension (by the descriptor's own path when there is no link), and makes no
// network access. The helper answers "Stream.Parameter=value" lines, then "END". Values have backslash,
// CR and LF escaped as \\, \r and \n. It ends when the socket closes.
inline constexpr char kMediaInfoHelperSwitch[] = "--mediainfo-helper";

// Limits of the helper process: address space, and processor time per file.
inline constexpr unsigned long long kMediaInfoHelperMemoryLimit = 1ull << 30;
inline constexpr unsigned kMediaInfoHelperCpuSecondsPerFile = 30;

// Runs the helper on socket until it closes; the process's exit status.
int RunMediaInfoHelper(int socket);

// The helper is a module of its own, loaded by the helper process alone (MediaInfoLib and the libraries it
// needs stay out of the program): its file name, and its entry point, RunMediaInfoHelper with C linkage.
inline constexpr char kMediaInfoHelperModule[] = "libambrelon-mediainfo.so";
inline constexpr char kMediaInfoHelperEntry[] = "AmRunMediaInfoHelper";
using MediaInfoHelperEntry = int (*)(int socket);
