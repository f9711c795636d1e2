/*
 * Names the web-view module's file, builds its path through ProgramModules, and casts the entry
 * point ProgramModules finds to the view factory type.
 */
#include "app/window/preview/WebViewModule.h"

#include "app/core/ProgramModules.h"

namespace WebViewModule {

QString FileName() {
    return QStringLiteral("libambrelon-webview.so");
}

QString PathFor(const QString& executableFolder) {
    return ProgramModules::PathFor(executableFolder, FileName());
}

MakeViewFunction Load(QString* error) {
    return reinterpret_cast<MakeViewFunction>(ProgramModules::Load(FileName(), kEntryPoint, error));
}

} // namespace WebViewModule
