// Cipher primitives against answers computed outside the game: the openssl command line
// (enc -des-ecb / -aes-256-cbc, then base64) and Python's hashlib. The same answers hold for the
// browser build's backend (these tests also run as wasm under node).
#include "engine/crypto.h"

#include <gtest/gtest.h>

#include "engine/log.h"
#ifndef __EMSCRIPTEN__
#include "platform/openssl_crypto.h"
#endif

namespace {

using engine::Bytes;
using engine::CryptoBackendInstance;
using engine::ToBytes;
using engine::ToText;

// Turns two digits at a time into one byte: "f0e1" gives 0xf0, 0xe1. An odd last digit is dropped,
// and the test i + 1 < size keeps an empty string from entering the loop. std::stoi throws if a
// pair does not start with a hex digit.
Bytes Hex(std::string_view hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// The high half of the byte comes first, so 0xa9 gives digits[10] then digits[9], "a9". Letters
// are lower case, as in the expected digests.
std::string HexOf(const Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// 64 digits make the 32 bytes that AES-256 needs as a key.
const Bytes kAesKey = Hex("000819304d06603ce44daf5fc05ed62e689b1ee62bc7f7831c7e8cec6557a7c0");
// 32 digits make 16 bytes, one AES block, which is the length CBC needs for its starting vector.
const Bytes kAesIv = Hex("f0e1d2c3b4a5968778695a4b3c2d1e0f");

// Decryption is fed the table's base64, not the text just sealed, so an error made the same way in
// both directions cannot cancel itself out.
TEST(Crypto, DesEcbKnownAnswers) {
    struct Case {
        const char* plain;
        const char* base64;
    };
    // Key "abcdefgh"; a full 8-byte block gains a whole padding block, empty text one block.
    const Case cases[] = {
        {"hello", "SPjdrAgKBpg="}, {"12345678", "IcYNpTQki84kG8keXlWz1g=="}, {"", "JBvJHl5Vs9Y="}};
    auto& c = CryptoBackendInstance();
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.plain);
        auto sealed = c.DesEcbEncrypt(ToBytes("abcdefgh"), ToBytes(tc.plain));
        ASSERT_TRUE(sealed.ok()) << sealed.error();
        EXPECT_EQ(c.Base64Encode(*sealed), tc.base64);
        auto opened = c.DesEcbDecrypt(ToBytes("abcdefgh"), c.Base64Decode(tc.base64).value());
        ASSERT_TRUE(opened.ok()) << opened.error();
        EXPECT_EQ(ToText(*opened), tc.plain);
    }
}

TEST(Crypto, AesCbcKnownAnswers) {
    auto& c = CryptoBackendInstance();
    struct Case {
        const char* plain;
        const char* base64;
    };
    // The first text has 12 bytes and is padded to one 16-byte block. The second fills a block
    // exactly, so padding adds another: 32 bytes, or 44 base64 characters.
    const Case cases[] = {{"KEY_COIN_abc", "Uw1thXOOyEarY+06AhifOg=="},
                          {"0123456789abcdef", "7LUJ6dI8AfUFZAkLcyuT5UaBfasS0R7D7amXOvJ185I="}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.plain);
        auto sealed = c.Aes256CbcEncrypt(kAesKey, kAesIv, ToBytes(tc.plain));
        ASSERT_TRUE(sealed.ok()) << sealed.error();
        EXPECT_EQ(c.Base64Encode(*sealed), tc.base64);
        auto opened = c.Aes256CbcDecrypt(kAesKey, kAesIv, c.Base64Decode(tc.base64).value());
        ASSERT_TRUE(opened.ok()) << opened.error();
        EXPECT_EQ(ToText(*opened), tc.plain);
    }
}

