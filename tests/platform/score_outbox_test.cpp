// The score-server clients' shared rules, with no network: what each answer does to a waiting run,
// when the next round goes, and how the server's board is read. Both the desktop's and the
// browser's client are these rules over their own transport.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/score_server_client.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::ScoreOutbox;

// Runs in memory, named in the order they came.
class MemoryStore final : public platform::RunStore {
public:
    // std::map walks its keys in name order, so the zero-padded names come out oldest first. The
    // order in which a round sends its runs rests on this.
    std::vector<std::string> Waiting() const override {
        std::vector<std::string> names;
        for (const auto& [name, body] : runs) names.push_back(name);
        return names;
    }
    // An unreadable run is still listed by Waiting() but gives nothing here. That is how a test
    // makes a run that is present in the store yet damaged.
    std::optional<std::string> Read(const std::string& name) const override {
        if (unreadable.count(name)) return std::nullopt;
        auto it = runs.find(name);
        if (it == runs.end()) return std::nullopt;
        return it->second;
    }
    // Three digits keep name order and arrival order the same up to run999; run1000 would sort
    // before run101. The counter only goes up, so a removed run's name is not used again.
    engine::Status Add(const std::string& body) override {
        char name[16];
        std::snprintf(name, sizeof name, "run%03d", next++);
        runs[name] = body;
        return {};
    }
    void Remove(const std::string& name) override { runs.erase(name); }
    // The body is copied out before the erase. The name must be one that waits: operator[] on an
    // unknown name would insert an empty run, and an empty body would land in `aside`.
    void SetAside(const std::string& name) override {
        aside.push_back(runs[name]);
        runs.erase(name);
    }
    std::map<std::string, std::string> runs;
    std::vector<std::string> aside;
    std::set<std::string> unreadable;
    int next = 0;
};

// The url is only text here, since no transport is attached; it shows up again in the "cannot be
// reached" message. The waits are picked so that doubling lands exactly on the cap: 5, 10, 20, 40.
platform::ScoreServerOptions Options() {
    platform::ScoreServerOptions o;
    o.url = "http://127.0.0.1:1";
    o.player = "me";
    o.retrySeconds = 5;
    o.maxRetrySeconds = 40;
    return o;
}

// A waiting run as the game queues it, and the replay a post of it carries.
std::string Envelope(const std::string& replay) {
    return platform::RunEnvelope("me", replay);
}
// Parsing with exceptions off turns a broken body into a discarded value, which is not an object.
// A missing post, a broken body and a body with no replay therefore all read as "", and a test
// fails on the comparison instead of throwing.
std::string ReplayOf(const std::optional<ScoreOutbox::Post>& post) {
    if (!post) return "";
    auto doc = nlohmann::json::parse(post->body, nullptr, false);
    return doc.is_object() ? doc.value("replay", "") : "";
}
// With no post the empty text is parsed, which fails quietly and gives "" as well.
std::string PlayerOf(const std::optional<ScoreOutbox::Post>& post) {
    auto doc = nlohmann::json::parse(post ? post->body : "", nullptr, false);
    return doc.is_object() ? doc.value("player", "") : "";
}

