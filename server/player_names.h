#pragma once
// Whose a name is. A name belongs to whoever first had a run accepted under it: that post is
// answered with a secret token, and every later post under the name must carry it. Names that a
// reader of the board could take for one another (case, look-alike letters and digits, the
// separators between words) are one name for claiming: "alice", "Alice", "al1ce" and "alice." can
// only ever belong to one player. The token is kept by the server only as its SHA-256.
#include <optional>
#include <string>

namespace hopper::server {

// The form two names share when they read alike: lower case, separators dropped, each look-alike
// letter or digit (0/o, 1/i/l, 2/z, 5/s, 8/b, rn/m, vv/w) as one of them. Empty when the name has no letter
// or digit.
std::string NameKey(const std::string& name);

// A device's identifier (16 or more hexadecimal digits and nothing else): not a name to show on a
// board, so not one to claim.
bool LooksLikeDeviceId(const std::string& name);

// A fresh token: 256 bits from the operating system's source, as 64 lowercase hexadecimal digits.
std::string NewToken();
// What the store keeps of a token.
std::string TokenHash(const std::string& token);
// The token of an `Authorization: Bearer <token>` header; nothing when the header is not that.
std::optional<std::string> BearerToken(const std::string* authorization);
// Compares two hashes in time that does not depend on where they differ.
bool SameHash(const std::string& a, const std::string& b);

}  // namespace hopper::server
