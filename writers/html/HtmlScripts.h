#pragma once

#include <QString>

// The scripts an HTML listing carries in its page, so that it works without anything beside it.

// One script element per "*.js" file of the folder, in ordinal order of their paths, each file read as
// UTF-8 line by line (every line followed by "\n"); an unreadable file gives an empty element. Text
// that would close the element early is neutralised.
QString EmbedScriptFiles(const QString& folder);

// The script element that locks the table header once the page has loaded (jQuery and floatThead).
QString FloatTheadReadyScript();
