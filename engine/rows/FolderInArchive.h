#pragma once

#include <QString>

// Whether a folder of the listing lies inside an archive that was listed like a folder (the archive
// itself or a folder within it): the nearest part of its path that exists on disk is an archive file.
// Such a folder is no place to write a file into.
bool IsFolderInArchive(const QString& folderPath);
