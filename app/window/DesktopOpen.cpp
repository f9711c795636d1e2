#include "app/window/DesktopOpen.h"

#include "app/core/BrowserOpener.h"
#include "app/core/MessageBox.h"
#include "model/Globals.h"

#include <QEventLoop>
#include <QTimer>

namespace {

void ReportFailure(const QString& path, const QString& failure) {
    if (!failure.isEmpty())
        AmMessageBox(Globals().Text(IDS_FILE_OPEN_FAILED).arg(path, failure), MessageIcon::Error);
}

} // namespace

void OpenWithDesktop(const QString& path, QObject* context) {
    BrowserOpener::Open(path, context, [path](const QString& failure) { ReportFailure(path, failure); });
}

QString WaitForDesktopOpener(const QString& address, int timeoutMs) {
    QEventLoop wait;
    bool answered = false;
    QString failure;
    // The opener may answer from within Open (a program that cannot be started).
    BrowserOpener::Open(address, &wait, [&](const QString& reason) {
        answered = true;
        failure = reason;
        wait.quit();
    });
    if (!answered) {
        QTimer::singleShot(timeoutMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
    return failure;
}

void OpenWithDesktopAndWait(const QString& path, int timeoutMs) {
    ReportFailure(path, WaitForDesktopOpener(path, timeoutMs));
}