// Time is an argument, not a clock, so the waits are tested without sleeping. Each status is
// answered at 0 with a retry wait of 5, which makes 4.9 too early and 5.0 just due.
TEST(ScoreOutbox, EachAnswerTakesKeepsOrSetsTheRunAside) {
    struct Case {
        int status;
        size_t waiting, aside;
        bool retried;  // another round is due after the wait
    } cases[] = {
        {201, 0, 0, false}, {200, 0, 0, false},  // stored, or stored before
        {0, 1, 0, true},    {429, 1, 0, true},  {500, 1, 0, true},  {503, 1, 0, true},   // later
        {400, 0, 1, false}, {413, 0, 1, false}, {415, 0, 1, false}, {422, 0, 1, false},  // never again
    };
    // Each status gets a store and an outbox of its own, because a failed answer leaves a wait
    // behind that would delay the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        MemoryStore store;
        ScoreOutbox outbox(store, Options());
        outbox.Queue(Envelope("run"));
        auto post = outbox.Next(0);
        ASSERT_TRUE(post);
        EXPECT_EQ(ReplayOf(post), "run");
        outbox.Answered(c.status,
                        R"({"error":"the run does not verify","reason":"score 9 claimed, 3 verified"})", 0);
        EXPECT_EQ(store.runs.size(), c.waiting);
        EXPECT_EQ(store.aside.size(), c.aside);
        EXPECT_FALSE(outbox.Next(4.9)) << "nothing before the wait is over";
        // The bound is inclusive: a kept run goes at exactly 5.0. For stored and refused runs
        // nothing is left waiting, so there is no post at any time.
        EXPECT_EQ(outbox.Next(5.0).has_value(), c.retried);
    }
}

TEST(ScoreOutbox, ARoundGoesOldestFirstOneAtATimeAndStopsAtTheFirstRunTheServerCannotTake) {
    MemoryStore store;
    ScoreOutbox outbox(store, Options());
    for (const char* body : {"a", "b", "c"}) outbox.Queue(Envelope(body));
    auto a = outbox.Next(0);
    ASSERT_TRUE(a);
    EXPECT_EQ(ReplayOf(a), "a");
    EXPECT_FALSE(outbox.Next(0)) << "one run in flight at a time";
    // The answer is what frees the outbox for the next run. After a success the round goes on at
    // the same moment, with no wait between runs.
    outbox.Answered(201, "{}", 0);
    auto b = outbox.Next(0);
    ASSERT_TRUE(b);
    EXPECT_EQ(ReplayOf(b), "b");
    // Answered at 1, not 0: the wait counts from the answer, so the next round is due at 1 + 5 =
    // 6.
    outbox.Answered(503, "{}", 1);
    EXPECT_FALSE(outbox.Next(1)) << "the round ended at the busy answer";
    // run000 was taken and is gone. "b" stays although it was sent, and "c" was not tried in this
    // round.
    EXPECT_EQ(store.Waiting(), (std::vector<std::string>{"run001", "run002"}));
    auto again = outbox.Next(6);
    ASSERT_TRUE(again);
    EXPECT_EQ(ReplayOf(again), "b");
}

// The test's clock jumps straight to each DueAt(), so every pass sends exactly when the wait ends
// and the difference noted is the length of that wait alone.
TEST(ScoreOutbox, TheWaitDoublesUpToItsCapAndAReachedServerResetsIt) {
    MemoryStore store;
    ScoreOutbox outbox(store, Options());
    outbox.Queue(Envelope("run"));
    double now = 0;
    std::vector<double> waits;
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(outbox.Next(now));
        outbox.Answered(0, "connection refused", now);
        waits.push_back(outbox.DueAt() - now);
        now = outbox.DueAt();
    }
    EXPECT_EQ(waits, (std::vector<double>{5, 10, 20, 40, 40, 40}));
    ASSERT_TRUE(outbox.Next(now));
    outbox.Answered(201, "{}", now);
    EXPECT_FALSE(outbox.Next(now + 1e6)) << "an empty outbox waits for the next run";
    // After a success a new run goes at once, at the same `now`; the 40 second wait reached before
    // does not hold it back.
    outbox.Queue(Envelope("next"));
    ASSERT_TRUE(outbox.Next(now));
    outbox.Answered(0, "connection refused", now);
    EXPECT_EQ(outbox.DueAt() - now, 5) << "the wait starts again from its first length";
}

