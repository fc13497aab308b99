// The shared link names the run and, when the page was told its server, the server too: opened
// anywhere, it reads back as what was shared.
#include "app/watch_link.h"

#include <gtest/gtest.h>

namespace {

using hopper::app::ParseWatchTarget;
using hopper::app::WatchLink;

TEST(WatchLink, ALinkReadsBackAsTheRunAndServerItWasMadeFor) {
    struct Case {
        std::string page, server;
        long long id;
    } cases[] = {
        {"https://hop.example/play/index.html", "", 42},
        {"http://localhost:8000/", "http://127.0.0.1:8080", 7},
        {"http://localhost:8000/", "https://[::1]:9000", 123456789012LL},
    };
    for (const Case& c : cases) {
        const std::string link = WatchLink(c.page, c.id, c.server);
        auto t = ParseWatchTarget(link);
        ASSERT_TRUE(t.ok()) << link << ": " << t.error();
        EXPECT_EQ(t->id, c.id) << link;
        EXPECT_EQ(t->server, c.server) << link;
    }
    EXPECT_EQ(WatchLink("http://p/", 3, "http://s:1"), "http://p/?watch=3&server=http%3A%2F%2Fs%3A1");
    // Other parts of a page's query stay out of it.
    auto t = ParseWatchTarget("http://p/?fixedstep&watch=5&seed=2#top");
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(t->id, 5);
    EXPECT_TRUE(t->server.empty());
}

}  // namespace
