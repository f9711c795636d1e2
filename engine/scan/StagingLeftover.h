#pragma once

#include <QString>

// Whether the file at path (no link followed) is a hidden file in which a killed run of this user staged
// a listing: a regular file of this user that nobody holds locked (CAmStagedFile locks its file while its
// writer lives), which the next staging of the same target removes. Its name is not looked at.
bool IsAbandonedStagedFile(const QString& path);
