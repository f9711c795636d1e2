#pragma once

#include "model/ListingOptions.h"
#include "platform/FileTime.h"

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

// Text of the error, or empty when the XML is well-formed.
QString XmlError(const QString& xml);

// The file time of a local date and hour.
FileTime LocalTime(int year, int month, int day, int hour);

// Sets the time zone of the process (TZ).
void UseTimeZone(const char* zone);
