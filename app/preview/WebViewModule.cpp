#include "app/preview/WebViewModule.h"

#include "app/ProgramModules.h"

#include <QCoreApplication>
#include <QLibrary>

namespace WebViewModule {

QString FileName() {
    return QStringLiteral("libambrelon-webview.so");
}

QString PathFor(const QString& executableFolder) {
    return ProgramModules::PathFor(executableFolder, FileName());
}

MakeViewFunction Load(QString* error) {
    struct Loaded {
        MakeViewFunction make = nullptr;
        QString error;
    };
    static const Loaded loaded = [] {
        Loaded result;
        QLibrary library(PathFor(QCoreApplication::applicationDirPath()));
        // Every symbol now: a module that does not fit this program fails here, not on its first call.
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!library.load()) {
            result.error = library.errorString();
            return result;
        }
        result.make = reinterpret_cast<MakeViewFunction>(library.resolve(kEntryPoint));
        if (!result.make)
            result.error = library.errorString();
        // The library stays loaded: its views live until the process ends.
        return result;
    }();
    if (error)
        *error = loaded.error;
    return loaded.make;
}

} // namespace WebViewModule
