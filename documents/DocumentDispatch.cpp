#include "documents/DocumentDispatch.h"

bool ReadDocumentProperties(const QString& /*path*/, DocumentProperties& /*properties*/,
                            const CAmReadContext& /*context*/) {
    return false;
}
