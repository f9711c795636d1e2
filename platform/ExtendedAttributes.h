#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The user.* extended attributes of the file at path (a symbolic link is not followed), by full name.
// Empty when the file system keeps none or refuses them. Values longer than 64 KiB are left out.
QHash<QByteArray, QByteArray> ReadUserAttributes(const QString& path);
