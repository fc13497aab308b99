/*
 * Answers the current local and UTC time from replaceable sources kept in the current context, and
 * turns local readings into a fixed 19-character text and back. A test source wins over the
 * others, and the system clock answers when no source is set, so both reads work before anything
 * is installed. The text conversions split a reading into a calendar day and a time of day.
 */
#include "engine/clock.h"

#include <cstdio>

#include "engine/context.h"

namespace engine {
namespace {

// Shared with every world made inside the context that installed them.
struct Sources {
    static constexpr bool kSharedWithNewWorlds = true;
    Clock::Source platform;
    Clock::Source test;
    Clock::UtcSource utcTest;
};

// Looked up anew at each call, because the thread's current context can change between calls.
Sources& sources() {
    return Context::Current().Get<Sources>();
}

// Parses exactly `width` decimal digits at `pos`.
std::optional<int> Digits(std::string_view text, size_t pos, size_t width) {
    if (pos + width > text.size()) return std::nullopt;
    int value = 0;
    for (size_t i = pos; i < pos + width; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

LocalTime Clock::Now() {
    const Sources& s = sources();
    if (s.test) return s.test();
    if (s.platform) return s.platform();
    auto utc = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    return LocalTime(utc.time_since_epoch());
}

UtcTime Clock::UtcNow() {
    const Sources& s = sources();
    // The platform source is not asked: its local reading carries no zone, so UTC could not be
    // worked out from it.
    if (s.utcTest) return s.utcTest();
    return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

void Clock::SetUtcSourceForTests(UtcSource source) {
    sources().utcTest = std::move(source);
}

void Clock::Install(Source source) {
    sources().platform = std::move(source);
}

void Clock::SetSourceForTests(Source source) {
    sources().test = std::move(source);
}

LocalTime MakeLocalTime(int year, unsigned month, unsigned day, int hour, int minute, int second,
                        int millisecond) {
    using namespace std::chrono;
    // The date is not checked here: a day past the month's end rolls over, so 2026-02-30 becomes
    // 2026-03-02.
    local_days date{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
    return LocalTime(date) + hours{hour} + minutes{minute} + seconds{second} + milliseconds{millisecond};
}

std::string FormatDateTime(LocalTime t) {
    using namespace std::chrono;
    // Floor rounds towards the past, so one second before 1970 gives 1969-12-31 and 23:59:59, not
    // a negative time of day.
    auto day = floor<days>(t);
    year_month_day ymd{day};
    hh_mm_ss<seconds> hms{floor<seconds>(t - day)};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    return text;
}

std::optional<LocalTime> ParseDateTime(std::string_view text) {
    // YYYY-MM-DD HH:MM:SS
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    auto y = Digits(text, 0, 4), mo = Digits(text, 5, 2), d = Digits(text, 8, 2);
    auto h = Digits(text, 11, 2), mi = Digits(text, 14, 2), s = Digits(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
    using namespace std::chrono;
    year_month_day ymd{std::chrono::year{*y}, std::chrono::month{static_cast<unsigned>(*mo)},
                       std::chrono::day{static_cast<unsigned>(*d)}};
    // Refuses month 13 or 29 February in a common year, which MakeLocalTime would not report.
    if (!ymd.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
    return MakeLocalTime(*y, static_cast<unsigned>(*mo), static_cast<unsigned>(*d), *h, *mi, *s);
}

}  // namespace engine
