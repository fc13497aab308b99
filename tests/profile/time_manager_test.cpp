// Spin tokens on an injected wall clock: the stored record, reloads, the countdown, a clock set
// back and a record that cannot be read. Nothing here waits: the clock is moved by hand.
#include "profile/time_manager.h"

#include "engine/log.h"
#include "tests/profile/profile_world.h"

namespace {

using engine::MakeLocalTime;
using hopper::TimeManager;
using Const = hopper::Helper::Const;

// Moves the clock through now_ before each timer is made, because a timer counts its tokens as it
// starts: the tests read LifeAmount straight after MakeTimer, with no frame in between. Stored
// records pass between timers through hopper::Crypto under one key, which is how a reload sees
// what the timer before it left behind.
class SpinTimer : public profiletest::ProfileWorld {
protected:
    void SetUp() override {
        ProfileWorld::SetUp();
        profile_ = &MakeProfile();
    }
    void TearDown() override {
        // RaiseNewLife is static, so a handler outlives the test that added it. The countdown test
        // adds one that captures its own locals by reference, and calling it from a later test
        // would touch dead variables.
        TimeManager::RaiseNewLife.Clear();
        ProfileWorld::TearDown();
    }
    TimeManager& MakeTimer() { return world().CreateGameObject("TimeManager").AddComponent<TimeManager>(); }
    // A menu scene left and entered again.
    TimeManager& Reload(TimeManager& old) {
        // Destroying at once matters here: the old timer must be gone, and its record written,
        // before the new one reads the store. The reference passed in is dead afterwards, so
        // callers go on with the returned one.
        engine::DestroyImmediate(old.gameObject());
        return MakeTimer();
    }
    // The date is fixed, so two calls differ by their time of day alone: At(10, 0, 0) and then
    // At(10, 30, 0) is half an hour.
    void At(int h, int m, int s, int ms = 0) { now_ = MakeLocalTime(2026, 12, 22, h, m, s, ms); }
    // The fallback text matches no real record, so a comparison against a record also fails when
    // the key is absent.
    static std::string Record() { return hopper::Crypto::GetString(Const::KEY_SPIN_COUNTER(), "<none>"); }

