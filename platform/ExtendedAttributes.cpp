/*
 * Lists the user.* extended attributes of a path without following a link and reads each value.
 * Both the name list and each value use a fixed 64 KiB buffer.
 */
#include "platform/ExtendedAttributes.h"

#include "platform/FileNameCodec.h"

#include <sys/xattr.h>

#include <vector>

namespace {

constexpr size_t kMaxValue = 65536;
constexpr size_t kMaxList = 65536;

} // namespace

QHash<QByteArray, QByteArray> ReadUserAttributes(const QString& path) {
    QHash<QByteArray, QByteArray> attributes;
    const std::string name = EncodeFileName(path);
    std::vector<char> list(kMaxList);
    // A list longer than the buffer fails like any other error and gives an empty result.
    const ssize_t listed = llistxattr(name.c_str(), list.data(), list.size());
    if (listed <= 0)
        return attributes;
    std::vector<char> value(kMaxValue);
    for (ssize_t at = 0; at < listed;) {
        // The names lie back to back, each ended by a NUL; each step skips a name and its
        // terminator.
        const QByteArray key(list.data() + at);
        at += key.size() + 1;
        if (!key.startsWith("user."))
            continue;
        const ssize_t got = lgetxattr(name.c_str(), key.constData(), value.data(), value.size());
        // A value that fails to read (too long, or gone since the listing) is left out.
        if (got >= 0)
            attributes.insert(key, QByteArray(value.data(), got));
    }
    return attributes;
}
