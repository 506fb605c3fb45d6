#pragma once
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvprint {

// Lays out the pages of a text on a thread of its own, up to a few pages
// ahead of the thread that made it, which prints them. Only that printing
// thread drives the engine: the layout thread makes no engine objects, and
// what it needs of the engine's fonts it asks the printing thread for
// (onPrintingThread), which runs it between pages. Memory stays that of
// the pages ahead, however long the text.
//
//   LayoutAhead ahead(3);
//   fonts.setEngineCall([&ahead](const auto& work) { ahead.onPrintingThread(work); });
//   ahead.start([&pager](LayoutAhead::Lines& lines) { ... });
//   while (const LayoutAhead::Lines* lines = ahead.next()) print(*lines);
class LayoutAhead {
public:
    using Lines = std::vector<std::u16string>;
    // Puts the next page's lines into `lines` (a page laid out before, to
    // be overwritten); false at the end of the text, with `lines` unused.
    using LayOut = std::function<bool(Lines& lines)>;

    // Up to `pagesAhead` pages (at least 1) wait to be printed; the thread
    // constructing it is the printing thread.
    explicit LayoutAhead(size_t pagesAhead);
    // Stops the layout thread and waits for it.
    ~LayoutAhead();
    LayoutAhead(const LayoutAhead&) = delete;
    LayoutAhead& operator=(const LayoutAhead&) = delete;

    // Starts laying out pages with `layOut` on the layout thread; once.
    // When no thread can be started, next() lays out each page itself.
    void start(LayOut layOut);
    // The next page's lines, valid until the next call; null after the
    // last page. Runs what the layout thread asks for while it waits. An
    // exception the layout thread met is thrown here, after the pages it
    // laid out before it.
    const Lines* next();
    // Stops the layout thread, which lays out no page after the one it is
    // on, and waits for it; next() then answers null.
    void stop();

    // Runs `work` on the printing thread and returns when it has run: at
    // once when called there, else the next time the printing thread waits
    // in next(). Called on the layout thread after stop(), it throws to end
    // the layout instead.
    void onPrintingThread(const std::function<void()>& work);

private:
    struct Stopped { };
    void layOutPages();
    // next() without a layout thread.
    const Lines* layOutHere();
    // The pages laid out at most when the layout thread starts to fill the
    // ring again.
    size_t refillMark() const { return m_pages.size() / 2; }
    // Runs the work the layout thread asked for, if any; the lock is let go
    // while it runs.
    void runAskedWork(std::unique_lock<std::mutex>& lock);

    const std::thread::id m_printingThread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // A ring of pages: m_filled pages from m_first are laid out; the first
    // of them is the one next() answered last, while m_reading.
    std::vector<Lines> m_pages;
    size_t m_first = 0;
    size_t m_filled = 0;
    bool m_reading = false;
    bool m_ended = false;
    bool m_stopping = false;
    std::exception_ptr m_failure;
    // The work the layout thread waits for the printing thread to run.
    const std::function<void()>* m_asked = nullptr;
    LayOut m_layOut;
    bool m_alone = false;  // no layout thread could be started
    std::thread m_thread;
};

}  // namespace kvprint
