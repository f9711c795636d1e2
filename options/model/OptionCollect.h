#pragma once

class CAmOptionState;
struct CAmDocumentOptions;
struct ListingOptions;

// The collect-options step: every option control of the table copied into the listing option (or the
// document field) it fills, gated check boxes as 0 while disabled.
void CollectOptions(const CAmOptionState& state, ListingOptions& options, CAmDocumentOptions& document);

// The document's program options alone, for a change that starts no run.
void CollectDocumentOptions(const CAmOptionState& state, CAmDocumentOptions& document);
