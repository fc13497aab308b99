/*
 * Turns what a user gives to name a run into an id and an optional server, and builds the
 * shareable link that carries the same two values. Parsing tries a bare id first, then a query
 * with watch=, then a run address on a server, and the first form that applies decides the result.
 * An empty server in the result leaves the choice to the caller, which falls back to its own. The
 * helpers keep no state, and bad input comes back as an empty optional or an error.
 */
#include "app/watch_link.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace hopper::app {
namespace {

constexpr const char* kShape =
    "a run is named by its id (42), its address on the server (http://HOST:PORT/v1/runs/42) or a "
    "shared link (...?watch=42)";

std::optional<long long> Id(std::string_view digits) {
    // Eighteen digits always fit a long long, so the stoll below cannot throw out of range; signs
    // and spaces fail the digit test.
    if (digits.empty() || digits.size() > 18 ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    long long id = std::stoll(std::string(digits));
    if (id < 1) return std::nullopt;
    return id;
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes a query value: "a%2Fb+c" becomes "a/b c". A cut-off or non-hex escape fails the whole
// value.
std::optional<std::string> Unescaped(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = Hex(text[i + 1]), lo = Hex(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

std::string Escaped(const std::string& text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that a byte above 127 gives table indexes from 0 to 15: 0xC3 becomes "%C3".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The value of `name` in a query ("a=1&b=2"), unescaped.
std::optional<std::string> Param(std::string_view query, std::string_view name) {
    size_t at = 0;
    // The last pair sets `at` to size + 1, which ends the loop. The first pair with the name wins;
    // a name without "=" gives an empty value, and a broken escape gives nothing, as if absent.
    while (at <= query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string_view::npos) end = query.size();
        std::string_view pair = query.substr(at, end - at);
        size_t eq = pair.find('=');
        if (pair.substr(0, eq) == name)
            return eq == std::string_view::npos ? std::optional<std::string>("") : Unescaped(pair.substr(eq + 1));
        at = end + 1;
    }
    return std::nullopt;
}

}  // namespace

// Accepts scheme, host and port only: a slash inside, a user part or a query fails the character
// test.
bool IsServerUrl(std::string_view url) {
    std::string_view rest;
    if (url.rfind("http://", 0) == 0)
        rest = url.substr(7);
    else if (url.rfind("https://", 0) == 0)
        rest = url.substr(8);
    else
        return false;
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    if (rest.empty() || rest.size() > 253) return false;
    return std::all_of(rest.begin(), rest.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

engine::Result<WatchTarget> ParseWatchTarget(std::string_view text) {
    if (std::optional<long long> id = Id(text)) return WatchTarget{*id, ""};
    const size_t query = text.find('?');
    // A query settles the matter: ".../v1/runs/42?watch=7" means run 7, and without watch= the
    // path's id is not tried.
    if (query != std::string_view::npos) {
        std::string_view q = text.substr(query + 1);
        if (size_t hash = q.find('#'); hash != std::string_view::npos) q = q.substr(0, hash);
        std::optional<std::string> watch = Param(q, "watch");
        if (!watch) return engine::Error{std::string(kShape)};
        std::optional<long long> id = Id(*watch);
        if (!id) return engine::Error{"the link's watch= is not a run id"};
        WatchTarget t{*id, ""};
        if (std::optional<std::string> server = Param(q, "server")) {
            std::string s = *server;
            while (!s.empty() && s.back() == '/') s.pop_back();
            // An empty server= is refused here too, since it has no scheme.
            if (!IsServerUrl(s)) return engine::Error{"the link's server is not an http(s) address"};
            t.server = s;
        }
        return t;
    }
    const std::string_view marker = "/v1/runs/";
    const size_t at = text.find(marker);
    if (at != std::string_view::npos) {
        std::string_view server = text.substr(0, at);
        while (!server.empty() && server.back() == '/') server.remove_suffix(1);
        std::string_view digits = text.substr(at + marker.size());
        while (!digits.empty() && digits.back() == '/') digits.remove_suffix(1);
        std::optional<long long> id = Id(digits);
        if (id && IsServerUrl(server)) return WatchTarget{*id, std::string(server)};
    }
    return engine::Error{std::string(kShape)};
}

std::string WatchLink(const std::string& page, long long id, const std::string& server) {
    std::string link = page + "?watch=" + std::to_string(id);
    if (!server.empty()) link += "&server=" + Escaped(server);
    return link;
}

}  // namespace hopper::app
