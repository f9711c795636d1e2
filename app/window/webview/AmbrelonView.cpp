#include "app/window/webview/AmbrelonView.h"

#include "app/core/MessageBox.h"
#include "app/window/DesktopOpen.h"
#include "app/window/ListingPrinter.h"
#include "model/Globals.h"
#include "model/RunMode.h"

#include <QEventLoop>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {

constexpr int kPrintTimeoutMs = 30000;

} // namespace

// Keeps the page on the listing: any other navigation is refused, and a clicked link goes to the desktop's
// opener, whose failure is reported with the address.
class CAmbrelonView::Page : public QWebEnginePage {
public:
    Page(const QUrl* listing, QObject* parent) : QWebEnginePage(parent), m_pListing(listing) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (isMainFrame && type != NavigationTypeLinkClicked && url == *m_pListing)
            return true;
        // Anchors within the listing move nothing but the scroll position.
        if (url.matches(*m_pListing, QUrl::RemoveFragment) && url.hasFragment())
            return true;
        if (type == NavigationTypeLinkClicked)
            OpenAddressWithDesktop(url.toString(QUrl::FullyEncoded), this);
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    const QUrl* m_pListing;
};

CAmbrelonView::CAmbrelonView(CAmListingPrinter& printer, QWidget* parent)
    : QWebEngineView(parent), CAmOutputView(printer), m_pPage(new Page(&m_listing, this)) {
    QWebEngineSettings* settings = m_pPage->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    setPage(m_pPage);
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) { OnLoadFinished(ok); });
}

CAmbrelonView::~CAmbrelonView() = default;

void CAmbrelonView::Load(const QString& path) {
    m_bLoaded = false;
    m_listing = QUrl::fromLocalFile(path);
    load(m_listing);
}

void CAmbrelonView::OnLoadFinished(bool ok) {
    if (!ok || page()->url() != m_listing)
        return;
    m_bLoaded = true;
    m_pPage->toPlainText([this](const QString& text) { m_strText = text; });
    const int pending = PendingAction();
    SetPendingAction(RUN_PREVIEW);
    // Printing waits on the engine: not from within its own load notification.
    if (pending == RUN_PRINT || pending == RUN_PRINT_PREVIEW)
        QTimer::singleShot(0, this, [this, pending] { PrintLoaded(pending == RUN_PRINT_PREVIEW); });
}

bool CAmbrelonView::Print(bool) {
    // Printing follows the end of the load (OnLoadFinished).
    return true;
}

void CAmbrelonView::PrintLoaded(bool preview) {
    // The engine prints asynchronously: each job waits for its end.
    const auto job = [this](QPrinter& printer, QString* errorText) {
        QEventLoop wait;
        bool success = false;
        auto connection = connect(this, &QWebEngineView::printFinished, &wait, [&](bool ok) {
            success = ok;
            wait.quit();
        });
        // An engine that cannot render (no graphics back end) never reports the end.
        QTimer::singleShot(kPrintTimeoutMs, &wait, &QEventLoop::quit);
        print(&printer);
        wait.exec();
        disconnect(connection);
        if (!success && errorText)
            *errorText = Globals().Text(IDS_WEB_PRINT_NOT_DONE);
        return success;
    };
    QString error;
    const auto result = preview ? m_printer.Preview(job, this, &error) : m_printer.Print(job, this, &error);
    if (result == CAmListingPrinter::Result::Failed)
        AmMessageBox(Globals().Text(IDS_PRINT_FAILED).arg(error), MessageIcon::Error);
}

void CAmbrelonView::CopyListing() {
    if (m_pPage->hasSelection()) {
        m_pPage->triggerAction(QWebEnginePage::Copy);
        return;
    }
    m_pPage->triggerAction(QWebEnginePage::SelectAll);
    m_pPage->triggerAction(QWebEnginePage::Copy);
    m_pPage->triggerAction(QWebEnginePage::Unselect);
}

void CAmbrelonView::PageSetup() {
    QMarginsF margins(1000, 1000, 1000, 1000);
    auto unit = CAmListingPrinter::MarginUnit::HundredthMillimetre;
    m_printer.PageSetup(this, margins, unit);
}
