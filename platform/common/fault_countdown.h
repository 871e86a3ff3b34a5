// fault_countdown.h - the test-only fault injection shared by the platform
// stand-ins: "make the nth request from now fail, once".
//
// A stand-in keeps one FaultCountdown per kind of request (allocations,
// kernel objects), arms it from its exported test control and asks fire()
// at the start of each request.  The count is atomic, so requests of every
// thread count without a data race.
#ifndef KEL_PLATFORM_FAULT_COUNTDOWN_H
#define KEL_PLATFORM_FAULT_COUNTDOWN_H

#include <atomic>
#include <cstdint>

namespace kel_platform {

class FaultCountdown {
public:
    // Makes the nth request from now (1 = the next) fail; 0 or below turns
    // the injection off.  Returns the previous setting.
    int32_t arm(int32_t nth) { return left_.exchange(nth < 0 ? 0 : nth, std::memory_order_relaxed); }

    // True when the request now being made is the one chosen to fail.
    bool fire() {
        int32_t left = left_.load(std::memory_order_relaxed);
        while (left > 0) {
            if (left_.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return left == 1;
        }
        return false;
    }

private:
    std::atomic<int32_t> left_{0};  // requests until the one that fails; 0 = off
};

}  // namespace kel_platform

#endif  // KEL_PLATFORM_FAULT_COUNTDOWN_H
