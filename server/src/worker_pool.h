#pragma once
// The threads that run handlers (database work blocks): a fixed number of them and a bounded
// queue in front, so that a flood of requests is refused rather than piled up without end.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lumora::server {

class WorkerPool
{
public:
    WorkerPool(size_t threads, size_t maxQueued);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // False, and `job` not taken, when every thread is busy and the queue is full.
    bool tryPost(std::function<void()> job);
    // Runs what is queued, then ends the threads.
    void stop();

private:
    void work();

    const size_t m_maxQueued;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    bool m_stopping = false;
};

} // namespace lumora::server
