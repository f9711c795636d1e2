#pragma once

#include "platform/FileTime.h"

#include <QString>

// The name of the account the program runs as, from the user database ($USER or $LOGNAME when the
// database has no entry); empty when none is known.
QString CurrentAccountName();

// The "docProps/core.xml" part of a workbook: creator and last modifier the given account, created
// and modified the given time in UTC with milliseconds (no time when it is 0). Texts are escaped.
QString BuildCoreProperties(const QString& account, FileTime now);
