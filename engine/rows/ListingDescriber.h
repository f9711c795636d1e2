#pragma once

#include "model/writer/ListingDescription.h"

struct CAmOutputPass;

// The description of the listing that the pass's row state, settings and counters make now.
CAmListingDescription DescribeListing(const CAmOutputPass& pass);
// Takes over what a measuring pass found, for the pass that writes.
void KeepMeasuredWidths(const CAmOutputPass& pass, const CAmColumnWidths& widths);