// The store is filled before the outbox exists, so these runs never pass through Queue(). The
// outbox has to find them in the store by itself.
TEST(ScoreOutbox, RunsLeftByAnEarlierSessionGoAtOnceAndAnUnreadableOneIsSkippedNotLost) {
    MemoryStore store;
    (void)store.Add(Envelope("old"));
    (void)store.Add(Envelope("damaged"));
    (void)store.Add(Envelope("older still"));
    // Names count from run000, so run001 is the second one added, "damaged".
    store.unreadable.insert("run001");
    ScoreOutbox outbox(store, Options());
    std::vector<std::string> sent;
    // Each 201 removes the run just sent, so the loop ends once only the unreadable run is left.
    // That run must not block the one behind it, nor be offered again without end.
    while (auto post = outbox.Next(0)) {
        sent.push_back(ReplayOf(post));
        outbox.Answered(201, "{}", 0);
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"old", "older still"}));
    EXPECT_EQ(store.Waiting(), (std::vector<std::string>{"run001"}));
}

TEST(ScoreOutbox, SaysWhyARunWaitsOrWasRefused) {
    MemoryStore store;
    ScoreOutbox outbox(store, Options());
    outbox.Queue(Envelope("a"));
    outbox.Queue(Envelope("b"));
    // The post itself is not needed, but the call is: it puts a run in flight for the following
    // Answered() to apply to.
    outbox.Next(0);
    outbox.Answered(422, R"({"error":"the run does not verify","reason":"score 9 claimed, 3 verified"})", 0);
    outbox.Next(0);
    outbox.Answered(0, "connection refused", 0);
    // The refusal quotes the answer's "reason", not its "error". A refused run no longer counts as
    // waiting, so of the two runs queued only "b" is in the second line.
    EXPECT_EQ(outbox.TakeMessages(),
              (std::vector<std::string>{"score server: a run was refused (422): score 9 claimed, 3 verified",
                                        "score server: http://127.0.0.1:1 cannot be reached (connection "
                                        "refused); 1 run(s) wait to be sent"}));
    // Taking the messages empties the list, so each is told once.
    EXPECT_TRUE(outbox.TakeMessages().empty());
}

// The first accepted run brings the name's token; every later post carries it. Runs queued before
// (under a device's id by an earlier version) go under the name of now.
TEST(ScoreOutbox, TheClaimingRunBringsTheTokenThatEveryLaterPostCarries) {
    // The stored envelope names another player, yet the post below must say "me": the name is put
    // in when the run is sent, not kept from when it was queued.
    MemoryStore store;
    (void)store.Add(platform::RunEnvelope("0123456789abcdef0123456789abcdef", "old"));
    ScoreOutbox outbox(store, Options());
    outbox.Queue(Envelope("new"));
    auto first = outbox.Next(0);
    EXPECT_EQ(PlayerOf(first), "me");
    EXPECT_EQ(first->token, "");
    EXPECT_FALSE(outbox.TakeIdentityChange());
    outbox.Answered(201, R"({"player":"me","token":"t0k3n"})", 0);
    auto id = outbox.TakeIdentityChange();
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, (platform::ServerIdentity{"me", "t0k3n", false}));
    auto second = outbox.Next(0);
    EXPECT_EQ(ReplayOf(second), "new");
    EXPECT_EQ(second->token, "t0k3n");
    // This answer has no token. It must neither clear the one already held nor report a new
    // identity.
    outbox.Answered(201, R"({"player":"me"})", 0);
    EXPECT_FALSE(outbox.TakeIdentityChange()) << "a later answer changes nothing";
}

