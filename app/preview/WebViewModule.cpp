/*
 * Locates and loads the web view module by file name, keeping the first load's result.
 */
#include "app/preview/WebViewModule.h"

#include "app/ProgramModules.h"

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
    // A function-local static, initialised once and thread-safely: the module is loaded at most
    // once, and a failure and its reason are returned on every later call.
    static const Loaded loaded = [] {
        Loaded result;
        result.make =
            reinterpret_cast<MakeViewFunction>(ProgramModules::Load(FileName(), kEntryPoint, &result.error));
        return result;
    }();
    if (error)
        *error = loaded.error;
    return loaded.make;
}

} // namespace WebViewModule
