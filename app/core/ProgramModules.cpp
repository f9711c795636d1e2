/*
 * Locates and loads the program's plug-in libraries. Folder and PathFor derive the module folder
 * from the executable's folder. Load resolves an entry point once per run and caches the result,
 * and RunMediaInfoHelper loads the helper module directly and hands it a socket.
 */
#include "app/core/ProgramModules.h"

#include "app/core/ProgramFolders.h"
#include "media/MediaInfoHelper.h"
#include "platform/FileNameCodec.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <cstdio>
#include <dlfcn.h>
#include <limits.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <utility>

namespace ProgramModules {

QString Folder(const QString& executableFolder) {
    const QString folder = StripTrailingSeparators(executableFolder);
    if (QFileInfo::exists(JoinPath(folder, ProgramFolders::MarkerFileName())))
        return folder;
    // The AM_MODULE_FOLDER path is taken relative to the executable's folder and then cleaned.
    return QDir::cleanPath(JoinPath(folder, QStringLiteral(AM_MODULE_FOLDER)));
}

QString PathFor(const QString& executableFolder, const QString& fileName) {
    return JoinPath(Folder(executableFolder), fileName);
}

QFunctionPointer Load(const QString& fileName, const char* entryPoint, QString* error) {
    struct Loaded {
        QFunctionPointer entry = nullptr;
        QString error;
    };
    // The first attempt's result stands for the whole run.
    static std::mutex mutex;
    static std::map<std::pair<QString, std::string>, Loaded> loaded;
    // The lock makes concurrent first calls load the library only once; failures are cached too,
    // so a missing library is not retried.
    const std::lock_guard<std::mutex> lock(mutex);
    const auto key = std::make_pair(fileName, std::string(entryPoint));
    auto it = loaded.find(key);
    if (it == loaded.end()) {
        QLibrary library(PathFor(QCoreApplication::applicationDirPath(), fileName));
        // Resolving all symbols at load makes an unresolvable library fail here rather than at a
        // later call.
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        Loaded result;
        result.entry = library.load() ? library.resolve(entryPoint) : nullptr;
        if (!result.entry)
            result.error = library.errorString();
        // Destroying the QLibrary leaves the library loaded.
        it = loaded.emplace(key, result).first;
    }
    if (!it->second.entry && error)
        *error = it->second.error;
    return it->second.entry;
}

int RunMediaInfoHelper(int socket) {
    char executable[PATH_MAX];
    // readlink adds no terminating NUL, so the length is passed on explicitly.
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length <= 0) {
        std::perror("ambrelon: /proc/self/exe");
        return 1;
    }
    const QString folder = QFileInfo(DecodeFileName(std::string_view(executable, length))).path();
    const std::string module = EncodeFileName(PathFor(folder, QString::fromLatin1(kMediaInfoHelperModule)));
    // RTLD_NOW reports missing symbols here, and RTLD_LOCAL keeps the module's symbols out of
    // later loads.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto run =
        handle ? reinterpret_cast<MediaInfoHelperEntry>(dlsym(handle, kMediaInfoHelperEntry)) : nullptr;
    if (!run) {
        // dlerror gives the reason for whichever of dlopen or dlsym failed.
        std::fprintf(stderr, "ambrelon: the MediaInfoLib helper could not be loaded: %s\n", dlerror());
        return 1;
    }
    return run(socket);
}

} // namespace ProgramModules
