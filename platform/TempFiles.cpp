#include "platform/TempFiles.h"

#include "platform/FileNameCodec.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

QString MakePrivateFolder() {
    const char* base = getenv("TMPDIR");
    std::string tmpl = (base && *base) ? base : "/tmp";
    tmpl += "/ambrelon-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        return QString();
    return DecodeFileName(tmpl);
}

} // namespace

QString PrivateTempFolder() {
    static std::once_flag once;
    static QString folder;
    std::call_once(once, [] { folder = MakePrivateFolder(); });
    return folder;
}

QString CreateTempFile(const QString& prefix, const QString& suffix, const QString& folder,
                       QString* errorText) {
    const QString dir = folder.isEmpty() ? PrivateTempFolder() : folder;
    if (dir.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("Cannot create the temporary folder.");
        return QString();
    }
    std::string tmpl = EncodeFileName(JoinPath(dir, prefix)) + "XXXXXX" + EncodeFileName(suffix);
    const int fd = mkostemps(tmpl.data(), static_cast<int>(EncodeFileName(suffix).size()), O_CLOEXEC);
    if (fd < 0) {
        if (errorText)
            *errorText = QString::fromLocal8Bit(strerror(errno));
        return QString();
    }
    close(fd);
    return DecodeFileName(tmpl);
}
