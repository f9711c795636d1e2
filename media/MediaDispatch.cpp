#include "media/MediaDispatch.h"

bool ReadMultimediaProperties(const QString& /*path*/, const CAmPropertyRecords& /*records*/,
                              const CAmReadContext& /*context*/) {
    return false;
}
