#pragma once

#include "model/ListingOptions.h"

#include <QByteArray>
#include <QString>

// The program folder of the build tree, where the workbook template is generated.
void UseBuildProgramFolder();

// One part of a workbook as stored (empty when the part is missing or cannot be read).
QByteArray ReadWorkbookPart(const QString& workbook, const QString& part);

// A python3 that has openpyxl (Debian's), empty when there is none.
QString PythonWithOpenpyxl();

// Date format d and time format t as the format page sets them, with the time shown or not.
void SetDateAndTimeFormat(ListingOptions& o, int d, int t, bool showTime);
