#pragma once
// A cipher backend that stops enciphering values after a number of writes, while deciphering keeps
// working: the secure store's reads still see what was saved and its writes fail, as when a value
// cannot be stored. Install it with Install(); the build's own backend comes back when it goes out
// of scope.
#include <memory>

#include "engine/crypto.h"
#include "tests/support/platform_crypto.h"

namespace testsupport {

class WriteFailingCrypto final : public engine::CryptoBackend {
public:
    // Writes that still succeed; negative: all of them.
    struct Budget {
        int writesLeft = -1;
    };
    explicit WriteFailingCrypto(std::shared_ptr<Budget> budget) : budget_(std::move(budget)) {}

    engine::Result<engine::Bytes> DesEcbEncrypt(const engine::Bytes& key,
                                                const engine::Bytes& plain) override {
        if (budget_->writesLeft == 0) return engine::Error{"enciphering refused (test)"};
        if (budget_->writesLeft > 0) --budget_->writesLeft;
        return inner_->DesEcbEncrypt(key, plain);
    }
    engine::Result<engine::Bytes> DesEcbDecrypt(const engine::Bytes& key,
                                                const engine::Bytes& cipher) override {
        return inner_->DesEcbDecrypt(key, cipher);
    }
    engine::Result<engine::Bytes> Aes256CbcEncrypt(const engine::Bytes& key, const engine::Bytes& iv,
                                                   const engine::Bytes& plain) override {
        return inner_->Aes256CbcEncrypt(key, iv, plain);
    }
    engine::Result<engine::Bytes> Aes256CbcDecrypt(const engine::Bytes& key, const engine::Bytes& iv,
                                                   const engine::Bytes& cipher) override {
        return inner_->Aes256CbcDecrypt(key, iv, cipher);
    }
    engine::Result<engine::Bytes> Sha1(const engine::Bytes& data) override { return inner_->Sha1(data); }
    std::string Base64Encode(const engine::Bytes& data) override { return inner_->Base64Encode(data); }
    engine::Result<engine::Bytes> Base64Decode(std::string_view text) override {
        return inner_->Base64Decode(text);
    }
    engine::Result<engine::Bytes> RandomBytes(size_t count) override { return inner_->RandomBytes(count); }

private:
    std::shared_ptr<Budget> budget_;
    std::unique_ptr<engine::CryptoBackend> inner_ = MakePlatformCrypto();
};

// Installs a WriteFailingCrypto for the scope's life.
class FailingWrites {
public:
    FailingWrites() : budget_(std::make_shared<WriteFailingCrypto::Budget>()) {
        engine::SetCryptoBackend(std::make_unique<WriteFailingCrypto>(budget_));
    }
    ~FailingWrites() { InstallPlatformCrypto(); }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;
    void AllowWrites(int n) { budget_->writesLeft = n; }

private:
    std::shared_ptr<WriteFailingCrypto::Budget> budget_;
};

}  // namespace testsupport
