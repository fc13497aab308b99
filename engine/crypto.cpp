#include "engine/crypto.h"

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
    std::string Base64Encode(const Bytes&) override { return {}; }
    Result<Bytes> Base64Decode(std::string_view) override { return Missing(); }
    Result<Bytes> RandomBytes(size_t) override { return Missing(); }

private:
    static Error Missing() { return Error{"no crypto backend installed"}; }
};

std::unique_ptr<CryptoBackend>& slot() {
    static std::unique_ptr<CryptoBackend> backend;
    return backend;
}

}  // namespace

Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}
std::string ToText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

void SetCryptoBackend(std::unique_ptr<CryptoBackend> backend) {
    slot() = std::move(backend);
}

CryptoBackend& CryptoBackendInstance() {
    static MissingCryptoBackend missing;
    return slot() ? *slot() : missing;
}

}  // namespace engine
