#pragma once

#include "platform/StagedFile.h"

#include <QString>

// Why staged could not be begun or put in place, in the user's language, with where the listing was kept
// when it was (the folder that a link leads to is named where it is missing).
QString StagingFailureText(const CAmStagedFile& staged);
