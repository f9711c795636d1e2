#pragma once

#include <QString>

// The number formats of a workbook's cells as the preview needs them: which codes show dates and times,
// and a day serial shown by such a code.
namespace XlsxNumberFormat {

// The code of a built-in format id the date formats use (14 to 22, 45 to 47); empty for the others.
QString BuiltinCode(int id);

// True when the code shows a date or a time ("yyyy-mm-dd hh:mm"), false for plain numbers ("0.00").
bool IsDateCode(const QString& code);

// A day serial (days since 1899-12-30, the fraction the time of day) as the date code shows it; times are
// cut to the smallest unit shown, as spreadsheet programs do. Empty when the serial is out of range.
QString FormatDate(double serial, const QString& code);

} // namespace XlsxNumberFormat
