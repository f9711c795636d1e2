/*
 * Turns SIGINT and SIGTERM into a callback on the Qt event loop through a self-pipe. The handler
 * writes the signal number as one byte, and the notifier on the read end calls OnReadable, which
 * drains the pipe and passes the last signal to onStop.
 */
#include "app/StopSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The write end of the self-pipe; only the signal handler and the one CAmStopSignals touch it.
volatile sig_atomic_t g_pipeWrite = -1;

void OnSignal(int signalNumber) {
    // The descriptor is read once, and the destructor sets it to -1 before closing, so a late
    // signal writes nothing.
    const int fd = g_pipeWrite;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // The pipe is non-blocking, so a full pipe drops the byte rather than blocking inside the
        // handler.
        [[maybe_unused]] ssize_t n = write(fd, &byte, 1);
    }
}

} // namespace

CAmStopSignals::CAmStopSignals(std::function<void(int)> onStop, QObject* parent)
    : QObject(parent), m_onStop(std::move(onStop)) {
    int fds[2];
    // On failure no handler is installed and m_pNotifier stays null, so the signals keep their
    // default action.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_pipeWrite = fds[1];
    m_pNotifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, [this] { OnReadable(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

CAmStopSignals::~CAmStopSignals() {
    // The default handlers come back first, so no signal can write to a pipe that is being closed.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    const int writeEnd = g_pipeWrite;
    g_pipeWrite = -1;
    if (m_pNotifier) {
        const int readEnd = static_cast<int>(m_pNotifier->socket());
        delete m_pNotifier;
        close(readEnd);
    }
    if (writeEnd >= 0)
        close(writeEnd);
}

void CAmStopSignals::OnReadable() {
    unsigned char byte = 0;
    // Drains every queued byte until the non-blocking read fails, so onStop is called once per
    // wake-up.
    while (read(static_cast<int>(m_pNotifier->socket()), &byte, 1) == 1)
        m_nLastSignal = byte;
    if (m_nLastSignal && m_onStop)
        m_onStop(m_nLastSignal);
}
