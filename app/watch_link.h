#pragma once
// What names a run to watch: its id on the score server, the server's own address of it, or the
// link the game shares (the page's address with ?watch=ID, and &server=URL when the page was told
// its server that way). Pure text handling, the same on the desktop and in the browser.
#include <string>
#include <string_view>

#include "engine/result.h"

namespace hopper::app {

struct WatchTarget {
    long long id = 0;    // 1 and up
    std::string server;  // http(s)://host[:port]; empty: the server the game is set up with
};

// "42", "http://host:8080/v1/runs/42", "https://page.example/hopper.html?watch=42&server=http%3A%2F%2F...";
// anything else is an error saying what a watch target looks like.
engine::Result<WatchTarget> ParseWatchTarget(std::string_view text);

// A score server's address as a link may name it: http or https, a host, an optional port, no path.
bool IsServerUrl(std::string_view url);

// The link that plays run `id` on the page at `page` (its address without a query); `server` is
// added when not empty.
std::string WatchLink(const std::string& page, long long id, const std::string& server);

}  // namespace hopper::app
