/*
 * Carries the engine's DES, AES-256, SHA-1, Base64 and random-byte calls over to JavaScript and
 * brings the results back. The cipher and Base64 decoding methods check their input first; a
 * JavaScript function then computes the result, parks it in Module.hopperCryptoOut and returns its
 * length. Take allocates a vector of that length and copies the parked bytes into it. All
 * operations share that one slot, so a result has to be taken before the next call starts.
 */
#include "platform/web/forge_crypto.h"

#include <emscripten.h>

namespace platform {
namespace {

using engine::Bytes;
using engine::Error;
using engine::Result;

// The result of the last call waits on the JavaScript side until it is copied into a vector of the
// right size; -1 says the call failed (no cipher library, or a bad padding on deciphering).
// clang-format off
EM_JS(int, hopper_forge_cipher, (const char* name, const uint8_t* key, int keyLen, const uint8_t* iv, int ivLen,
                                 const uint8_t* input, int inputLen, int decrypt), {
    if (typeof HopperCrypto === 'undefined') return -1;
    try {
        // slice hands the library copies, not views into the program's memory, so nothing it keeps
        // or changes touches the C++ vectors. An ivLen of 0 becomes null, which is how the DES-ECB
        // calls say they have no iv.
        const out = HopperCrypto.cipher(UTF8ToString(name), HEAPU8.slice(key, key + keyLen),
                                        ivLen ? HEAPU8.slice(iv, iv + ivLen) : null,
                                        HEAPU8.slice(input, input + inputLen), !!decrypt);
        // Only a missing result is a failure: an empty byte array is still truthy in JavaScript,
        // so deciphering to nothing returns length 0 and not -1.
        if (!out) return -1;
        Module.hopperCryptoOut = out;
        return out.length;
    } catch (e) {
        return -1;
    }
});
EM_JS(int, hopper_forge_sha1, (const uint8_t* data, int len), {
    if (typeof HopperCrypto === 'undefined') return -1;
    Module.hopperCryptoOut = HopperCrypto.sha1(HEAPU8.slice(data, data + len));
    return Module.hopperCryptoOut.length;
});
// The Base64 text is turned into bytes so that it can travel through the same slot and the same
// Take as the binary results.
EM_JS(int, hopper_forge_base64_encode, (const uint8_t* data, int len), {
    if (typeof HopperCrypto === 'undefined') return -1;
    Module.hopperCryptoOut = new TextEncoder().encode(HopperCrypto.base64Encode(HEAPU8.slice(data, data + len)));
    return Module.hopperCryptoOut.length;
});
EM_JS(int, hopper_forge_base64_decode, (const char* text, int len), {
    if (typeof HopperCrypto === 'undefined') return -1;
    Module.hopperCryptoOut = HopperCrypto.base64Decode(UTF8ToString(text, len));
    return Module.hopperCryptoOut.length;
});
EM_JS(int, hopper_forge_random, (int count), {
    try {
        // getRandomValues throws when asked for more than 65536 bytes at once, and the access
        // itself throws where there is no crypto object; both end as -1.
        const out = new Uint8Array(count);
        globalThis.crypto.getRandomValues(out);
        Module.hopperCryptoOut = out;
        return count;
    } catch (e) {
        return -1;
    }
});
// Writes the whole parked array, so dst must already have room for the length the previous call
// returned. The slot is emptied afterwards, which means one take for each result.
EM_JS(void, hopper_forge_take, (uint8_t* dst), {
    HEAPU8.set(Module.hopperCryptoOut, dst);
    Module.hopperCryptoOut = null;
});
// clang-format on

Result<Bytes> Take(int length, const char* what) {
    // This has to come before the allocation: -1 cast to size_t would ask for an enormous vector,
    // and a failed call has parked nothing to copy.
    if (length < 0) return Error{std::string(what) + " failed"};
    Bytes out(static_cast<size_t>(length));
    hopper_forge_take(out.data());
    return out;
}

int Len(const Bytes& b) {
    return static_cast<int>(b.size());
}

class ForgeCrypto final : public engine::CryptoBackend {
public:
    Result<Bytes> DesEcbEncrypt(const Bytes& key, const Bytes& plain) override {
        return Des(key, plain, false);
    }
    Result<Bytes> DesEcbDecrypt(const Bytes& key, const Bytes& cipher) override {
        return Des(key, cipher, true);
    }
    Result<Bytes> Aes256CbcEncrypt(const Bytes& key, const Bytes& iv, const Bytes& plain) override {
        return Aes(key, iv, plain, false);
    }
    Result<Bytes> Aes256CbcDecrypt(const Bytes& key, const Bytes& iv, const Bytes& cipher) override {
        return Aes(key, iv, cipher, true);
    }
    Result<Bytes> Sha1(const Bytes& data) override {
        return Take(hopper_forge_sha1(data.data(), Len(data)), "SHA-1");
    }
    std::string Base64Encode(const Bytes& data) override {
        // The return type has no place for an error, so a failed encoding comes back as an empty
        // string.
        auto text = Take(hopper_forge_base64_encode(data.data(), Len(data)), "Base64 encoding");
        return text.ok() ? engine::ToText(*text) : std::string{};
    }
    Result<Bytes> Base64Decode(std::string_view text) override {
        // The library's decoder skips what it does not know; the form is checked here first so a
        // damaged text is refused instead of decoding to something else.
        auto form = engine::CheckBase64Form(text);
        if (!form.ok()) return Error{form.error()};
        const size_t padding = *form;
        // Empty text is answered here without going to JavaScript, so it works even when the
        // library is not loaded.
        if (text.empty()) return Bytes{};
        auto out =
            Take(hopper_forge_base64_decode(text.data(), static_cast<int>(text.size())), "Base64 decoding");
        // Every 4 characters stand for 3 bytes, less one for each padding character: "TWE=" has 4
        // characters and 1 padding, so 4 / 4 * 3 - 1 = 2 bytes are expected. Any other count means
        // the decoder skipped something.
        if (out.ok() && out->size() != text.size() / 4 * 3 - padding)
            return Error{"Base64 text could not be decoded"};
        return out;
    }
    Result<Bytes> RandomBytes(size_t count) override {
        return Take(hopper_forge_random(static_cast<int>(count)), "random bytes");
    }

private:
    static Result<Bytes> Des(const Bytes& key, const Bytes& input, bool decrypt) {
        if (key.size() != 8) return Error{"DES key must be 8 bytes, not " + std::to_string(key.size())};
        // Deciphering takes whole blocks only, so 12 bytes or none are refused before the library
        // sees them. Enciphering accepts any length, including empty input.
        if (decrypt && (input.empty() || input.size() % 8 != 0))
            return Error{"DES cipher text is not whole 8-byte blocks"};
        return Take(hopper_forge_cipher("DES-ECB", key.data(), Len(key), nullptr, 0, input.data(), Len(input),
                                        decrypt),
                    decrypt ? "DES deciphering" : "DES enciphering");
    }
    static Result<Bytes> Aes(const Bytes& key, const Bytes& iv, const Bytes& input, bool decrypt) {
        if (key.size() != 32) return Error{"AES-256 key must be 32 bytes, not " + std::to_string(key.size())};
        if (iv.size() != 16) return Error{"AES iv must be 16 bytes, not " + std::to_string(iv.size())};
        if (decrypt && (input.empty() || input.size() % 16 != 0))
            return Error{"AES cipher text is not whole 16-byte blocks"};
        return Take(hopper_forge_cipher("AES-CBC", key.data(), Len(key), iv.data(), Len(iv), input.data(),
                                        Len(input), decrypt),
                    decrypt ? "AES deciphering" : "AES enciphering");
    }
};

}  // namespace

std::unique_ptr<engine::CryptoBackend> CreateForgeCrypto() {
    return std::make_unique<ForgeCrypto>();
}

// LoadOrCreateDeviceId draws its random bytes from the engine's current backend, so this belongs
// before it in the start-up order.
void InstallForgeCrypto() {
    engine::SetCryptoBackend(CreateForgeCrypto());
}

}  // namespace platform