// A made-up name someone else holds is swapped for another and the run sent again under it; a name
// the player chose is theirs to change, so its runs are set aside with the reason.
TEST(ScoreOutbox, ATakenNameIsMadeUpAnewUnlessThePlayerChoseIt) {
    for (int status : {401, 403}) {
        SCOPED_TRACE(status);
        MemoryStore store;
        platform::ScoreServerOptions o = Options();
        int made = 0;
        // Counts through a reference, so `made` is declared before the outbox that calls this and
        // outlives it.
        o.newName = [&] { return "Player " + std::to_string(++made); };
        ScoreOutbox outbox(store, o);
        outbox.Queue(Envelope("run"));
        outbox.Next(0);
        outbox.Answered(status, R"({"error":"the name me is claimed"})", 0);
        auto id = outbox.TakeIdentityChange();
        ASSERT_TRUE(id);
        EXPECT_EQ(*id, (platform::ServerIdentity{"Player 1", "", false}));
        // Still time 0: a refused name, unlike a busy server, costs no wait.
        auto again = outbox.Next(0);
        EXPECT_EQ(PlayerOf(again), "Player 1") << "the same run, at once, under the new name";
        EXPECT_EQ(ReplayOf(again), "run");
        // A server that takes no name at all does not make names for ever.
        outbox.Answered(status, "{}", 0);
        // The bound of ten only keeps a faulty outbox from looping for ever. Normally Next() ends
        // the loop first, once five names have been tried and the run is set aside.
        for (int i = 0; i < 10 && outbox.Next(0); ++i) outbox.Answered(status, "{}", 0);
        EXPECT_EQ(made, 5);
        EXPECT_EQ(store.aside.size(), 1u);

        MemoryStore mine;
        // newName is still set, so the flag alone must keep the name from being replaced.
        o.chosenName = true;
        ScoreOutbox chosen(mine, o);
        chosen.Queue(Envelope("run"));
        chosen.Next(0);
        // Drops anything said so far, so the single line counted below comes from the refusal.
        chosen.TakeMessages();
        chosen.Answered(status, R"({"error":"the name me is claimed"})", 0);
        EXPECT_FALSE(chosen.TakeIdentityChange());
        EXPECT_EQ(mine.aside.size(), 1u);
        auto lines = chosen.TakeMessages();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("choose another name"), std::string::npos) << lines[0];
    }
}

// The space becomes %20 while the dot and the hyphens stay as they are.
TEST(ScoreServerBoard, TheBoardRequestNamesBoardRowsAndPlayerEscaped) {
    platform::ScoreServerOptions o = Options();
    o.player = "Ann Lee.2";
    o.boardRows = 10;
    EXPECT_EQ(platform::BoardRequest(o, "daily-2026-12-24", o.player),
              "/v1/leaderboard?board=daily-2026-12-24&limit=10&player=Ann%20Lee.2");
}

TEST(ScoreServerBoard, AnswersThatAreNoBoardLeaveTheLocalTable) {
    struct Case {
        const char* body;
        bool board;
        // Rows that can be read, not rows sent: in the fourth case one score is the text "30", so
        // that row is dropped and the other kept. A "rows" that is not an array makes the whole
        // answer no board.
        size_t rows;
        int you;  // the player's rank, 0 when none
    } cases[] = {
        {R"({"board":"any","rows":[{"rank":1,"player":"a","score":30},{"rank":2,"player":"b","score":12}],
            "player":{"rank":2,"player":"b","score":12}})",
         true, 2, 2},
        {R"({"rows":[{"rank":1,"player":"a","score":30,"run":7}],"player":{"rank":1,"player":"a","score":30,"run":7}})",
         true, 1, 1},
        {R"({"rows":[],"player":null})", true, 0, 0},
        {R"({"rows":[{"rank":1,"player":"a","score":"30"},{"rank":2,"player":"b","score":12}]})", true, 1, 0},
        {R"({"rows":{}})", false, 0, 0},
        {R"(<html>busy</html>)", false, 0, 0},
        {R"([])", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto b = platform::ParseBoard(c.body);
        ASSERT_EQ(b.has_value(), c.board);
        if (!b) continue;
        EXPECT_EQ(b->rows.size(), c.rows);
        EXPECT_EQ(b->you ? b->you->rank : 0, c.you);
    }
}

