#include "app/core/StopSignals.h"

#include "platform/StopRequest.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// The write end of the self-pipe; only the signal handler and the one CAmStopSignals touch it.
volatile sig_atomic_t g_pipeWrite = -1;
int g_pipeRead = -1;

void OnSignal(int signalNumber) {
    RequestProcessStop();
    const int fd = g_pipeWrite;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] ssize_t n = write(fd, &byte, 1);
    }
}

// The stop signals that BlockUntilHandled blocked (those the process was not started with blocked).
sigset_t g_blockedEarly;
bool g_blocked = false;

} // namespace

void CAmStopSignals::BlockUntilHandled() {
    sigset_t stop;
    sigset_t before;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    if (pthread_sigmask(SIG_BLOCK, &stop, &before) != 0)
        return;
    sigemptyset(&g_blockedEarly);
    for (const int number : {SIGINT, SIGTERM})
        if (sigismember(&before, number) == 0)
            sigaddset(&g_blockedEarly, number);
    g_blocked = true;
}

void CAmStopSignals::ReleaseSignals() {
    if (!g_blocked)
        return;
    g_blocked = false;
    pthread_sigmask(SIG_UNBLOCK, &g_blockedEarly, nullptr);
}

void CAmStopSignals::InstallHandlers() {
    if (g_pipeRead >= 0)
        return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        g_pipeRead = fds[0];
        g_pipeWrite = fds[1];
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: a blocking call interrupted by the signal returns, so that no wait outlives a stop.
        action.sa_flags = 0;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
    // A signal blocked meanwhile goes to the handlers, or acts as it would have when they could not be set.
    ReleaseSignals();
}

CAmStopSignals::CAmStopSignals(std::function<void(int)> onStop, QObject* parent)
    : QObject(parent), m_onStop(std::move(onStop)) {
    InstallHandlers();
    if (g_pipeRead < 0)
        return;
    m_pNotifier = new QSocketNotifier(g_pipeRead, QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, [this] { OnReadable(); });
}

CAmStopSignals::~CAmStopSignals() {
    // The program is ending with the status its run decided (a listing already in place stays done): a
    // signal that comes now must not turn that into death by the signal.
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    const int writeEnd = g_pipeWrite;
    g_pipeWrite = -1;
    delete m_pNotifier;
    if (g_pipeRead >= 0)
        close(g_pipeRead);
    g_pipeRead = -1;
    if (writeEnd >= 0)
        close(writeEnd);
}

void CAmStopSignals::OnReadable() {
    unsigned char byte = 0;
    while (read(g_pipeRead, &byte, 1) == 1)
        m_nLastSignal = byte;
    if (m_nLastSignal && m_onStop)
        m_onStop(m_nLastSignal);
}
