#include "app/window/DesktopOpen.h"

#include "app/core/BrowserOpener.h"
#include "app/core/MessageBox.h"
#include "model/Globals.h"

#include <QEventLoop>
#include <QTimer>

namespace {

void ReportFailure(const QString& path, const QString& failure, uint32_t text = IDS_FILE_OPEN_FAILED) {
    if (!failure.isEmpty())
        AmMessageBox(Globals().Text(text).arg(path, failure), MessageIcon::Error);
}

} // namespace

void OpenWithDesktop(const QString& path, QObject* context) {
    BrowserOpener::Open(path, context, [path](const QString& failure) { ReportFailure(path, failure); });
}

void OpenAddressWithDesktop(const QString& address, QObject* context) {
    BrowserOpener::Open(address, context, [address](const QString& failure) {
        ReportFailure(address, failure, IDS_ADDRESS_OPEN_FAILED);
    });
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