// Only a positive number names a run: 7 is kept, while a missing run, the text "8" and -3 all
// become 0 without costing the row. The player's own entry is read separately, so its 11 stands
// although the same rank's row has -3.
TEST(ScoreServerBoard, RowsNameTheRunThatMadeThemWhenTheServerSays) {
    auto b = platform::ParseBoard(
        R"({"rows":[{"rank":1,"player":"a","score":30,"run":7},{"rank":2,"player":"b","score":12},
                    {"rank":3,"player":"c","score":9,"run":"8"},{"rank":4,"player":"d","score":5,"run":-3}],
            "player":{"rank":4,"player":"d","score":5,"run":11}})");
    ASSERT_TRUE(b.has_value());
    std::vector<long long> runs;
    for (const auto& r : b->rows) runs.push_back(r.run);
    EXPECT_EQ(runs, (std::vector<long long>{7, 0, 0, 0})) << "0: nothing to fetch";
    EXPECT_EQ(b->you->run, 11);
}

// Unlike a board, where a bad row is skipped, a run is refused whole: a missing replay or an id
// sent as text is enough. The replay is a string that holds JSON, not a nested object.
TEST(ScoreServerRun, OnlyAWholeAnswerIsARun) {
    const std::string whole =
        R"({"id":4,"player":"ann","board":"any","score":12,"cause":"ground","replay":"{}"})";
    auto r = platform::ParseRun(whole);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->id, 4);
    EXPECT_EQ(r->player, "ann");
    EXPECT_EQ(r->score, 12);
    EXPECT_EQ(r->replay, "{}");
    for (const char* broken :
         {R"({"id":4,"player":"ann","board":"any","score":12,"cause":"ground"})",
          R"({"id":"4","player":"ann","board":"any","score":12,"cause":"ground","replay":"{}"})",
          R"({"error":"no such run"})", "[]", "<html>"})
        EXPECT_FALSE(platform::ParseRun(broken).has_value()) << broken;
}

// The 2 is the limit for each kind. Names become file names, so an empty one, capitals, spaces,
// slashes and dots are all refused, both by Put() and by Get().
TEST(ScoreServerCache, KeepsTheNewestOfEachKindUnderSafeNamesOnly) {
    testsupport::TempDir tmp;
    const std::string dir = tmp / "cache";
    platform::FileTextCache cache(dir, 2);
    for (const char* bad : {"", "../prefs", "Run-1", "run 1", "run/1", "a.json"}) {
        cache.Put(bad, "x");
        EXPECT_FALSE(cache.Get(bad).has_value()) << bad;
    }
    // "../prefs" would have landed here, beside the cache folder, where a file of that name might
    // hold something else.
    EXPECT_FALSE(std::filesystem::exists(dir + "/../prefs.json"));
#ifdef __EMSCRIPTEN__
    // The page keeps its cache in its own storage, not in files; and under node a file's time set
    // from wasm lands in the year 2446 for every file alike.
    GTEST_SKIP() << "files are not the page's cache";
#endif
    cache.Put("board-any", "b");
    // Each file is set back by 10 - id seconds: run-1 by 9, run-2 by 8, run-3 by 7. run-4 keeps
    // its real time and so is the newest.
    for (int id = 1; id <= 3; ++id) {
        cache.Put("run-" + std::to_string(id), "r" + std::to_string(id));
        // Apart in time (back from when it was written, by the file system's own clock), so the
        // order is plain whatever the clock's resolution.
        const std::string file = dir + "/run-" + std::to_string(id) + ".json";
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) - std::chrono::seconds(10 - id));
    }
    cache.Put("run-4", "r4");
    EXPECT_FALSE(cache.Get("run-1").has_value()) << "the oldest run went";
    EXPECT_EQ(cache.Get("run-4").value_or(""), "r4");
    EXPECT_EQ(cache.Get("board-any").value_or(""), "b") << "runs make room among runs only";
}

}  // namespace
