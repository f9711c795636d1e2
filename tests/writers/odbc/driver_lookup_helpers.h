#pragma once

#include "writers/odbc/ConnectionStringGuard.h"

#include <QStringList>

// A registry of the given driver names, looked up as unixODBC's ini reader looks up a section: byte for
// byte, letters in ASCII of either case.
ConnectionStringGuard::DriverLookup RegisteredAmong(const QStringList& names);
