#pragma once
// The device's local wall clock, to the millisecond. The spin-token timer counts this clock rather
// than game time, so tokens keep coming back while the game is paused or closed. The platform
// installs its source (the desktop one is the system clock in the local zone); tests set their own.
//
// Local time here is a plain calendar reading, the one the player sees on the device; no zone is
// attached to it, which is also how saved dates are written and read back.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

using LocalTime = std::chrono::local_time<std::chrono::milliseconds>;
// The same instant everywhere: what today's board is counted in.
using UtcTime = std::chrono::sys_time<std::chrono::milliseconds>;

class Clock {
public:
    using Source = std::function<LocalTime()>;
    using UtcSource = std::function<UtcTime()>;

    // Coordinated universal time now: the test source when one is set, else the system clock.
    static UtcTime UtcNow();
    // Takes priority over the system clock until cleared with an empty function.
    static void SetUtcSourceForTests(UtcSource source);

    // Local time now: the test source when one is set, else the platform's, else the system clock
    // read as if the local zone were UTC.
    static LocalTime Now();

    // The platform's source (an empty function removes it).
    static void Install(Source source);
    // Takes priority over the platform's source until cleared with an empty function.
    static void SetSourceForTests(Source source);
};

// A calendar reading, for code and tests that name a date: MakeLocalTime(2026, 12, 22, 10, 0, 0).
LocalTime MakeLocalTime(int year, unsigned month, unsigned day, int hour, int minute, int second,
                        int millisecond = 0);

// "2026-12-22 10:00:00": local date and time to the second; the fraction of a second is dropped.
std::string FormatDateTime(LocalTime t);
// Reads FormatDateTime's form back, exactly; nothing for any other text or an impossible date.
std::optional<LocalTime> ParseDateTime(std::string_view text);

}  // namespace engine