    hopper::GlobalManager* profile_ = nullptr;
};

TEST_F(SpinTimer, FirstStartHasOneFullToken) {
    TimeManager& t = MakeTimer();
    EXPECT_EQ(TimeManager::Instance.get(), &t);
    EXPECT_EQ(t.LifeAmount(), 1);
    EXPECT_EQ(t.timerText, "60:00");
    EXPECT_EQ(t.lifeNumberText, "1");
}

// The record's fields are the time, the tokens left, the cap and the period in minutes. A spin at
// 10:00 with a period of 60 gives 11:00, no tokens, a cap of 1.
TEST_F(SpinTimer, ASpinAtTenIsBackAtElevenAndReloadsKeepTheDeadline) {
    At(10, 0, 0);
    TimeManager& t = MakeTimer();
    t.UseLife();
    EXPECT_EQ(t.LifeAmount(), 0);
    EXPECT_EQ(Record(), "2026-12-22 11:00:00?0?1?60");

    At(10, 30, 0);
    TimeManager& half = Reload(t);
    EXPECT_EQ(half.LifeAmount(), 0);
    // The deadline is still 11:00. A reload that started a new period would give 11:30.
    EXPECT_EQ(half.next, MakeLocalTime(2026, 12, 22, 11, 0, 0));

    // Set to true beforehand so that the expectation below can only hold if the returning token
    // clears it.
    profile_->isFreeSpinTaken = true;
    At(11, 0, 1);
    TimeManager& back = Reload(half);
    EXPECT_EQ(back.LifeAmount(), 1);
    EXPECT_EQ(back.timerText, "60:00");
    EXPECT_FALSE(profile_->isFreeSpinTaken);  // the video spin is offered again
    // Both checks are needed: reading a missing key might give false as well, while a key that
    // exists and reads false was really written.
    EXPECT_TRUE(hopper::Crypto::HasKey(Const::KEY_SPIN_FREE_HAS_TAKEN()));
    EXPECT_FALSE(hopper::Crypto::GetBool(Const::KEY_SPIN_FREE_HAS_TAKEN()));
}

TEST_F(SpinTimer, TheCountdownRunsDownAndTheTokenArrivesInTheFirstSecondAfter) {
    At(10, 0, 0);
    TimeManager& t = MakeTimer();
    t.UseLife();
    int arrivals = 0;
    // The event carries the count from before the token is added: it says 0, yet LifeAmount is 1
    // once that frame is over.
    TimeManager::RaiseNewLife.Add([&](TimeManager& sender, const hopper::RegenerationEventArg& arg) {
        EXPECT_EQ(&sender, &t);
        EXPECT_EQ(arg.lifeAmount, 0);
        ++arrivals;
    });
    struct Tick {
        int m, s, ms;  // past 10:00
        const char* text;
        int tokens;
    };
    // The text drops the fraction of the second that is left. At 59:58.999 there are 1.001 s to
    // go, shown as 0:01; at 59:59.500 there is half a second, shown as 0:00. At exactly 60:00.000
    // the token has not come yet; it needs a frame past the deadline, here 16 ms later.
    const Tick ticks[] = {{0, 0, 16, "59:59", 0},   {0, 1, 0, "59:59", 0},    {30, 0, 500, "29:59", 0},
                          {59, 0, 0, "1:00", 0},    {59, 58, 999, "0:01", 0}, {59, 59, 0, "0:01", 0},
                          {59, 59, 500, "0:00", 0}, {60, 0, 0, "0:00", 0},    {60, 0, 16, "0:00", 1}};
    for (const Tick& k : ticks) {
        // Each moment is counted from ten o'clock and not from the row before. The clock jumps by
        // up to half an hour while the frame lasts a sixtieth of a second, so the countdown has to
        // follow the clock and not the sum of frame times.
        now_ = MakeLocalTime(2026, 12, 22, 10, 0, 0) + std::chrono::minutes{k.m} + std::chrono::seconds{k.s} +
               std::chrono::milliseconds{k.ms};
        world().Frame(1.0 / 60);
        EXPECT_EQ(t.LifeAmount(), k.tokens) << k.m << ":" << k.s << "." << k.ms;
        // The last row's text is not compared, because the token is back by then and the wait is
        // over.
        if (k.tokens == 0) {
            EXPECT_EQ(t.timerText, k.text) << k.m << ":" << k.s << "." << k.ms;
        }
    }
    EXPECT_EQ(arrivals, 1);
    EXPECT_EQ(t.lifeNumberText, "1");
}

// The stored time, 12:30, is two and a half hours ahead of a clock at 10:00. The full token turns
// into -2 with the next one due at 10:30, so the player waits through the tokens owed before being
// able to spin.
TEST_F(SpinTimer, AClockSetBackGivesFewerTokensThenOneAPeriodUntilTheCap) {
    At(10, 0, 0);
    hopper::Crypto::SetString(Const::KEY_SPIN_COUNTER(), "2026-12-22 12:30:00?1?1?60");
    TimeManager& t = MakeTimer();
    EXPECT_EQ(t.LifeAmount(), -2);
    EXPECT_EQ(t.next, MakeLocalTime(2026, 12, 22, 10, 30, 0));

    const int expected[] = {-1, 0, 1};
    for (int k = 0; k < 3; ++k) {
        // Reads t.next anew on each pass, so every step lands just after whichever deadline the
        // timer has set. The count climbs by one each time: -2, -1, 0, 1.
        now_ = t.next + std::chrono::milliseconds{200};
        world().Frame(1.0 / 60);
        EXPECT_EQ(t.LifeAmount(), expected[k]) << k;
    }
    // Once the cap is reached the debt is gone, and a spin costs one token as usual: 1 becomes 0.
    t.UseLife();
    EXPECT_EQ(t.LifeAmount(), 0);
}

TEST_F(SpinTimer, LeavingWhileWaitingAndComingBackLaterShowsThatMuchLessToWait) {
    At(10, 0, 0);
    TimeManager& t = MakeTimer();
    t.UseLife();
    // Destroy, unlike the immediate form in Reload, is followed by a frame before Instance is
    // expected to be empty.
    world().Destroy(t.gameObject());  // a scene change saves on the way out
    world().Frame(1.0 / 60);
    EXPECT_FALSE(TimeManager::Instance);

    At(10, 20, 0);
    TimeManager& again = MakeTimer();
    EXPECT_EQ(TimeManager::Instance.get(), &again);
    TimeManager& second = MakeTimer();  // a second timer leaves the live one in place
    EXPECT_EQ(TimeManager::Instance.get(), &again);
    EXPECT_EQ(second.LifeAmount(), 0);
    // The 10 ms leave 39:59.990 until 11:00, which is cut to 39:59; at 10:20:00.000 sharp it would
    // still be 40:00.
    At(10, 20, 0, 10);
    world().Frame(1.0 / 60);
    EXPECT_EQ(again.timerText, "39:59");
}

TEST_F(SpinTimer, PauseSavesAndResumingRecountsFromTheWallClock) {
    At(10, 0, 0);
    TimeManager& t = MakeTimer();
    t.UseLife();
    // UseLife has already stored this same record. Deleting it first proves that the pause writes
    // it again.
    hopper::Crypto::DeleteKey(Const::KEY_SPIN_COUNTER());
    world().ApplicationPause(true);
    EXPECT_EQ(Record(), "2026-12-22 11:00:00?0?1?60");
    At(11, 5, 0);
    // 11:05 is past the 11:00 deadline, and the token is there without a frame having run.
    world().ApplicationPause(false);
    EXPECT_EQ(t.LifeAmount(), 1);
    At(11, 6, 0);
    world().ApplicationQuit();
    // With the count full there is no deadline to keep, so the record holds the moment of saving,
    // 11:06. While waiting, as at the pause above, it held the deadline.
    EXPECT_EQ(Record(), "2026-12-22 11:06:00?1?1?60");
}

TEST_F(SpinTimer, ARecordThatCannotBeReadGivesOneFullTokenAndIsLogged) {
    // In order: a date with the day first, a missing field, a word in place of a number, a day
    // that is not in the calendar, and a separator too many at the end.
    const char* bad[] = {"22/12/2026 10:00:00?0?1?60", "2026-12-22 10:00:00?0?1",
                         "2026-12-22 10:00:00?zero?1?60", "2026-02-30 10:00:00?0?1?60",
                         "2026-12-22 10:00:00?0?1?60?"};
    for (const char* record : bad) {
        hopper::Crypto::SetString(Const::KEY_SPIN_COUNTER(), record);
        engine::LogCapture log;
        TimeManager& t = MakeTimer();
        EXPECT_EQ(t.LifeAmount(), 1) << record;
        EXPECT_EQ(t.timerText, "60:00") << record;
        EXPECT_TRUE(log.Contains("cannot be read")) << record;
        // The timer must go before the next record is stored. It saves on the way out, and a later
        // save would replace the bad record with a good one.
        engine::DestroyImmediate(t.gameObject());
    }
}

TEST_F(SpinTimer, AForgedRecordOutOfRangeIsUnreadableNotAnOverflow) {
    At(10, 0, 0);
    const char* forged[] = {
        "9999-12-31 23:59:59?-5?2147483647?-1073741824",  // far ahead, a huge cap, a negative period
        "2026-12-22 11:00:00?0?1?-60",                    // a negative period
        "2026-12-22 11:00:00?0?1?0",                      // no period at all
        "2026-12-22 11:00:00?0?0?60",                     // no cap
        "2026-12-22 11:00:00?2?1?60",                     // more tokens than the cap
        "2026-12-22 11:00:00?-2147483648?1?60",           // owes more than any clock could
        "2026-12-22 11:00:00?0?1?99999999999",            // does not fit an int
        "2028-12-22 11:00:00?0?1?60",                     // two years ahead
        "2026-12-22 11:00:00?0?1?60\n?",                  // a line break in a field
    };
    for (const char* record : forged) {
        SCOPED_TRACE(record);
        hopper::Crypto::SetString(Const::KEY_SPIN_COUNTER(), record);
        engine::LogCapture log;
        TimeManager& t = MakeTimer();
        EXPECT_EQ(t.LifeAmount(), 1);
        // The cap and the period are checked too, so that no field of a refused record is taken
        // over, such as the cap of 2147483647 in the first one.
        EXPECT_EQ(t.maxLifeAmount, 1);
        EXPECT_EQ(t.minutesForNewLife, 60);
        // Stops here if nothing was logged, since back() on an empty list is undefined.
        ASSERT_EQ(log.Count("cannot be read"), 1);
        EXPECT_EQ(log.lines().back().text.find('\n'), std::string::npos) << "one line";
        engine::DestroyImmediate(t.gameObject());
        EXPECT_EQ(Record(), "2026-12-22 10:00:00?1?1?60") << "written back as one full token";
    }
}

// The current time is an argument of ParseSpinRecord, so this test needs neither the fixture nor a
// world.
TEST(SpinRecord, ReadsWhatItWritesAndEveryFieldWithinItsRange) {
    const engine::LocalTime now = MakeLocalTime(2026, 12, 22, 10, 0, 0);
    const hopper::SpinRecord r{MakeLocalTime(2026, 12, 22, 12, 30, 0), -2, 1, 60};
    EXPECT_EQ(hopper::FormatSpinRecord(r), "2026-12-22 12:30:00?-2?1?60");
    EXPECT_EQ(hopper::ParseSpinRecord(hopper::FormatSpinRecord(r), now), r);
    // The edges of each range are readable; one step beyond is not.
    EXPECT_TRUE(hopper::ParseSpinRecord("2027-12-23 10:00:00?100?100?10080", now));
    EXPECT_FALSE(hopper::ParseSpinRecord("2027-12-23 10:00:01?100?100?10080", now));
    // Tokens equal the cap here, so the limit of 100 is what refuses it and not the rule that
    // tokens stay within the cap.
    EXPECT_FALSE(hopper::ParseSpinRecord("2026-12-22 10:00:00?101?101?60", now));
    EXPECT_FALSE(hopper::ParseSpinRecord("2026-12-22 10:00:00?1?1?10081", now));
    // The past has no such limit: the year 1 is readable. Only the debt is bounded, at -1000000
    // tokens.
    EXPECT_TRUE(hopper::ParseSpinRecord("0001-01-01 00:00:00?-1000000?1?1", now));
    EXPECT_FALSE(hopper::ParseSpinRecord("0001-01-01 00:00:00?-1000001?1?1", now));
}

}  // namespace
