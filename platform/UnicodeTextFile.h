#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reads a text file of the program's own kinds (configurations, selections, languages): a UTF-8 or
// UTF-16LE byte-order mark decides; without one the bytes are UTF-16LE only when they look like it
// (even length, NUL bytes in odd places), else UTF-8. False with errorText set when the file cannot be read.
bool ReadUnicodeTextFile(const QString& path, QString& text, QString* errorText = nullptr);

// Reads a whole regular file. Anything else (a FIFO, a device, a folder) is refused without waiting on it.
// False with errorText set (the reason) when the file cannot be read.
bool ReadRegularFile(const QString& path, QByteArray& bytes, QString* errorText = nullptr);
QString DecodeUnicodeText(const QByteArray& bytes);

// Lines split at LF with one CR before the LF removed, as text-mode reading gives them.
QStringList SplitTextLines(const QString& text);

// Writes data to a new file beside path and renames it over path, so that a failure leaves the old file
// as it was. Permissions of an existing file are kept; ownerOnly takes away every right of group and
// others (a file holding a secret). False with errorText set on failure.
bool SaveFileAtomically(const QString& path, const QByteArray& data, QString* errorText = nullptr,
                        bool ownerOnly = false);
