#pragma once

#include <QString>

// The scripts an HTML listing carries in its page, so that it works without anything beside it.

// One script element per "*.js" file of the folder, in ordinal order of their paths, each file read as
// UTF-8 line by line (every line followed by "\n"); an unreadable file gives an empty element. Text
// that would close the element early is neutralised.
QString EmbedScriptFiles(const QString& folder);

// One style element per "*.css" file of the folder, in the same order and read the same way; text that
// would close the element early is neutralised.
QString EmbedStyleFiles(const QString& folder);

// A text file of the program folder read as UTF-8 line by line, every line followed by "\n" (a CR before
// the line feed dropped); empty when it cannot be read.
QString ReadProgramTextFile(const QString& path);

// The script element that locks the table header once the page has loaded (jQuery and floatThead).
QString FloatTheadReadyScript();
