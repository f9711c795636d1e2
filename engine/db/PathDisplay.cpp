#include "engine/db/PathDisplay.h"

#include "platform/MountTable.h"
#include "platform/Paths.h"

#include <algorithm>

QString DisplayPath(int mode, int rootPrefixLength, const QString& path, bool endWithSeparator) {
    QString shown;
    switch (mode) {
    case 0:
        shown = path;
        break;
    case 1: {
        // "No drive": a path loses the mount point of its volume (a mount point itself becomes
        // empty); a path of the network places loses what stands in front of its second slash.
        if (IsAbsolutePath(path) && !path.startsWith(QLatin1String("//"))) {
            const QString root = GetRootPath(path);
            shown = root.size() > 1 ? path.mid(root.size()) : path;
            break;
        }
        const qsizetype twin = path.indexOf(QLatin1String("//"));
        if (twin >= 0) {
            shown = path.mid(twin + 1);
        } else {
            const qsizetype first = path.indexOf(QLatin1Char('/'));
            shown = first >= 0 ? path.mid(first) : path;
        }
        break;
    }
    case 4: {
        const qsizetype last = path.lastIndexOf(QLatin1Char('/'));
        shown = last >= 0 ? path.mid(last + 1) : path;
        break;
    }
    case 2:
    case 3:
    case 5:
    case 6:
        shown = path.mid(std::max(0, rootPrefixLength));
        break;
    default:
        shown = path;
        break;
    }
    // The root "/" already ends with its separator.
    if (endWithSeparator && !shown.endsWith(QLatin1Char('/')))
        shown.append(QLatin1Char('/'));
    return shown;
}
