#pragma once

#include <QString>

#include <functional>

class QObject;

// Hands an address (or a file) to the desktop's opener, xdg-open, started with an argument list and looked
// up on PATH. done(QString()) once it ended with status 0; done(reason) when it could not be started or
// ended otherwise, the reason being a text of the text table with the status or error. xdg-open may wait
// for the browser it started, so the answer can come late; an opener still running when context goes is
// left alone, and done is not called then.
void StartDesktopOpener(const QString& address, QObject* context,
                        std::function<void(const QString& failure)> done);

// Opens a file with the desktop's program for it (xdg-open, started with an argument list). When the opener
// cannot be started or fails, a message box names the file and the reason; the answer may come late, and
// none is given once context is gone.
void OpenWithDesktop(const QString& path, QObject* context);

// The same for an address clicked in a preview: a failure is reported with the address.
void OpenAddressWithDesktop(const QString& address, QObject* context);

// Starts the opener for address and waits up to 5 seconds for its answer: the reason it failed,
// empty when it opened the address or is still running then (one that waits for the program it started).
QString WaitForDesktopOpener(const QString& address);

// OpenWithDesktop for a run that ends right after: waits up to 5 seconds for the opener's answer.
// An opener still running then (one that waits for the program it started) is taken as working.
void OpenWithDesktopAndWait(const QString& path);
