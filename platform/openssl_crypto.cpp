/*
 * Implements the engine's crypto backend on OpenSSL's EVP calls. The constructor loads providers
 * and fetches each algorithm once into a private library context, and the cipher and digest
 * methods then reuse those handles. The four cipher methods go through Run, which checks sizes
 * before it touches OpenSSL. Failures come back as Error values, with the reason taken from
 * OpenSSL's error queue where it has one. InstallOpenSslCrypto hands an instance to the engine.
 */
#include "platform/openssl_crypto.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <climits>

#include "engine/log.h"

namespace platform {
namespace {

using engine::Bytes;
using engine::Error;
using engine::Result;

// The reason OpenSSL gives for its last failure, and an empty error queue afterwards (a stale
// entry would otherwise be blamed for the next, unrelated failure).
std::string TakeOpenSslError() {
    // ERR_get_error removes and returns the oldest queued entry, so the text names the first thing
    // that went wrong; later entries are dropped by the clear below.
    unsigned long code = ERR_get_error();
    std::string text;
    if (code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text = buffer;
    }
    ERR_clear_error();
    return text.empty() ? "no reason given" : text;
}

}  // namespace

OpenSslCrypto::OpenSslCrypto(const std::string& desProvider) {
    // A separate context keeps the providers loaded here from changing what other OpenSSL users in
    // the process see.
    context_ = OSSL_LIB_CTX_new();
    if (context_ == nullptr) {
        defaultUnavailable_ = "OpenSSL library context could not be created: " + TakeOpenSslError();
    } else {
        // Once any provider is loaded explicitly, OpenSSL no longer loads "default" by itself, so
        // it has to be named here or AES and SHA-1 would have no implementation.
        defaultProvider_ = OSSL_PROVIDER_load(context_, "default");
        if (defaultProvider_ == nullptr)
            defaultUnavailable_ = "OpenSSL \"default\" provider could not be loaded: " + TakeOpenSslError();
    }
    // Without the default provider nothing more is fetched. The handles stay null, which the
    // methods test, and DES calls report this same reason.
    if (!defaultUnavailable_.empty()) {
        engine::Debug::LogError("crypto: " + defaultUnavailable_ +
                                "; stored values cannot be read or written");
        desUnavailable_ = defaultUnavailable_;
        return;
    }
    aes_ = EVP_CIPHER_fetch(context_, "AES-256-CBC", nullptr);
    sha1_ = EVP_MD_fetch(context_, "SHA1", nullptr);
    // Drops whatever the two fetches queued, so that the DES message below cannot quote an AES or
    // SHA-1 failure.
    ERR_clear_error();

    desProvider_ = OSSL_PROVIDER_load(context_, desProvider.c_str());
    if (desProvider_ != nullptr) des_ = EVP_CIPHER_fetch(context_, "DES-ECB", nullptr);
    // One test covers both a provider that did not load and a provider without the cipher, since
    // des_ stays null either way.
    if (des_ == nullptr) {
        desUnavailable_ = "DES-ECB unavailable: OpenSSL provider \"" + desProvider +
                          "\" could not be loaded (" + TakeOpenSslError() + ")";
        engine::Debug::LogError("crypto: " + desUnavailable_ + "; stored values read as defaults");
    }
}

OpenSslCrypto::~OpenSslCrypto() {
    // Teardown runs in reverse order of creation: algorithms first, then the providers that
    // implement them, then the context that owns both. The free calls accept null, so a
    // half-finished constructor is handled too.
    EVP_CIPHER_free(des_);
    EVP_CIPHER_free(aes_);
    EVP_MD_free(sha1_);
    if (desProvider_ != nullptr) OSSL_PROVIDER_unload(desProvider_);
    if (defaultProvider_ != nullptr) OSSL_PROVIDER_unload(defaultProvider_);
    OSSL_LIB_CTX_free(context_);
}

// Runs one whole message through a cipher in a single pass, in either direction. A null iv means
// the mode takes none, and its length check is then skipped.
Result<Bytes> OpenSslCrypto::Run(const EVP_CIPHER* cipher, const char* name, const Bytes& key,
                                 const Bytes* iv, const Bytes& input, bool encrypt) {
    if (cipher == nullptr) return Error{std::string(name) + " unavailable"};
    // OpenSSL reads as many key bytes as the cipher needs without knowing the vector's size, so a
    // short key would be read past its end. DES needs 8 bytes, AES-256 needs 32.
    if (key.size() != static_cast<size_t>(EVP_CIPHER_get_key_length(cipher)))
        return Error{std::string(name) + " key must be " + std::to_string(EVP_CIPHER_get_key_length(cipher)) +
                     " bytes, got " + std::to_string(key.size())};
    if (iv != nullptr && iv->size() != static_cast<size_t>(EVP_CIPHER_get_iv_length(cipher)))
        return Error{std::string(name) + " initialisation vector must be " +
                     std::to_string(EVP_CIPHER_get_iv_length(cipher)) + " bytes, got " +
                     std::to_string(iv->size())};
    // EVP lengths are int. Half of INT_MAX leaves room for the extra block, so neither the cast
    // nor written + tail can overflow.
    if (input.size() > static_cast<size_t>(INT_MAX / 2)) return Error{std::string(name) + " input too large"};

    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr) return Error{std::string(name) + ": " + TakeOpenSslError()};
    // Padding is on by default and can add up to one block. Encrypting 20 bytes with AES reserves
    // 36: Update writes 16, Final writes the padded 16, and the resize below leaves 32.
    Bytes out(input.size() + static_cast<size_t>(EVP_CIPHER_get_block_size(cipher)));
    int written = 0, tail = 0;
    // The chain stops at the first failing step. When decrypting, a wrong padding or an incomplete
    // last block shows up only in Final.
    bool ok =
        EVP_CipherInit_ex2(ctx, cipher, key.data(), iv ? iv->data() : nullptr, encrypt ? 1 : 0, nullptr) ==
            1 &&
        EVP_CipherUpdate(ctx, out.data(), &written, input.data(), static_cast<int>(input.size())) == 1 &&
        EVP_CipherFinal_ex(ctx, out.data() + written, &tail) == 1;
    // Freed before the result is looked at, so success and failure both release it.
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        std::string why = TakeOpenSslError();
        return Error{std::string(name) + (encrypt ? " encryption failed: " : " decryption failed: ") + why};
    }
    out.resize(static_cast<size_t>(written + tail));
    return out;
}

