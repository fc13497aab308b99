/*
 * Folds a posted name to the key that decides ownership, and makes, hashes, reads and compares the
 * tokens that prove it. NameKey works in two passes, single characters first and letter pairs
 * second, so pairs are matched on text already lower-cased and stripped of separators. A token
 * starts in NewToken, comes back through BearerToken, and SameHash compares what TokenHash makes
 * of it.
 */
#include "server/player_names.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "server/verifier.h"

namespace hopper::server {

std::string NameKey(const std::string& name) {
    std::string folded;
    for (unsigned char c : name) {
        if (c == ' ' || c == '.' || c == '_' || c == '-') continue;  // "ann b" reads as "annb"
        c = static_cast<unsigned char>(std::tolower(c));
        switch (c) {
            // Only digits most type faces draw like a letter: "joe7" and "joe9" stay two names.
            case '0': c = 'o'; break;
            case '1': case 'i': c = 'l'; break;
            case '2': c = 'z'; break;
            case '5': c = 's'; break;
            case '8': c = 'b'; break;
            default: break;
        }
        folded += static_cast<char>(c);
    }
    // Pairs that read as one letter in most type faces.
    std::string key;
    // Because separators are already gone, "r-n" folds like "rn": "Modern" and "modem" both end as
    // "modem". A matched pair uses up both letters, so "vvv" gives "wv".
    for (size_t i = 0; i < folded.size(); ++i) {
        const std::string_view pair = std::string_view(folded).substr(i, 2);
        if (pair == "rn") {
            key += 'm';
            ++i;
        } else if (pair == "vv") {
            key += 'w';
            ++i;
        } else {
            key += folded[i];
        }
    }
    if (!std::any_of(key.begin(), key.end(), [](unsigned char c) { return std::isalnum(c); })) return {};
    return key;
}

bool LooksLikeDeviceId(const std::string& name) {
    return name.size() >= 16 &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isxdigit(c); });
}

std::string NewToken() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random source for a token");
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

std::string TokenHash(const std::string& token) {
    return Sha256Hex(token);
}

std::optional<std::string> BearerToken(const std::string* authorization) {
    if (!authorization) return std::nullopt;
    const std::string& h = *authorization;
    // Seven characters are "bearer" and its space; the length check also keeps substr(7) in range.
    if (h.size() < 7) return std::nullopt;
    std::string scheme = h.substr(0, 7);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "bearer ") return std::nullopt;
    std::string token = h.substr(7);
    while (!token.empty() && token.front() == ' ') token.erase(0, 1);
    // The token must be 1 to 256 visible ASCII characters, so a trailing space refuses the whole
    // header.
    if (token.empty() || token.size() > 256 ||
        !std::all_of(token.begin(), token.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f; }))
        return std::nullopt;
    return token;
}

bool SameHash(const std::string& a, const std::string& b) {
    // Lengths are compared first because CRYPTO_memcmp reads a.size() bytes from both strings.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace hopper::server
