/*
 * Exports the plain C entry point of the web view module; the static_assert keeps its signature
 * equal to WebViewModule::MakeViewFunction.
 */
#include "app/window/preview/WebViewModule.h"
#include "app/window/webview/AmbrelonView.h"

// The module's entry point (WebViewModule::kEntryPoint).
extern "C" Q_DECL_EXPORT CAmOutputView* AmMakeWebView(CAmListingPrinter& printer, QWidget* parent) {
    static_assert(std::is_same_v<decltype(&AmMakeWebView), WebViewModule::MakeViewFunction>);
    return new CAmbrelonView(printer, parent);
}
