// What names a run to watch (an id, a server's address of it, a shared link): anything that reads as
// a run, made into the game's own link again, reads back as the same run and server; a refusal is
// one line.
#include "app/watch_link.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto target = hopper::app::ParseWatchTarget(text);
    if (!target.ok()) {
        fuzz::RequireOneLine(target.error(), text);
        return 0;
    }
    fuzz::Require(target->id > 0, "a run id below 1", text);
    fuzz::Require(target->server.empty() || hopper::app::IsServerUrl(target->server), "a server that is no address",
                  text);
    const std::string link = hopper::app::WatchLink("https://page.example/index.html", target->id, target->server);
    auto again = hopper::app::ParseWatchTarget(link);
    fuzz::Require(again.ok(), "the game's own link is refused: " + link, text);
    fuzz::Require(again->id == target->id && again->server == target->server, "the link reads back otherwise: " + link,
                  text);
    return 0;
}