// A wrong key is noticed through the padding, which does not come out right after decryption. Keys
// and texts are fixed, so the outcome is the same on each run. The remaining cases fail on length
// alone.
TEST(Crypto, WrongKeysAndSizesFailInsteadOfGivingGarbage) {
    auto& c = CryptoBackendInstance();
    EXPECT_FALSE(c.DesEcbDecrypt(ToBytes("zzzzzzzz"), c.Base64Decode("SPjdrAgKBpg=").value()).ok());
    Bytes otherKey = kAesKey;
    // Flips a single bit in a copy of the key, turning its first byte from 0x00 to 0x10; the
    // shared constant stays as it is for the other tests.
    otherKey[0] ^= 0x10;
    EXPECT_FALSE(
        c.Aes256CbcDecrypt(otherKey, kAesIv, c.Base64Decode("Uw1thXOOyEarY+06AhifOg==").value()).ok());
    EXPECT_FALSE(c.DesEcbEncrypt(ToBytes("abcd12h"), ToBytes("x")).ok());  // 7-byte key
    // The vector is one byte short of the 16 that a block needs.
    EXPECT_FALSE(c.Aes256CbcEncrypt(kAesKey, Bytes(15), ToBytes("x")).ok());
    EXPECT_FALSE(c.DesEcbDecrypt(ToBytes("abcdefgh"), Bytes(7)).ok());  // not whole blocks
    // Even empty text encrypts to one padding block, so ciphertext of no bytes cannot be the
    // result of an encryption.
    EXPECT_FALSE(c.DesEcbDecrypt(ToBytes("abcdefgh"), Bytes{}).ok());
}

// A digest is 20 bytes, compared as 40 hex digits so that a mismatch prints readably. Empty input
// is valid and has a digest of its own.
TEST(Crypto, Sha1KnownAnswers) {
    auto& c = CryptoBackendInstance();
    EXPECT_EQ(HexOf(c.Sha1(ToBytes("abc")).value()), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(HexOf(c.Sha1(Bytes{}).value()), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

// Texts of zero to six bytes go through each possible remainder modulo 3, and so through two, one
// and no padding signs, both with and without a full group before them.
TEST(Crypto, Base64RoundTripsAndRefusesMalformedText) {
    auto& c = CryptoBackendInstance();
    const std::pair<const char*, const char*> good[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}};
    for (const auto& [plain, text] : good) {
        EXPECT_EQ(c.Base64Encode(ToBytes(plain)), text);
        auto back = c.Base64Decode(text);
        ASSERT_TRUE(back.ok()) << text << ": " << back.error();
        EXPECT_EQ(ToText(*back), plain);
    }
    // Covers the two symbols outside letters and digits: the bits of fb ff split into 62, 63 and
    // 60, which are "+", "/" and "8", and one "=" fills the group.
    EXPECT_EQ(c.Base64Encode(Bytes{0xfb, 0xff}), "+/8=");
    // Decoding is strict: it refuses missing or excess padding, white space, the "-" of the URL
    // alphabet, padding in the middle, text after the padding and characters outside the alphabet.
    for (const char* bad :
         {"Zg=", "Zg", "Z===", "====", "Zm9v\n", " Zm9v", "Zm-v", "Zm=v", "Zg==Zg==", "Zm9v!A=="}) {
        EXPECT_FALSE(c.Base64Decode(bad).ok()) << bad;
    }
}

// Two equal draws of 16 bytes have a chance of 1 in 2^128, so a match would mean the generator
// repeats itself.
TEST(Crypto, RandomBytesDiffer) {
    auto a = CryptoBackendInstance().RandomBytes(16);
    auto b = CryptoBackendInstance().RandomBytes(16);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a->size(), 16u);
    EXPECT_NE(*a, *b);
}

#ifndef __EMSCRIPTEN__  // a desktop OpenSSL without its legacy provider
// Builds its own backend with a provider name that cannot be loaded, leaving the shared instance
// alone. The capture has to exist first, because the error is logged during construction.
TEST(Crypto, MissingDesProviderLogsOnceAndOnlyDesFails) {
    engine::LogCapture log;
    platform::OpenSslCrypto c("no-such-provider");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, engine::LogLevel::Error);
    EXPECT_TRUE(log.Contains("DES"));
    EXPECT_FALSE(c.DesEcbEncrypt(ToBytes("abcdefgh"), ToBytes("1")).ok());
    EXPECT_FALSE(c.DesEcbDecrypt(ToBytes("abcdefgh"), c.Base64Decode("SPjdrAgKBpg=").value()).ok());
    EXPECT_TRUE(c.Aes256CbcEncrypt(kAesKey, kAesIv, ToBytes("x")).ok());
    // Still one line after two failed DES calls: they report through their result and do not log
    // again.
    EXPECT_EQ(log.lines().size(), 1u);
}
#endif

}  // namespace
