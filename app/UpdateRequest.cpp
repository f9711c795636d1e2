/*
 * Loads the module "libambrelon-update.so" and returns its entry point, or the load error.
 */
#include "app/UpdateRequest.h"

#include "app/ProgramModules.h"

namespace UpdateRequest {

QString FileName() {
    return QStringLiteral("libambrelon-update.so");
}

StartFunction Load(QString* error) {
    struct Loaded {
        StartFunction start = nullptr;
        QString error;
    };
    // Initialised once, so later calls return the same function or error without loading again.
    static const Loaded loaded = [] {
        Loaded result;
        result.start =
            reinterpret_cast<StartFunction>(ProgramModules::Load(FileName(), kEntryPoint, &result.error));
        return result;
    }();
    if (error)
        *error = loaded.error;
    return loaded.start;
}

} // namespace UpdateRequest
