#include "tools/kvprint/LayoutAhead.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace kvprint {

// The ring holds the page being printed beside those waiting.
LayoutAhead::LayoutAhead(size_t pagesAhead)
    : m_printingThread(std::this_thread::get_id()), m_pages(std::max<size_t>(pagesAhead, 1) + 1)
{ }

LayoutAhead::~LayoutAhead() { stop(); }

void LayoutAhead::start(LayOut layOut)
{
    m_layOut = std::move(layOut);
    try {
        m_thread = std::thread([this] { layOutPages(); });
    } catch (const std::system_error&) {
        m_alone = true;
    }
}

void LayoutAhead::layOutPages()
{
    std::exception_ptr failure;
    try {
        for (;;) {
            size_t slot = 0;
            {
                std::unique_lock lock(m_mutex);
                // A full ring waits until half of it is printed, so that the
                // threads wake each other seldom.
                if (m_filled == m_pages.size())
                    m_changed.wait(lock, [this] { return m_stopping || m_filled <= refillMark(); });
                if (m_stopping) break;
                // The next free page of the ring stays where it is while
                // the printing thread takes pages from the front.
                slot = (m_first + m_filled) % m_pages.size();
            }
            if (!m_layOut(m_pages[slot])) break;
            const std::lock_guard lock(m_mutex);
            ++m_filled;
            m_changed.notify_all();
        }
    } catch (const Stopped&) {
    } catch (...) {
        failure = std::current_exception();
    }
    const std::lock_guard lock(m_mutex);
    m_failure = failure;
    m_ended = true;
    m_changed.notify_all();
}

const LayoutAhead::Lines* LayoutAhead::next()
{
    if (m_alone) return layOutHere();
    std::unique_lock lock(m_mutex);
    if (m_reading) {
        m_reading = false;
        m_first = (m_first + 1) % m_pages.size();
        if (--m_filled == refillMark()) m_changed.notify_all();
    }
    for (;;) {
        runAskedWork(lock);
        if (m_filled > 0) {
            m_reading = true;
            return &m_pages[m_first];
        }
        if (m_ended) break;
        m_changed.wait(lock);
    }
    if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
    return nullptr;
}

const LayoutAhead::Lines* LayoutAhead::layOutHere()
{
    if (m_ended || !m_layOut(m_pages.front())) m_ended = true;
    return m_ended ? nullptr : &m_pages.front();
}

void LayoutAhead::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_changed.notify_all();
    }
    if (m_thread.joinable()) m_thread.join();
    const std::lock_guard lock(m_mutex);
    m_filled = 0;
    m_reading = false;
    m_ended = true;
    m_failure = nullptr;
}

void LayoutAhead::onPrintingThread(const std::function<void()>& work)
{
    if (std::this_thread::get_id() == m_printingThread) {
        work();
        return;
    }
    std::unique_lock lock(m_mutex);
    if (!m_stopping) {
        m_asked = &work;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_asked != &work || m_stopping; });
    }
    // Stopping is only asked for on the printing thread, so never while it
    // runs the work: work still asked for then has not run.
    if (m_stopping) {
        if (m_asked == &work) m_asked = nullptr;
        throw Stopped {};
    }
}

void LayoutAhead::runAskedWork(std::unique_lock<std::mutex>& lock)
{
    while (m_asked != nullptr) {
        const std::function<void()>* work = m_asked;
        lock.unlock();
        try {
            (*work)();
        } catch (...) {
            lock.lock();
            // The layout thread learns nothing from work that failed: it stops.
            m_stopping = true;
            m_asked = nullptr;
            m_changed.notify_all();
            throw;
        }
        lock.lock();
        m_asked = nullptr;
        m_changed.notify_all();
    }
}

}  // namespace kvprint
