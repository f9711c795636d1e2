#pragma once

#include "engine/rows/TreeBranches.h"

class CAmListingWriter;

// A writer as the row walk feeds it: the writer and the tree branches of its pass.
struct CAmRowTarget {
    explicit CAmRowTarget(CAmListingWriter& w) : writer(w) {}

    CAmListingWriter& writer;
    CAmTreeBranches treeBranches;
};
