// The day's board: one seed a UTC date, the same for every player and every server.
#include <chrono>
#include <cstdio>

#include "engine/clock.h"
#include "replay/replay.h"

namespace hopper::replay {
namespace {

// 2000 and 2024 are leap years, 2100 is not.
bool Leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `m` must be 1 to 12, since it indexes the table.
int DaysIn(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && Leap(y) ? 29 : kDays[m - 1];
}

// The month is tested before DaysIn uses it. The year range keeps names at four year digits, the
// length DailySeed expects.
bool RealDate(int y, int m, int d) {
    return y >= 2000 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysIn(y, m);
}

// Well-spread 64 bits from a small number, so neighbouring days' boards share nothing.
uint64_t Mix(uint64_t x) {
    // Each step can be undone on 64 bits, so two different inputs never give the same result.
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

}  // namespace

// 2026, 3, 7 gives "daily-2026-03-07"; a date that does not exist gives an empty name.
std::string DailyBoard(int year, int month, int day) {
    if (!RealDate(year, month, day)) return {};
    char name[32];
    std::snprintf(name, sizeof name, "daily-%04d-%02d-%02d", year, month, day);
    return name;
}

std::string BoardAt(std::chrono::sys_time<std::chrono::milliseconds> at) {
    const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(at)};
    return DailyBoard(static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
                      static_cast<int>(static_cast<unsigned>(date.day())));
}

// At exactly midnight UTC this is a full 24 hours, never zero.
std::chrono::milliseconds UntilNextBoard(std::chrono::sys_time<std::chrono::milliseconds> at) {
    const auto next = std::chrono::floor<std::chrono::days>(at) + std::chrono::days{1};
    return std::chrono::duration_cast<std::chrono::milliseconds>(next - at);
}

std::string TodaysBoard() {
    return BoardAt(engine::Clock::UtcNow());
}

std::optional<uint64_t> DailySeed(std::string_view board) {
    int y = 0, m = 0, d = 0;
    // The length is tested first, which keeps the fixed positions below in range.
    if (board.size() != 16 || board.substr(0, 6) != "daily-" || board[10] != '-' || board[13] != '-')
        return std::nullopt;
    for (size_t i : {6, 7, 8, 9, 11, 12, 14, 15})
        if (board[i] < '0' || board[i] > '9') return std::nullopt;
    auto num = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t i = at; i < at + n; ++i) v = v * 10 + (board[i] - '0');
        return v;
    };
    y = num(6, 4);
    m = num(11, 2);
    d = num(14, 2);
    if (!RealDate(y, m, d)) return std::nullopt;
    // 7 March 2026 packs into 20260307, so each date has its own number before mixing.
    return Mix(static_cast<uint64_t>(y) * 10000 + static_cast<uint64_t>(m) * 100 + static_cast<uint64_t>(d));
}

// A well-formed name with an impossible date, such as "daily-2026-02-30", is refused too.
bool IsBoardKind(std::string_view board) {
    return board == kAnyBoard || DailySeed(board).has_value();
}

}  // namespace hopper::replay
