// The server's connections: at most --threads at once, each lent to one request at a time.
#include "db.h"

#include <condition_variable>
#include <mutex>

namespace lumora::server {

namespace {

class Pool
{
public:
    void configure(std::string target, int size)
    {
        std::lock_guard lock(m_mutex);
        m_target = std::move(target);
        m_size = size;
        m_idle.clear();
    }

    std::unique_ptr<Connection> acquire()
    {
        std::unique_lock lock(m_mutex);
        m_free.wait(lock, [this] { return m_out < m_size; });
        ++m_out;
        while (!m_idle.empty()) {
            auto c = std::move(m_idle.back());
            m_idle.pop_back();
            lock.unlock();
            if (c->usable())
                return c;
            c.reset(); // gone with a restart of the server: opened anew below
            lock.lock();
        }
        std::string target = m_target;
        lock.unlock();
        try {
            return std::make_unique<Connection>(target);
        } catch (...) {
            giveBack(nullptr);
            throw;
        }
    }

    void giveBack(std::unique_ptr<Connection> c)
    {
        bool keep = c && c->usable();
        std::lock_guard lock(m_mutex);
        --m_out;
        if (keep)
            m_idle.push_back(std::move(c));
        m_free.notify_one();
    }

    std::string target()
    {
        std::lock_guard lock(m_mutex);
        return m_target;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    std::vector<std::unique_ptr<Connection>> m_idle;
    std::string m_target;
    int m_size = 1;
    int m_out = 0;
};

// Never destroyed: threads may still give connections back while the program ends.
Pool &pool()
{
    static Pool *p = new Pool;
    return *p;
}

thread_local Connection *t_leased = nullptr;

} // namespace

void setDatabase(std::string target, int poolSize)
{
    pool().configure(std::move(target), poolSize < 1 ? 1 : poolSize);
}

DbLease::DbLease()
{
    if (t_leased)
        return; // an outer lease of this thread already holds one
    m_c = pool().acquire().release();
    t_leased = m_c;
}

DbLease::~DbLease()
{
    if (!m_c)
        return;
    t_leased = nullptr;
    pool().giveBack(std::unique_ptr<Connection>(m_c));
}

Connection &db()
{
    if (t_leased)
        return *t_leased;
    thread_local std::unique_ptr<Connection> own;
    if (!own || !own->usable())
        own = std::make_unique<Connection>(pool().target());
    return *own;
}

} // namespace lumora::server
