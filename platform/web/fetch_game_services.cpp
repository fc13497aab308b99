/*
 * Starts browser fetches by number, lets their promises fill an entry on the JavaScript side, and
 * has Pump poll those numbers frame by frame until an answer can be copied into C++. A run goes
 * from Send to the outbox, which works over the localStorage-backed store, and Pump posts one at a
 * time, while GETs run side by side with their callbacks waiting in a list. The run store rereads
 * the shared document before it changes it, because each write replaces the whole text. The text
 * cache is a separate document, trimmed by a put counter instead of a clock.
 */
#include "platform/web/fetch_game_services.h"

#include <emscripten.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "platform/web/local_storage.h"

namespace platform::web {
namespace {

using nlohmann::json;

// A request that has had no answer in this long is given up (the run waits for the next round).
constexpr int kFetchTimeoutMs = 15000;
// Refused runs kept for a look; older ones make room, the page's storage is small.
constexpr size_t kRefusedKept = 20;

// clang-format off
// Starts a request and returns its number; the answer waits on Module.hopperFetches until taken.
EM_JS(int, hopper_fetch_start, (const char* method, const char* url, const char* body, const char* token,
                                int timeoutMs), {
    const all = Module.hopperFetches = Module.hopperFetches || { next : 1, open : {} };
    const id = all.next++;
    const entry = all.open[id] = { status : -1, text : "" };
    const init = { method : UTF8ToString(method), cache : 'no-store' };
    init.headers = {};
    if (body) {
        // The C strings are decoded before this function returns, since the caller's buffers may
        // be gone by the time the promise settles. A null body or token arrives here as 0 and is
        // skipped, so a GET carries no Content-Type.
        init.body = UTF8ToString(body);
        init.headers['Content-Type'] = 'application/json';
    }
    if (token) init.headers['Authorization'] = 'Bearer ' + UTF8ToString(token);
    let timer = 0;
    if (typeof AbortController !== 'undefined') {
        // Aborting rejects the fetch, so a timeout ends in the catch below with status 0. The
        // timer is cleared only after the body has been read, so a body that stalls halfway is cut
        // off too. A browser without AbortController gets no time limit.
        const abort = new AbortController();
        init.signal = abort.signal;
        timer = setTimeout(function() { abort.abort(); }, timeoutMs);
    }
    try {
        fetch(UTF8ToString(url), init)
            .then(function(r) {
                // The status stays -1 until the whole body is in, so a status of 0 or more
                // promises that the text is complete. HTTP errors such as 404 also pass through
                // here, because fetch rejects only when no usable answer came.
                return r.text().then(function(t) {
                    entry.text = t;
                    entry.status = r.status;
                });
            })
            .catch(function(e) {
                entry.text = String((e && e.message) || e || 'no answer');
                entry.status = 0;
            })
            .finally(function() { clearTimeout(timer); });
    } catch (e) {
        // A fetch that throws at once is recorded like one that failed later, so the caller still
        // gets a number it can poll.
        entry.text = String((e && e.message) || e);
        entry.status = 0;
    }
    return id;
});
// -1 while the request is under way; 0 when no answer came; else the HTTP status.
EM_JS(int, hopper_fetch_status, (int id), {
    const e = Module.hopperFetches && Module.hopperFetches.open[id];
    return e ? e.status : 0;
});
EM_JS(int, hopper_fetch_length, (int id), {
    const e = Module.hopperFetches && Module.hopperFetches.open[id];
    return e ? lengthBytesUTF8(e.text) : 0;
});
// Taking the text also drops the entry, so a number is good for one take. Asked again, it would
// read as status 0, the same as a request without an answer, which is why Pump forgets a number as
// soon as it has been answered.
EM_JS(void, hopper_fetch_take, (int id, char* dst, int size), {
    const e = Module.hopperFetches && Module.hopperFetches.open[id];
    stringToUTF8(e ? e.text : "", dst, size);
    if (Module.hopperFetches) delete Module.hopperFetches.open[id];
});
// clang-format on

// The answer of a finished request: status (0 none) and its text; nothing while under way.
std::optional<std::pair<int, std::string>> TakeAnswer(int id) {
    const int status = hopper_fetch_status(id);
    if (status < 0) return std::nullopt;
    const int length = hopper_fetch_length(id);
    // The length counts UTF-8 bytes without the terminator that stringToUTF8 writes. A 5-byte
    // answer needs a 6-byte buffer, which is then cut back to 5.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    hopper_fetch_take(id, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return std::make_pair(status, std::move(text));
}

}  // namespace

// ---- The runs in the page's storage ---------------------------------------------------------------

namespace {

// The runs of an outbox document; `whole` is false when some of it could not be read.
std::vector<StorageRunStore::Run> ReadRuns(const std::string& text, bool& whole) {
    std::vector<StorageRunStore::Run> runs;
    // With exceptions off, malformed text gives a discarded value that is not an object, so it
    // comes out as no runs and `whole` false.
    json doc = json::parse(text, nullptr, false);
    whole = doc.is_object() && doc.contains("runs") && doc["runs"].is_array();
    if (!whole) return runs;
    for (const json& r : doc["runs"]) {
        if (!r.is_object() || !r.contains("name") || !r["name"].is_string() || !r.contains("body") ||
            !r["body"].is_string()) {
            // One bad entry marks the document as damaged but does not stop the reading, so the
            // good runs after it are still returned.
            whole = false;
            continue;
        }
        runs.push_back({r["name"].get<std::string>(), r["body"].get<std::string>()});
    }
    return runs;
}

// Two pages of the game open at once name their runs apart.
const std::string& PageTag() {
    // Made once and kept for the page's lifetime. The random float is below 1, so the product fits
    // an unsigned.
    static const std::string tag = std::to_string(static_cast<unsigned>(emscripten_random() * 1e9f));
    return tag;
}

}  // namespace

StorageRunStore::StorageRunStore() {
    std::optional<std::string> text = StorageGet(kOutboxKey);
    if (!text) return;
    bool whole = false;
    runs_ = ReadRuns(*text, whole);
    if (whole) return;
    // What could not be read is kept aside, never written over; the readable runs still go.
    std::optional<std::string> aside = StorageKeepAside(kDamagedOutboxKey, *text);
    // When this turns false, Save refuses and Refresh leaves memory alone for the lifetime of this
    // store, so the damaged text stays as it is in the browser.
    damagedKept_ = aside.has_value();
    engine::Debug::LogError("score server: localStorage[" + std::string(kOutboxKey) +
                            "] could not all be read; " +
                            (aside ? "kept it as " + *aside : std::string("could not keep it aside")) +
                            " and went on with its " + std::to_string(runs_.size()) + " readable run(s)");
}

void StorageRunStore::Refresh() const {
    // Another page of the game may have queued or sent runs since: the stored document is the truth,
    // with this page's runs the browser would not store added back.
    std::optional<std::string> text = StorageGet(kOutboxKey);
    // Without a stored document, or with one that must not be touched, the runs in memory are the
    // best copy there is. The same goes for a document that has become unreadable since the start,
    // which is caught below.
    if (!text || !damagedKept_) return;
    bool whole = false;
    std::vector<Run> stored = ReadRuns(*text, whole);
    if (!whole) return;
    // Only runs in unsaved_ are added back. A run that was stored once and is now absent was
    // removed by another page, and restoring it would send it twice. The name check keeps a run
    // that did get stored from appearing double.
    for (const Run& r : runs_)
        if (unsaved_.count(r.name) &&
            std::none_of(stored.begin(), stored.end(), [&](const Run& s) { return s.name == r.name; }))
            stored.push_back(r);
    // Runs added back land at the end, so the list is put in name order again.
    std::sort(stored.begin(), stored.end(), [](const Run& a, const Run& b) { return a.name < b.name; });
    runs_ = std::move(stored);
}

engine::Status StorageRunStore::Save() {
    if (!damagedKept_) return engine::Error{"not writing over the unreadable waiting runs"};
    json runs = json::array();
    for (const Run& r : runs_) runs.push_back({{"name", r.name}, {"body", r.body}});
    engine::Status s = StorageSet(kOutboxKey, json{{"runs", runs}}.dump());
    // The write covers the whole of runs_, so one success also stores runs that were refused
    // earlier, and none needs adding back any more.
    if (s.ok()) unsaved_.clear();
    return s;
}

std::vector<std::string> StorageRunStore::Waiting() const {
    Refresh();
    std::vector<std::string> names;
    for (const Run& r : runs_) names.push_back(r.name);
    return names;
}

std::optional<std::string> StorageRunStore::Read(const std::string& name) const {
    for (const Run& r : runs_)
        if (r.name == name) return r.body;
    return std::nullopt;
}

// Refreshing first brings in runs queued by another page, which the full rewrite in Save would
// otherwise erase. An error here does not mean the run is lost: it stays in runs_, and its name in
// unsaved_ carries it through later refreshes.
engine::Status StorageRunStore::Add(const std::string& body) {
    Refresh();
    runs_.push_back({NewRunName() + "-" + PageTag(), body});
    engine::Status s = Save();
    if (s.ok()) return s;
    unsaved_.insert(runs_.back().name);
    return engine::Error{s.error() + "; it waits while the page is open"};
}

void StorageRunStore::Remove(const std::string& name) {
    Refresh();
    runs_.erase(std::remove_if(runs_.begin(), runs_.end(), [&](const Run& r) { return r.name == name; }),
                runs_.end());
    unsaved_.erase(name);
    (void)Save();
}

// Copies the run to the refused list and then takes it out of the waiting ones. A name that is no
// longer known adds nothing to the list, but still goes through Remove.
void StorageRunStore::SetAside(const std::string& name) {
    if (std::optional<std::string> body = Read(name)) {
        json doc = json::parse(StorageGet(kRefusedRunsKey).value_or(""), nullptr, false);
        json runs =
            doc.is_object() && doc.contains("runs") && doc["runs"].is_array() ? doc["runs"] : json::array();
        // New entries go at the end, so trimming from the front drops the oldest: a 21st refused
        // run pushes out the first.
        runs.push_back({{"name", name}, {"body", *body}});
        while (runs.size() > kRefusedKept) runs.erase(runs.begin());
        (void)StorageSet(kRefusedRunsKey, json{{"runs", runs}}.dump());
    }
    Remove(name);
}

// ---- The cache -----------------------------------------------------------------------------------

std::optional<std::string> StorageTextCache::Get(const std::string& name) const {
    if (!IsName(name)) return std::nullopt;
    json doc = json::parse(StorageGet(kCacheKey).value_or(""), nullptr, false);
    if (!doc.is_object() || !doc.contains("entries") || !doc["entries"].is_object()) return std::nullopt;
    const json& entries = doc["entries"];
    auto it = entries.find(name);
    if (it == entries.end() || !it->is_object() || !it->contains("text") || !(*it)["text"].is_string())
        return std::nullopt;
    return (*it)["text"].get<std::string>();
}

void StorageTextCache::Put(const std::string& name, const std::string& text) {
    if (!IsName(name)) return;
    json doc = json::parse(StorageGet(kCacheKey).value_or(""), nullptr, false);
    if (!doc.is_object() || !doc.contains("entries") || !doc["entries"].is_object())
        doc = json{{"entries", json::object()}, {"next", 0}};
    const long long at = doc.value("next", 0LL);
    // The counter grows with each put, so `at` gives the order of writing without relying on the
    // device's clock. Putting a name again gives it a fresh number; reading it does not.
    doc["next"] = at + 1;
    json& entries = doc["entries"];
    entries[name] = {{"text", text}, {"at", at}};
    // The oldest of the same kind make room.
    const std::string kind = name.substr(0, name.find('-') + 1);
    // The kind is the name up to and including its first dash, so "board-7" competes only with
    // other "board-" entries.
    std::vector<std::pair<long long, std::string>> same;
    for (const auto& [n, e] : entries.items())
        if (n.rfind(kind, 0) == 0) same.emplace_back(e.is_object() ? e.value("at", 0LL) : 0LL, n);
    // Pairs sort by `at` first and by name on a tie. Entries without a usable number count as 0
    // and are among the first to go.
    std::sort(same.begin(), same.end());
    // With 26 entries and keep_ at 24, i takes 0 and 1, so the two oldest go. Adding to i avoids
    // size() - keep_, which would wrap around to a huge number when there are fewer entries than
    // keep_.
    for (size_t i = 0; i + keep_ < same.size(); ++i) entries.erase(same[i].second);
    (void)StorageSet(kCacheKey, doc.dump());  // a full storage keeps what it had
}

// ---- The client ----------------------------------------------------------------------------------

FetchGameServices::FetchGameServices(std::unique_ptr<engine::GameServices> inner, ScoreServerOptions options,
                                     std::unique_ptr<TextCache> cache)
    : ScoreServerClient(std::move(inner), std::move(options), std::move(cache)),
      outbox_(store_, ScoreServerClient::options()) {
    // The initializer names ScoreServerClient::options() in full because the constructor's own
    // `options` hides it and has already been moved from. store_ is declared before outbox_, so it
    // exists when the outbox is built on it.
    outbox_.onTaken = [this](const std::string& body, const std::string& answer) { RunTaken(body, answer); };
    outbox_.onRefused = [this](const std::string& body) { RunRefused(body); };
}

size_t FetchGameServices::Waiting() const {
    return store_.Waiting().size();
}

void FetchGameServices::Send(std::string envelope) {
    // Nothing is sent here; the POST starts in a Pump once no other run is in flight.
    outbox_.Queue(envelope);
}

void FetchGameServices::Get(const std::string& path, Answer done) {
    gets_.emplace_back(hopper_fetch_start("GET", (options().url + path).c_str(), nullptr, nullptr, kFetchTimeoutMs),
                       std::move(done));
}

void FetchGameServices::Pump(float realDeltaSeconds) {
    // A negative frame time counts as zero, so the time given to the outbox never runs backwards.
    now_ += std::max(0.0f, realDeltaSeconds);
    const std::string& url = options().url;
    if (postFetch_ != 0) {
        if (auto answer = TakeAnswer(postFetch_)) {
            // Cleared first, so the block below can post the next run in the same frame. Request
            // numbers start at 1, which leaves 0 free to mean that none is in flight.
            postFetch_ = 0;
            outbox_.Answered(answer->first, answer->second, now_);
        }
    }
    if (postFetch_ == 0) {
        if (std::optional<ScoreOutbox::Post> post = outbox_.Next(now_))
            postFetch_ = hopper_fetch_start("POST", (url + "/v1/runs").c_str(), post->body.c_str(),
                                            post->token.empty() ? nullptr : post->token.c_str(), kFetchTimeoutMs);
    }
    // Answers are handed on after the list is settled: a callback may start another fetch.
    std::vector<std::pair<Answer, std::pair<int, std::string>>> done;
    for (auto it = gets_.begin(); it != gets_.end();) {
        if (auto answer = TakeAnswer(it->first)) {
            done.emplace_back(std::move(it->second), std::move(*answer));
            it = gets_.erase(it);
        } else {
            ++it;
        }
    }
    // Callbacks also run for a request that got no answer, with status 0 and the error text.
    for (auto& [answer, result] : done)
        if (answer) answer(result.first, result.second);
    for (const std::string& line : outbox_.TakeMessages()) engine::Debug::Log(line);
    if (std::optional<ServerIdentity> identity = outbox_.TakeIdentityChange()) IdentityChanged(std::move(*identity));
}

}  // namespace platform::web
