#include "platform/PathKind.h"

#include "platform/FileNameCodec.h"
#include "platform/PosixFile.h"

#include <sys/stat.h>

bool PathExists(const QString& path) {
    struct stat st {};
    return StatLongPath(EncodeFileName(path), st);
}

bool IsFolderPath(const QString& path) {
    struct stat st {};
    return StatLongPath(EncodeFileName(path), st) && S_ISDIR(st.st_mode);
}

bool IsRegularFileEntry(const QString& path) {
    struct stat st {};
    return StatLongPath(EncodeFileName(path), st, false) && S_ISREG(st.st_mode);
}

bool IsSpecialFilePath(const QString& path) {
    struct stat st {};
    return StatLongPath(EncodeFileName(path), st) && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}
