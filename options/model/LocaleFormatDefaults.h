#pragma once

// The Format page's defaults taken from the user's locale (the environment's LC_NUMERIC and LC_TIME,
// as glibc resolves them, LOCPATH included): list indexes of the thousand separator, the decimal
// separator and the date order. A C or POSIX locale, or one that cannot be loaded, keeps the fixed
// defaults "(space)", "." and "YYYY-MM-DD".
struct LocaleFormatDefaults {
    int thousandSeparator = 1; // 0 none, 1 blank, 2 ",", 3 ".", 4 "'"
    int decimalSeparator = 0;  // 0 ".", 1 ","
    int dateFormat = 0;        // 0 YYYY-MM-DD, 1 YYYY-DD-MM, 2 DD-MM-YYYY, 3 MM-DD-YYYY

    static LocaleFormatDefaults OfUser();
};
