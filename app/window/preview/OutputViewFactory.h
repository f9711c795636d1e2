#pragma once

#include "app/window/preview/OutputView.h"

class QWidget;

// Which view shows a listing, and making it.
namespace OutputViewFactory {

// True when the web view can be made: the program was built with the web engine (its module), and it does
// not run as root with the engine's sandbox on (which the engine refuses).
bool HasWebView();
// The view for an output type: HTML listings in the web view when browserPreview is set (never in a
// command-line run, and without the web engine the HTML view, which then also opens the listing in the
// desktop's browser), every other type in the rich-output view.
CAmOutputView::Kind KindFor(int outputType, bool browserPreview, bool commandLineRun);
// A new view of the kind under parent. The web view comes from its module, loaded here on first use; when
// the module cannot be loaded, the HTML view that opens the listing in the desktop's browser.
CAmOutputView* Make(CAmOutputView::Kind kind, CAmListingPrinter& printer, QWidget* parent);

} // namespace OutputViewFactory
