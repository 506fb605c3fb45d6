/*
 * Supplies the bus queues' default clock from std::chrono::steady_clock, cut to whole
 * milliseconds.
 */
#include "toolbox/bus/queue/CBusClock.h"

namespace {

class CSteadyBusClock final : public CBusClock {
public:
    Duration Now() const override
    {
        return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
    }

    void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Duration deadline) override
    {
        // Deadlines count from the same epoch as Now, so they convert back directly.
        cv.wait_until(lock, std::chrono::steady_clock::time_point(deadline));
    }
};

}  // namespace

CBusClock& CBusClock::Steady()
{
    static CSteadyBusClock clock;
    return clock;
}
