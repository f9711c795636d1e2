#pragma once

#include <QEvent>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// The channel through which one worker reaches the object that follows its runs. Each worker has
// its own: once the worker is abandoned, nothing it posts arrives any more, and its progress flag
// cannot hold back the reports of the next worker.
class CAmListingNotifier {
public:
    using TickSource = std::function<uint64_t()>;

    explicit CAmListingNotifier(QObject* target = nullptr);
    CAmListingNotifier(const CAmListingNotifier&) = delete;
    CAmListingNotifier& operator=(const CAmListingNotifier&) = delete;

    // The object that receives the events; null posts nothing.
    void SetTarget(QObject* target);
    QObject* Target() const;

    // Posts the event to the target (taking ownership); deletes it instead and returns false when there
    // is no target or the worker has been abandoned.
    bool Post(QEvent* event);

    // After this returns, Post delivers nothing more.
    void Abandon();
    bool IsAbandoned() const;

    // Set while the receiver has taken the last progress report; a progress event carries it.
    const std::shared_ptr<std::atomic<bool>>& ProgressConsumed() const { return m_progressConsumed; }

    // Milliseconds of a monotonic clock; tests replace it.
    uint64_t Tick() const { return m_tickSource(); }
    void SetTickSource(TickSource source);
    static uint64_t SteadyTick();

private:
    mutable std::mutex m_mutex;
    QObject* m_target;
    bool m_bAbandoned = false;
    std::shared_ptr<std::atomic<bool>> m_progressConsumed;
    TickSource m_tickSource;
};