Result<Bytes> OpenSslCrypto::DesEcbEncrypt(const Bytes& key, const Bytes& plain) {
    // Checked ahead of Run so that the caller gets the stored load failure and not just
    // "unavailable".
    if (des_ == nullptr) return Error{desUnavailable_};
    return Run(des_, "DES-ECB", key, nullptr, plain, true);
}

Result<Bytes> OpenSslCrypto::DesEcbDecrypt(const Bytes& key, const Bytes& cipher) {
    if (des_ == nullptr) return Error{desUnavailable_};
    return Run(des_, "DES-ECB", key, nullptr, cipher, false);
}

Result<Bytes> OpenSslCrypto::Aes256CbcEncrypt(const Bytes& key, const Bytes& iv, const Bytes& plain) {
    return Run(aes_, "AES-256-CBC", key, &iv, plain, true);
}

Result<Bytes> OpenSslCrypto::Aes256CbcDecrypt(const Bytes& key, const Bytes& iv, const Bytes& cipher) {
    return Run(aes_, "AES-256-CBC", key, &iv, cipher, false);
}

Result<Bytes> OpenSslCrypto::Sha1(const Bytes& data) {
    if (sha1_ == nullptr) return Error{"SHA-1 unavailable"};
    // Sized for the largest digest OpenSSL has, then cut to the length it reports, 20 bytes for
    // SHA-1.
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &size, sha1_, nullptr) != 1)
        return Error{"SHA-1 failed: " + TakeOpenSslError()};
    digest.resize(size);
    return digest;
}

std::string OpenSslCrypto::Base64Encode(const Bytes& data) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock appends. Five bytes give 4 * 2 + 1 = 9, and the resize to n = 8 drops the
    // NUL.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                            static_cast<int>(data.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

Result<Bytes> OpenSslCrypto::Base64Decode(std::string_view text) {
    // OpenSSL's block decoder skips whitespace and keeps padding as zero bytes; the form is checked
    // here first so that a damaged text is refused instead of decoding to something else.
    auto form = engine::CheckBase64Form(text);
    if (!form.ok()) return Error{form.error()};
    const size_t padding = *form;
    if (text.empty()) return Bytes{};

    Bytes out(text.size() / 4 * 3);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    // Each four characters must yield exactly three bytes; a smaller count means the decoder
    // skipped something.
    if (n < 0 || static_cast<size_t>(n) != out.size()) {
        ERR_clear_error();
        return Error{"Base64 text could not be decoded"};
    }
    // Removes the zero bytes that stand for padding: "TQ==" decodes to three bytes, and with
    // padding 2 only the first remains.
    out.resize(out.size() - padding);
    return out;
}

Result<Bytes> OpenSslCrypto::RandomBytes(size_t count) {
    Bytes out(count);
    if (count == 0) return out;
    // A null context would make OpenSSL fall back to its process-wide one, so it is refused here.
    if (context_ == nullptr || RAND_bytes_ex(context_, out.data(), count, 0) != 1)
        return Error{"random bytes unavailable: " + TakeOpenSslError()};
    return out;
}

void InstallOpenSslCrypto() {
    engine::SetCryptoBackend(std::make_unique<OpenSslCrypto>());
}

}  // namespace platform
