#pragma once

#include "model/writer/ListingDescription.h"

struct CAmOutputPass;

// The description of the listing that the pass's row state, settings and counters make now.
CAmListingDescription DescribeListing(const CAmOutputPass& pass);
// Keeps what the writer of a measuring pass returned, for the description of the pass that writes.
void KeepMeasuredWidths(const CAmOutputPass& pass, const CAmColumnWidths& widths);
