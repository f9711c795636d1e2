#include "app/preview/OutputViewFactory.h"

#include "app/preview/HTMLayoutView.h"
#include "app/preview/RichOutputView.h"
#include "model/ListingOptions.h"

#if defined(AM_WITH_WEBENGINE)
#include "app/preview/AmbrelonView.h"
#endif

namespace OutputViewFactory {

bool HasWebView() {
#if defined(AM_WITH_WEBENGINE)
    return true;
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
        return new CAmbrelonView(printer, parent);
#else
        break;
#endif
    }
    auto* view = new CHTMLayoutView(printer, parent);
    view->SetOpenInBrowser(true);
    return view;
}

} // namespace OutputViewFactory
