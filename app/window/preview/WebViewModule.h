#pragma once

#include "app/window/preview/OutputView.h"

#include <QString>

class CAmListingPrinter;
class QWidget;

// The web view and the web engine it needs live in a module of their own, loaded on the first web view: a
// run that never shows one (every command-line run) never loads the engine's libraries.
namespace WebViewModule {

// The module's one entry point, exported with C linkage: a new web view under parent.
using MakeViewFunction = CAmOutputView* (*)(CAmListingPrinter& printer, QWidget* parent);
inline constexpr char kEntryPoint[] = "AmMakeWebView";

// The module's file name, and its path for the executable's folder (ProgramModules).
QString FileName();
QString PathFor(const QString& executableFolder);

// The entry point of the module beside the running executable, loaded on the first call (once per
// process, kept loaded). Null when it is missing or cannot be loaded, with the reason in *error.
MakeViewFunction Load(QString* error = nullptr);

} // namespace WebViewModule
