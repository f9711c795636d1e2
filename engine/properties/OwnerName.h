#pragma once

#include <QString>

// The owner of a file or folder (a symbolic link's own owner): the user name from the user database, else
// the numeric user id. A path inside a .zip, .rar or .pk3 archive gets the owner of the archive. Empty when
// no owner can be read. The last lookup is kept, so that a folder of files of one owner costs one lookup.
QString GetOwnerName(const QString& path);
