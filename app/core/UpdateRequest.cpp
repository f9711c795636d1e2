/*
 * Resolves the update request's start function from its module by the exported entry point's name.
 */
#include "app/core/UpdateRequest.h"

#include "app/core/ProgramModules.h"

namespace UpdateRequest {

QString FileName() {
    return QStringLiteral("libambrelon-update.so");
}

StartFunction Load(QString* error) {
    return reinterpret_cast<StartFunction>(ProgramModules::Load(FileName(), kEntryPoint, error));
}

} // namespace UpdateRequest
