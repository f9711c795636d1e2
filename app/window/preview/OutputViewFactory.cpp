#include "app/window/preview/OutputViewFactory.h"

#include "app/window/preview/HTMLayoutView.h"
#include "app/window/preview/RichOutputView.h"
#include "model/ListingOptions.h"

#include "app/window/preview/WebViewModule.h"

#include <QByteArray>
#include <QtGlobal>

#include <unistd.h>

namespace OutputViewFactory {

bool HasWebView() {
#if defined(AM_WITH_WEBENGINE)
    // The engine refuses to run as root with its sandbox on, and ends the process: as root the web view
    // is made only when the sandbox was turned off on purpose.
    if (geteuid() != 0)
        return true;
    return qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") != 0 ||
           qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox");
#else
    return false;
#endif
}

CAmOutputView::Kind KindFor(int outputType, bool browserPreview, bool commandLineRun) {
    if (outputType != OUTPUT_HTML)
        return CAmOutputView::Kind::RichOutput;
    if (browserPreview && !commandLineRun)
        return CAmOutputView::Kind::Web;
    return CAmOutputView::Kind::Html;
}

CAmOutputView* Make(CAmOutputView::Kind kind, CAmListingPrinter& printer, QWidget* parent) {
    switch (kind) {
    case CAmOutputView::Kind::RichOutput:
        return new CRichOutputView(printer, parent);
    case CAmOutputView::Kind::Html:
        return new CHTMLayoutView(printer, parent);
    case CAmOutputView::Kind::Web:
        if (HasWebView()) {
            QString error;
            if (const auto make = WebViewModule::Load(&error))
                return make(printer, parent);
            qWarning("The web view could not be loaded: %s", qUtf8Printable(error));
        }
        break;
    }
    auto* view = new CHTMLayoutView(printer, parent);
    view->SetOpenInBrowser(true);
    return view;
}

} // namespace OutputViewFactory
