#pragma once

#include <QString>

struct CAmRunSettings;

// The type name of a file or folder, as the type column shows it: the shared MIME database's description
// of the name's extension; for a name it does not know, the settings' folder type name, its pattern for an
// unknown extension (filled with the extension in upper case) or its generic file type name. Only the name
// is looked at: the file is never opened. With diskAccess off the whole path is taken as the name.
QString GetTypeName(const CAmRunSettings& settings, const QString& path, bool isFolder, bool diskAccess);
