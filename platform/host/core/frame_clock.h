// When a monitor shows the next frame while a program draws: at most one a
// display refresh (or as the monitor says), and none for a program that is
// done within the first.
#pragma once

#include <algorithm>
#include <chrono>

namespace host {

class FrameClock {
public:
    using Clock = std::chrono::steady_clock;
    explicit FrameClock(Clock::duration least_interval = std::chrono::milliseconds(16)) : least_(least_interval) {}

    void mode_set() { next_ = Clock::now() + least_; }  // the first frame a whole interval after the mode set
    bool due() const { return Clock::now() >= next_; }
    // A frame was shown now, at this cost: the next no sooner than three times it (a slow monitor
    // leaves the program most of its time).
    void shown(Clock::duration cost = {}) { next_ = Clock::now() + std::max(least_, 3 * cost); }

private:
    Clock::duration least_;
    Clock::time_point next_{};
};

}  // namespace host
