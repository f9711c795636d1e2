#include "app/preview/OutputViewFactory.h"

#include "app/preview/HTMLayoutView.h"
#include "app/preview/RichOutputView.h"
#include "model/ListingOptions.h"

#if defined(AM_WITH_WEBENGINE)
#include "app/preview/AmbrelonView.h"
#endif

#include <QByteArray>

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
#if defined(AM_WITH_WEBENGINE)
        if (HasWebView())
            return new CAmbrelonView(printer, parent);
#endif
        break;
    }
    auto* view = new CHTMLayoutView(printer, parent);
    view->SetOpenInBrowser(true);
    return view;
}

} // namespace OutputViewFactory
