#pragma once

#include <QString>

#include <functional>

class QObject;

// Hands an address to the desktop's opener (xdg-open, started with an argument list) and reports whether
// it failed. xdg-open may wait for the browser it started, so the answer can come late; an opener still
// running when context goes is left alone.
namespace BrowserOpener {

// The program started; its name is looked up on PATH.
inline constexpr const char* kProgram = "xdg-open";

// Starts the opener for address. done(QString()) once it ended with status 0; done(reason) when it could
// not be started or ended otherwise, the reason being a text of the text table with the status or error.
void Open(const QString& address, QObject* context, std::function<void(const QString& failure)> done);

} // namespace BrowserOpener
