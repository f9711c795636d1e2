#pragma once

class CAmListingEngine;
class CAmOptionState;
struct CAmDocumentOptions;

// The collect-options step: every option control of the table copied into the engine field (or the
// document field) it fills, gated check boxes as 0 while disabled.
void CollectOptions(const CAmOptionState& state, CAmListingEngine& engine, CAmDocumentOptions& document);

// The document's program options alone, for a change that starts no run.
void CollectDocumentOptions(const CAmOptionState& state, CAmDocumentOptions& document);
