#include "engine/crypto.h"

#include <atomic>

#include "engine/context.h"

namespace engine {
namespace {

// Stands in until a platform installs a real backend, so a missing set-up shows as failed reads
// and writes (with a reason) instead of a crash.
class MissingCryptoBackend final : public CryptoBackend {
public:
    Result<Bytes> DesEcbEncrypt(const Bytes&, const Bytes&) override { return Missing(); }
    Result<Bytes> DesEcbDecrypt(const Bytes&, const Bytes&) override { return Missing(); }
    Result<Bytes> Aes256CbcEncrypt(const Bytes&, const Bytes&, const Bytes&) override { return Missing(); }
    Result<Bytes> Aes256CbcDecrypt(const Bytes&, const Bytes&, const Bytes&) override { return Missing(); }
    Result<Bytes> Sha1(const Bytes&) override { return Missing(); }
    // The return type has no room for an error, so the failure shows only as empty text.
    std::string Base64Encode(const Bytes&) override { return {}; }
    Result<Bytes> Base64Decode(std::string_view) override { return Missing(); }
    Result<Bytes> RandomBytes(size_t) override { return Missing(); }

private:
    static Error Missing() { return Error{"no crypto backend installed"}; }
};

bool IsBase64Letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The platform's primitives: installed once by the game's set-up and shared with every world made
// inside its context.
struct Backend {
    static constexpr bool kSharedWithNewWorlds = true;
    std::shared_ptr<CryptoBackend> backend;
};

std::shared_ptr<CryptoBackend>& slot() {
    return Context::Current().Get<Backend>().backend;
}

std::atomic<uint64_t> g_installs{0};

}  // namespace

// Copies byte for byte, as ToText does, so zero bytes and values above 127 survive the round trip.
Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}
std::string ToText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

Result<size_t> CheckBase64Form(std::string_view text) {
    if (text.size() % 4 != 0) return Error{"Base64 text length is not a multiple of 4"};
    size_t padding = 0;
    // At most two "=" count as padding. "QQ==" gives 2 and leaves two letters to check; in "===="
    // the loop meets "=" at position 0 and fails. Empty text passes with 0.
    if (!text.empty() && text.back() == '=')
        padding = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
    for (size_t i = 0; i < text.size() - padding; ++i)
        if (!IsBase64Letter(text[i]))
            return Error{"Base64 text has an invalid character at " + std::to_string(i)};
    return padding;
}

void SetCryptoBackend(std::unique_ptr<CryptoBackend> backend) {
    slot() = std::move(backend);
    g_installs.fetch_add(1, std::memory_order_relaxed);
}

uint64_t CryptoBackendInstalls() {
    return g_installs.load(std::memory_order_relaxed);
}

CryptoBackend& CryptoBackendInstance() {
    static MissingCryptoBackend missing;  // holds nothing: every call fails the same way
    return slot() ? *slot() : missing;
}

}  // namespace engine
