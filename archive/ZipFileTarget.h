#pragma once

#include "platform/FileTime.h"
#include "platform/Paths.h"
#include "platform/PosixFile.h"

#include <QString>
#include <cstdint>

// What ZipFileTarget::GetInfo reports of a file, in the shape a new ZIP entry takes it.
struct ZipFileInfo {
    uint32_t dosDateTime = 0; // MS-DOS time in the low 16 bits, date in the high 16 bits (local time)
    uint32_t internalAttributes = 0;
    uint32_t externalAttributes = 0; // Windows attribute bits (0x01 read-only, 0x10 directory, 0x80 normal)
    FileTime creationTime = 0;
    FileTime lastWriteTime = 0;
    FileTime lastAccessTime = 0;
    uint64_t size = 0;
};

// Splits a path at its first separator: first := what stands before it, rest := what follows it.
// Without a separator first := the whole path, rest := empty, result false.
bool SplitAtFirstSlash(const QString& path, QString& first, QString& rest);

// The unbuffered file layer under the ZIP reader and writer. A file opened for reading leaves its
// access time as it was (O_NOATIME, or the time put back on Close); only regular files are read.
class ZipFileTarget {
public:
    ZipFileTarget() = default;
    // Closes a file still open (owners normally close first).
    virtual ~ZipFileTarget();
    ZipFileTarget(const ZipFileTarget&) = delete;
    ZipFileTarget& operator=(const ZipFileTarget&) = delete;

    virtual uint32_t Read(void* buffer, uint32_t count);
    // Reads exactly count bytes through Read; false on a short read.
    bool ReadExact(void* buffer, uint32_t count);
    virtual uint32_t Write(const void* buffer, uint32_t count);
    virtual uint64_t Tell();
    // origin: 0 from the start, 1 from the current position, 2 from the end. Offsets of 2^63-1 or more
    // are refused.
    virtual bool Seek(uint64_t offset, int origin);
    virtual bool Close();
    virtual bool GetInfo(ZipFileInfo& info);
    virtual bool MakeDirs(const QString& folder, const QString& relativePath);
    virtual bool Create(const QString& folder, const QString& name);
    virtual bool OpenAppend(const QString& folder, const QString& name);
    // Opens for reading and writing, at its end, a file that is open already: through a duplicate of fd
    // (fd stays the caller's); path only names it.
    bool OpenAppendDescriptor(int fd, const QString& path);
    virtual bool OpenRead(const QString& folder, const QString& name);
    virtual bool CloseAndDelete();
    virtual bool Delete(const QString& folder, const QString& name);
    virtual const QString& GetName(QString& text);

    bool IsOpen() const { return m_fd >= 0; }
    const QString& Path() const { return m_path; }

private:
    bool OpenForWriting(const QString& folder, const QString& name, bool truncate);

    QString m_path;
    int m_fd = -1; // the descriptor in use (the read-only file's, or our own when writing)
    bool m_writeMode = false;
    CAmReadOnlyFile m_readFile; // keeps the access time of a file opened for reading
};
