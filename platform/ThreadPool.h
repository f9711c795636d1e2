#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CAmTaskGroup;

// A small persistent pool of std::threads. Tasks are queued in order and run by the pool's threads; a task
// group's Wait lets the waiting thread run the group's queued tasks too, so no core sits idle.
class CAmThreadPool {
public:
    explicit CAmThreadPool(unsigned threadCount);
    ~CAmThreadPool();
    CAmThreadPool(const CAmThreadPool&) = delete;
    CAmThreadPool& operator=(const CAmThreadPool&) = delete;

    unsigned ThreadCount() const { return static_cast<unsigned>(m_threads.size()); }

    // The process's pool for parallel work inside a run: one thread fewer than the machine has cores
    // (the caller works too), at least one and at most seven. Created on first use, never destroyed.
    static CAmThreadPool& Shared();

private:
    friend class CAmTaskGroup;
    struct Task {
        std::function<void()> fn;
        CAmTaskGroup* group;
    };

    void Enqueue(Task task);
    // Takes a queued task of the group, if any.
    bool TakeTaskOf(CAmTaskGroup* group, Task& task);
    void ThreadMain();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

// Tasks that are waited for together. Wait (also called by the destructor) returns when every task of the
// group has finished; it rethrows the first exception that a task threw.
class CAmTaskGroup {
public:
    explicit CAmTaskGroup(CAmThreadPool& pool) : m_pool(pool) {}
    ~CAmTaskGroup();
    CAmTaskGroup(const CAmTaskGroup&) = delete;
    CAmTaskGroup& operator=(const CAmTaskGroup&) = delete;

    void Run(std::function<void()> task);
    void Wait();
    // Runs one queued task of the group on the calling thread; false when none is queued (all have
    // started). A thread that waits for the group's tasks in its own way calls it to not depend on a free
    // pool thread.
    bool RunOneQueued();

private:
    friend class CAmThreadPool;
    void Execute(std::function<void()>& fn);
    void WaitAll();

    CAmThreadPool& m_pool;
    std::mutex m_mutex;
    std::condition_variable m_done;
    size_t m_pending = 0;
    std::exception_ptr m_error;
};
