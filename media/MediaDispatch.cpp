#include "media/MediaDispatch.h"

#include "media/ImageReader.h"
#include "model/ReadContext.h"

bool ReadMultimediaProperties(const QString& path, const CAmPropertyRecords& records,
                              const CAmReadContext& context) {
    switch (context.ExtensionClassOf(path)) {
    case EC_IMAGE:
        ReadImageProperties(path, records, context);
        return true;
    default:
        return false;
    }
}
