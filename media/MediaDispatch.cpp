#include "media/MediaDispatch.h"

bool ReadMultimediaProperties(CAmListingEngine& /*engine*/, CFileInfo& /*file*/) {
    return false;
}
