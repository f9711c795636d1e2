#pragma once

#include <string>

// The extension has no window of its own: a failure goes to the journal and, when the file manager
// runs as an application, to a desktop notification titled "Error".
void ReportError(const std::string& message);
