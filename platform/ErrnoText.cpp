/*
 * Turns an errno value into the system's message text for it.
 */
#include "platform/ErrnoText.h"

#include <cstring>

QString ErrnoText(int error) {
    char buffer[256];
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}
