#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal on the user-interface thread (through a self-pipe), so that
// they cancel a run like the Cancel command.
class CAmStopSignals : public QObject {
public:
    // Blocks SIGINT and SIGTERM until InstallHandlers or ReleaseSignals, so that a signal that comes while
    // the program starts waits for its handler. Runs before the libraries' initialisers.
    static void BlockUntilHandled();
    // Lets blocked stop signals act as they would have (for runs that install no handler).
    static void ReleaseSignals();
    // Installs the handlers and the pipe at once, so that a signal that comes before the event loop runs is
    // kept for it, then lets a signal blocked meanwhile through to them. Call early in main; the
    // constructor installs them too when this was not called.
    static void InstallHandlers();

    // onStop runs on this thread for each signal received.
    explicit CAmStopSignals(std::function<void(int)> onStop, QObject* parent = nullptr);
    // Leaves SIGINT and SIGTERM ignored for the rest of the process's life.
    ~CAmStopSignals() override;

    // The signal number received last (0 for none).
    int LastSignal() const { return m_nLastSignal; }

private:
    void OnReadable();

    QSocketNotifier* m_pNotifier = nullptr;
    int m_nLastSignal = 0;
    std::function<void(int)> m_onStop;
};
