#pragma once

#include <string>

// Removes name in the open folder folderFd (no link followed) when it is a hidden file in which a killed
// run of this user staged a listing: a regular file of this user that nobody holds locked (CAmStagedFile
// locks its file while its writer lives). True when it was one and is gone. The name is not looked at.
bool RemoveAbandonedStagedFile(int folderFd, const std::string& name);
