#pragma once

#include "platform/StagedFile.h"

#include <QString>

// Why staged could not be begun or put in place, in the user's language, with where the listing was kept
// when it was. throughLink: the output was reached through links (its folder is then named).
QString StagingFailureText(const CAmStagedFile& staged, bool throughLink = false);
