#include "platform/system_clock.h"

#include <time.h>

#include <chrono>

#include "engine/clock.h"

namespace platform {

void InstallSystemClock() {
    engine::Clock::Install([] {
        using namespace std::chrono;
        auto now = floor<milliseconds>(system_clock::now());
        // The zone's offset at this instant (it changes with daylight saving time).
        time_t secs = system_clock::to_time_t(floor<seconds>(now));
        struct tm local {};
        long offset = localtime_r(&secs, &local) ? local.tm_gmtoff : 0;
        return engine::LocalTime(now.time_since_epoch() + seconds{offset});
    });
}

}  // namespace platform
