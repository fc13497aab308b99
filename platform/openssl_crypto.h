#pragma once
// The desktop's cipher backend: OpenSSL 3 libcrypto through its EVP interface.
#include <memory>
#include <string>

#include "engine/crypto.h"

typedef struct ossl_lib_ctx_st OSSL_LIB_CTX;
typedef struct ossl_provider_st OSSL_PROVIDER;
typedef struct evp_cipher_st EVP_CIPHER;
typedef struct evp_md_st EVP_MD;

namespace platform {

class OpenSslCrypto final : public engine::CryptoBackend {
public:
    // Loads the "default" provider and the one holding DES (normally "legacy") into a library
    // context of its own, once. When the DES provider cannot be loaded, one error line goes to the
    // log and the DES calls fail; everything else keeps working.
    explicit OpenSslCrypto(const std::string& desProvider = "legacy");
    ~OpenSslCrypto() override;
    OpenSslCrypto(const OpenSslCrypto&) = delete;
    OpenSslCrypto& operator=(const OpenSslCrypto&) = delete;

    engine::Result<engine::Bytes> DesEcbEncrypt(const engine::Bytes& key,
                                                const engine::Bytes& plain) override;
    engine::Result<engine::Bytes> DesEcbDecrypt(const engine::Bytes& key,
                                                const engine::Bytes& cipher) override;
    engine::Result<engine::Bytes> Aes256CbcEncrypt(const engine::Bytes& key, const engine::Bytes& iv,
                                                   const engine::Bytes& plain) override;
    engine::Result<engine::Bytes> Aes256CbcDecrypt(const engine::Bytes& key, const engine::Bytes& iv,
                                                   const engine::Bytes& cipher) override;
    engine::Result<engine::Bytes> Sha1(const engine::Bytes& data) override;
    std::string Base64Encode(const engine::Bytes& data) override;
    engine::Result<engine::Bytes> Base64Decode(std::string_view text) override;
    engine::Result<engine::Bytes> RandomBytes(size_t count) override;

private:
    engine::Result<engine::Bytes> Run(const EVP_CIPHER* cipher, const char* name, const engine::Bytes& key,
                                      const engine::Bytes* iv, const engine::Bytes& input, bool encrypt);

    OSSL_LIB_CTX* context_ = nullptr;
    OSSL_PROVIDER* defaultProvider_ = nullptr;
    OSSL_PROVIDER* desProvider_ = nullptr;
    EVP_CIPHER* des_ = nullptr;
    EVP_CIPHER* aes_ = nullptr;
    EVP_MD* sha1_ = nullptr;
    std::string desUnavailable_;
    std::string defaultUnavailable_;
};

// Installs an OpenSslCrypto as the engine's crypto backend.
void InstallOpenSslCrypto();

}  // namespace platform
