#include "documents/DocumentDispatch.h"

bool ReadDocumentProperties(CAmListingEngine& /*engine*/, DocumentProperties& /*properties*/) {
    return false;
}
