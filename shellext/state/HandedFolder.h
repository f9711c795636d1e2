#pragma once

// How the file manager's extension hands the program the folder that holds a selection file: open (and
// locked, where the file system keeps locks) as the program's descriptor 3, the selection file named
// through that descriptor.
constexpr int kHandedFolderDescriptor = 3;
constexpr char kHandedFolderPath[] = "/proc/self/fd/3";
