#pragma once
// Cipher primitives the store and the key names are built on. The engine and the game only see this
// interface; a platform installs the backend (the desktop's is OpenSSL, the web build brings its own).
// Every operation reports failure as a result, never by throwing or returning garbage.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/result.h"

namespace engine {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(std::string_view text);
std::string ToText(const Bytes& bytes);

class CryptoBackend {
public:
    virtual ~CryptoBackend() = default;

    // DES in ECB mode with PKCS#7 padding; key is 8 bytes.
    virtual Result<Bytes> DesEcbEncrypt(const Bytes& key, const Bytes& plain) = 0;
    virtual Result<Bytes> DesEcbDecrypt(const Bytes& key, const Bytes& cipher) = 0;

    // AES-256 in CBC mode with PKCS#7 padding; key is 32 bytes, iv 16 bytes.
    virtual Result<Bytes> Aes256CbcEncrypt(const Bytes& key, const Bytes& iv, const Bytes& plain) = 0;
    virtual Result<Bytes> Aes256CbcDecrypt(const Bytes& key, const Bytes& iv, const Bytes& cipher) = 0;

    // 20-byte digest.
    virtual Result<Bytes> Sha1(const Bytes& data) = 0;

    // Standard alphabet with "=" padding. Decoding accepts only well-formed text: length a multiple
    // of 4, alphabet characters, padding only at the end; no whitespace.
    virtual std::string Base64Encode(const Bytes& data) = 0;
    virtual Result<Bytes> Base64Decode(std::string_view text) = 0;

    // Unpredictable bytes from the operating system's source (device identifiers).
    virtual Result<Bytes> RandomBytes(size_t count) = 0;
};

// Checks the form every backend's Base64Decode accepts (see above) before any library decodes it
// (libraries skip what they do not know, so a damaged text would decode to something else); the
// number of "=" that pad its end.
Result<size_t> CheckBase64Form(std::string_view text);

// Installs the backend every later call uses (replacing any earlier one).
void SetCryptoBackend(std::unique_ptr<CryptoBackend> backend);
// The installed backend; until one is installed, a backend whose every operation fails.
CryptoBackend& CryptoBackendInstance();
// How many times a backend was installed: what was worked out with one backend is known to be from
// another when this changed (an address may be used again).
uint64_t CryptoBackendInstalls();

}  // namespace engine
