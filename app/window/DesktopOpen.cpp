#include "app/window/DesktopOpen.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

bool OpenWithDesktop(const QString& path) {
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return true;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}
