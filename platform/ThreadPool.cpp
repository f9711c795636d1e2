/*
 * Runs queued closures on a fixed set of worker threads, each closure tagged with the group that
 * submitted it. A group counts its pending tasks under its own mutex, and workers and waiting
 * callers alike pass each task to the group's Execute. Execute keeps the first exception and wakes
 * waiters when the count reaches zero. A waiting group first takes its own still-queued tasks off
 * the pool's queue and runs them itself, so waiting never depends on a free worker.
 */
#include "platform/ThreadPool.h"

#include <algorithm>

CAmThreadPool::CAmThreadPool(unsigned threadCount) {
    threadCount = std::max(threadCount, 1u);
    m_threads.reserve(threadCount);
    for (unsigned i = 0; i < threadCount; ++i)
        m_threads.emplace_back([this] { ThreadMain(); });
}

CAmThreadPool::~CAmThreadPool() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

// The thread count is clamp(cores, 2, 8) - 1. For example, 4 cores give 3 workers, 16 give 7, and
// an unknown core count (0) gives 1.
CAmThreadPool& CAmThreadPool::Shared() {
    // Never destroyed: a worker abandoned at exit may still be hashing when static objects go away.
    static CAmThreadPool* pool =
        new CAmThreadPool(std::clamp(std::thread::hardware_concurrency(), 2u, 8u) - 1);
    return *pool;
}

void CAmThreadPool::Enqueue(Task task) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
}

bool CAmThreadPool::TakeTaskOf(CAmTaskGroup* group, Task& task) {
    std::lock_guard lock(m_mutex);
    const auto it =
        std::find_if(m_queue.begin(), m_queue.end(), [group](const Task& t) { return t.group == group; });
    if (it == m_queue.end())
        return false;
    task = std::move(*it);
    m_queue.erase(it);
    return true;
}

void CAmThreadPool::ThreadMain() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // A worker leaves only once the queue is empty, so after the destructor sets
            // m_stopping the workers still run every task already queued.
            if (m_queue.empty())
                return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task.group->Execute(task.fn);
    }
}

CAmTaskGroup::~CAmTaskGroup() {
    WaitAll();
}

void CAmTaskGroup::Run(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        // The task is counted before it is queued, so a worker that finishes it at once cannot
        // bring the count below zero.
        ++m_pending;
    }
    m_pool.Enqueue({std::move(task), this});
}

void CAmTaskGroup::Execute(std::function<void()>& fn) {
    std::exception_ptr error;
    try {
        fn();
    } catch (...) {
        error = std::current_exception();
    }
    // The mutex is held through the notify, so a waiter cannot return and destroy the group before
    // this call is done with it.
    std::lock_guard lock(m_mutex);
    if (error && !m_error)
        m_error = error;
    if (--m_pending == 0)
        m_done.notify_all();
}

bool CAmTaskGroup::RunOneQueued() {
    CAmThreadPool::Task task;
    if (!m_pool.TakeTaskOf(this, task))
        return false;
    Execute(task.fn);
    return true;
}

void CAmTaskGroup::WaitAll() {
    CAmThreadPool::Task task;
    while (m_pool.TakeTaskOf(this, task))
        Execute(task.fn);
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_pending == 0; });
}

void CAmTaskGroup::Wait() {
    WaitAll();
    std::exception_ptr error;
    {
        std::lock_guard lock(m_mutex);
        // Swapping clears the stored exception, so a later Wait does not throw it again; the
        // destructor calls WaitAll and never rethrows.
        std::swap(error, m_error);
    }
    if (error)
        std::rethrow_exception(error);
}
