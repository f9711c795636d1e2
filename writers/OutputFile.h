#pragma once

#include "platform/FileTime.h"

#include <QByteArray>
#include <QString>
#include <functional>

// The text file behind every listing written as text (text, CSV, HTML, the database log).
// Line feeds become CR LF before encoding; the encoding is the listing's option:
//   0 "ANSI": the locale's character set, no byte-order mark (characters it lacks are transliterated
//             or written as '?'),
//   1 UTF-8 with its byte-order mark, 2 UTF-16LE with its byte-order mark.
// Every failure (open refused, disk full, short write, close) is kept, so a run can report it.
class CAmOutputFile {
public:
    enum Encoding { EncodingAnsi = 0, EncodingUtf8 = 1, EncodingUtf16 = 2 };

    CAmOutputFile() = default;
    ~CAmOutputFile();
    CAmOutputFile(const CAmOutputFile&) = delete;
    CAmOutputFile& operator=(const CAmOutputFile&) = delete;

    // Creates or truncates path for writing; while access is denied, retries up to five attempts 200 ms
    // apart. The byte-order mark of the encoding is written at once. A file still open is closed first.
    bool Open(const QString& path, int encoding);
    // Writes into an open file through a duplicate of fd (fd stays the caller's); path only names it in
    // messages. A regular file is emptied and written from its start; any other (a FIFO, a device) is
    // written as it stands. The byte-order mark is written at once.
    bool OpenDescriptor(int fd, const QString& path, int encoding);
    bool IsOpen() const { return m_fd >= 0; }

    // Appends text (buffered), each lone surrogate as ShowUndecodableBytes shows it. True when there is
    // no open file; false on a write error.
    // With lineFeedMarks, the marks that KeepLineFeeds left are written as bare line feeds.
    bool Write(const QString& text, bool lineFeedMarks = false);

    // Appends bytes as they stand (a file that is not text). True when there is no open file.
    bool WriteBytes(const QByteArray& bytes);

    // Marks the line feeds of a value (a quoted CSV field) so that Write keeps them as they are
    // instead of making them line breaks. The mark is a lone surrogate that no byte of a name decodes
    // to, which no text that reaches a listing can hold: lone surrogates are written as shown
    // (ShowUndecodableBytes).
    static QString KeepLineFeeds(QString value);
    // The mark KeepLineFeeds puts in place of a line feed.
    static constexpr char16_t LineFeedMark() { return 0xDC0A; }

    // Flushes, sets the last-access and last-write times to stamp (when not 0), and closes.
    // False when any write of the file failed or the close failed.
    bool Close(FileTime stamp);

    // True once an open or a write failed; ErrorText says what and where.
    bool Failed() const { return m_failed; }
    QString ErrorText() const { return m_errorText; }

    // The wait between two attempts while access is denied (200 ms).
    void SetRetryDelay(int milliseconds) { m_retryDelayMs = milliseconds; }

    // The character set of "ANSI": the environment's locale (UTF-8 for the C locale).
    static QByteArray AnsiCharset();
    // Encodes text as the file would (without byte-order mark and without line-break conversion).
    static QByteArray Encode(const QString& text, int encoding);

private:
    static QString GivenUpText(const QString& path);
    bool Flush();
    void AppendUtf8(const QString& text, bool lineFeedMarks);
    void Fail(const QString& what, int error);
    int OpenOnce(const QString& path, int& error);
    bool Start(const QString& path, int encoding);
    void Begin(int fd, int encoding);

    int m_fd = -1;
    int m_encoding = EncodingAnsi;
    bool m_bUtf8 = false; // the file is written as UTF-8
    int m_retryDelayMs = 200;
    QString m_path;
    QByteArray m_buffer;
    bool m_failed = false;
    QString m_errorText;
};
