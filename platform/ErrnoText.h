#pragma once

#include <QString>

// The system's text for an errno value ("No such file or directory"), in the locale's language.
QString ErrnoText(int error);
