#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The most a file of the program's own kinds (configuration, selection, language) may hold: none the
// program writes comes near it, and reading one costs many times its size in memory.
constexpr qint64 kMaxProgramFileSize = qint64(4) << 20;

// Reads a text file of the program's own kinds (configurations, selections, languages): a UTF-8 or
// UTF-16LE byte-order mark decides; without one the bytes are UTF-16LE only when they look like it
// (even length, NUL bytes in odd places), else UTF-8. False with errorText set when the file cannot be read
// or holds more than maxBytes (when not negative).
bool ReadUnicodeTextFile(const QString& path, QString& text, QString* errorText = nullptr,
                         qint64 maxBytes = -1);

// Reads a whole regular file. Anything else (a FIFO, a device, a folder) is refused without waiting on it,
// and so is a file of more than maxBytes (when not negative): its size is taken from the opened file and
// at most maxBytes + 1 bytes are read, so that a file growing meanwhile is refused too. False with
// errorText set (the reason) when the file cannot be read.
bool ReadRegularFile(const QString& path, QByteArray& bytes, QString* errorText = nullptr,
                     qint64 maxBytes = -1);
// ReadRegularFile on a file already open for reading, from its current offset; fd stays open.
bool ReadRegularDescriptor(int fd, QByteArray& bytes, QString* errorText = nullptr, qint64 maxBytes = -1);
// The reason ReadRegularFile gives for a file of more than maxBytes.
QString TooLargeText(qint64 maxBytes);
QString DecodeUnicodeText(const QByteArray& bytes);

// Lines split at LF with one CR before the LF removed, as text-mode reading gives them.
QStringList SplitTextLines(const QString& text);

// Writes data to a new file beside path and renames it over path, so that a failure leaves the old file
// as it was. Permissions of an existing file are kept; ownerOnly takes away every right of group and
// others (a file holding a secret). False with errorText set on failure.
bool SaveFileAtomically(const QString& path, const QByteArray& data, QString* errorText = nullptr,
                        bool ownerOnly = false);
