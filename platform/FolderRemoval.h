#pragma once

// Removes everything inside the open folder folderFd, never following a symbolic link: links are removed
// as names, subfolders are opened without following links and emptied through their descriptors. True
// when the folder is empty afterwards.
bool RemoveFolderContents(int folderFd);
