// The 32-bit millisecond tick count; elapsed times are taken modulo 2^32. Injectable so that
// tests can wrap it.
#pragma once

#include <chrono>
#include <cstdint>

namespace lanjing {

class TickClock {
public:
    virtual ~TickClock() = default;
    virtual std::uint32_t ticks() = 0;
};

class SteadyTickClock : public TickClock {
public:
    std::uint32_t ticks() override {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    }
};

}  // namespace lanjing
