// The secure store and the stored names. Cipher texts below were computed outside the game with the
// openssl command line (enc -des-ecb / -aes-256-cbc, then base64) and the key derivation with
// Python's hashlib, for the fixture settings in tests/fixtures/cipher/data/config.json:
// bootstrap key "abcdefgh", install key for 512 "abcd512h".
#include <gtest/gtest.h>

#include <cmath>

#include "engine/asset_reader.h"
#include "engine/crypto.h"
#include "engine/device_id.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/world.h"
#include "profile/cipher_config.h"
#include "profile/crypto.h"
#include "profile/helper.h"
#include "tests/support/platform_crypto.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::PlayerPrefs;
using hopper::Crypto;
using hopper::Helper;

// The device id goes into the plain text of stored names, as the box goal name below shows, so the
// known answers for names hold for this id alone.
const char* kDeviceId = "0123456789abcdef0123456789abcdef";
const char* kRandKey = "01234567";
// Planting this entry spares Init the random draw and fixes the install key to "abcd512h", which
// the cipher texts below need.
const char* k512UnderBootstrap = "I/e+FXr2JUo=";
const char* k42 = "eQisQLkGzRE=";          // "42" under abcd512h
const char* k42WrongKey = "6Zsfi3MZYRM=";  // "42" under abcd777h
const char* kAbc = "VuIFz8rK23A=";         // "abc" under abcd512h
const char* kHello = "S9mbjN1bUH4=";       // "hello" under abcd512h
const char* k99UnderBootstrap = "hQtJOz0rOEA=";

// Each start of the game is a world (a game) of its own over the same shelf: nothing of the cipher's
// state carries over but what the store holds.
class SecureStore : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Assets::SetDir(HOPPER_FIXTURE_DIR "/cipher");
        // The braces make an empty optional, not an empty map: the shelf is left as it is. Passing
        // engine::PrefsEntries{} instead would wipe it.
        Start({});
    }
    void TearDown() override { app_.reset(); }
    // A new run of the game over what the last one saved (or over `entries` when given).
    void Start(std::optional<engine::PrefsEntries> entries) {
        // Given entries replace the whole shelf; nothing saved before is merged in.
        if (entries) shelf_->entries = *entries;
        // The old world must be gone before the next is built. With the assignment alone,
        // make_unique would run first and two worlds would exist for a moment.
        app_.reset();
        app_ = std::make_unique<engine::World>();
        engine::DeviceId::Set(kDeviceId);
        engine::Random::InitState(7);
        // The storage object belongs to the new run, but the shelf behind it is shared with the
        // fixture, so saved entries outlive each world.
        PlayerPrefs::Attach(std::make_unique<engine::MemoryPrefsStorage>(shelf_));
    }
    // Saves, then starts a new world over the same shelf and initialises the store from it.
    // ASSERT_TRUE returns from this helper alone: after a failed save the calling test carries on
    // in the old world.
    void Restart() {
        ASSERT_TRUE(Crypto::Save());
        Start(std::nullopt);
        Crypto::Init();
    }
    // Reads past Crypto to the text as stored. The default tells a missing entry from an empty
    // one.
    static std::string Raw(const std::string& key) { return PlayerPrefs::GetString(key, "<absent>"); }
    // Deciphers with the backend directly, so a test can check the key Crypto used without relying
    // on Crypto to read it back. The stored text must be valid Base64, since its value is taken
    // unchecked; a failed decipher comes back as "<fails>".
    static std::string DesOpen(const std::string& key, const std::string& stored) {
        auto& c = engine::CryptoBackendInstance();
        auto plain = c.DesEcbDecrypt(engine::ToBytes(key), c.Base64Decode(stored).value());
        return plain.ok() ? engine::ToText(*plain) : "<fails>";
    }

    // Declared before app_, so the world is destroyed ahead of the fixture's hold on the shelf.
    std::shared_ptr<engine::MemoryPrefsStorage::Shelf> shelf_ =
        std::make_shared<engine::MemoryPrefsStorage::Shelf>();
    std::unique_ptr<engine::World> app_;
};

TEST_F(SecureStore, FirstStartStoresAnInstallNumberUnderTheBootstrapKey) {
    engine::LogCapture log;
    Crypto::Init();
    EXPECT_TRUE(Crypto::isInitialized());
    EXPECT_EQ(Crypto::RandKey(), kRandKey);
    // The bootstrap key is prefix "abcd", middle "efg" and suffix "h". The install number later
    // takes the place of the middle, and its three digits keep the key at the eight bytes DES
    // requires.
    std::string number = DesOpen("abcdefgh", Raw(kRandKey));
    // Stops here if deciphering failed: "<fails>" has seven characters, and std::stoi would throw
    // on it.
    ASSERT_EQ(number.size(), 3u);
    int n = std::stoi(number);
    EXPECT_GE(n, 100);
    EXPECT_LE(n, 999);

    // Every other value is under prefix + number + suffix.
    ASSERT_TRUE(Crypto::SetInt("k", 42));
    EXPECT_EQ(DesOpen("abcd" + number + "h", Raw("k")), "42");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SecureStore, SecondStartReadsTheSameNumberBack) {
    Crypto::Init();
    const std::string installEntry = Raw(kRandKey);
    ASSERT_TRUE(Crypto::SetInt("coins", 1234));
    ASSERT_TRUE(Crypto::SetString("name", "FOX"));
    // A repeated Init must keep the number it finds. If it drew another, the 1234 just saved would
    // be under a key no longer in use.
    Crypto::Init();  // the profile runs it again in a later scene
    EXPECT_EQ(Crypto::GetInt("coins"), 1234);

    Restart();
    // DES in ECB mode gives equal text for equal input, so an unchanged entry means the same
    // number is still stored.
    EXPECT_EQ(Raw(kRandKey), installEntry);
    EXPECT_EQ(Crypto::GetInt("coins"), 1234);
    EXPECT_EQ(Crypto::GetString("name"), "FOX");
}

TEST_F(SecureStore, StoredTextsMatchKnownAnswers) {
    Start(engine::PrefsEntries{{kRandKey, k512UnderBootstrap}});
    Crypto::Init();
    struct Case {
        std::string plain;
        std::string stored;
    };
    // Padding is always added, so seven characters fill one block of 8 bytes, while eight spill
    // into a second: 16 bytes, 24 Base64 characters.
    const Case cases[] = {{"42", k42},
                          {"1234567", "0azekdA6LjE="},  // up to 7 characters: one block, 12 Base64 characters
                          {"12345678", "bKN5ImXKoYil0c6d0wSmHQ=="}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Crypto::SetString("k", c.plain));
        EXPECT_EQ(Raw("k"), c.stored);
        ASSERT_TRUE(Crypto::SetString("k", c.plain));  // the same text twice gives the same stored text
        EXPECT_EQ(Raw("k"), c.stored);
    }
    // Numbers are enciphered as their decimal text: 42 as an int gives the same stored text as the
    // string "42" above.
    ASSERT_TRUE(Crypto::SetInt("i", 42));
    EXPECT_EQ(Raw("i"), k42);
    ASSERT_TRUE(Crypto::SetFloat("f", 1.5f));
    EXPECT_EQ(Raw("f"), "ejaPoAP3/1g=");
    // True is kept as the number one, which is why GetInt can read it back below.
    ASSERT_TRUE(Crypto::SetBool("b", true));
    EXPECT_EQ(Raw("b"), "cIWiwJWoMOg=");
    EXPECT_EQ(Crypto::GetInt("b"), 1);
}

// Each entry fails at a different step: absent, empty, not Base64, enciphered under another key,
// and deciphered well but not a number. All of them must end in the caller's default.
TEST_F(SecureStore, ReadsFallBackToTheDefault) {
    Start(engine::PrefsEntries{{kRandKey, k512UnderBootstrap},
                               {"empty", ""},
                               {"badBase64", "not base64!"},
                               {"wrongKey", k42WrongKey},
                               {"notANumber", kAbc}});
    Crypto::Init();
    // Capturing begins after Init, so the counts below cover the reads alone.
    engine::LogCapture log;
    for (const char* key : {"missing", "empty", "badBase64", "wrongKey", "notANumber"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(Crypto::GetInt(key, 77), 77);
        EXPECT_EQ(Crypto::GetFloat(key, 2.5f), 2.5f);
    }
    // "notANumber" is left out because it deciphers to a proper text, "abc"; it fails just when a
    // number is asked for.
    for (const char* key : {"missing", "empty", "badBase64", "wrongKey"})
        EXPECT_EQ(Crypto::GetString(key, "d"), "d");
    EXPECT_TRUE(log.lines().empty());

    // A developer can ask for the failures; missing and empty entries are no failure.
    Crypto::setLogErrorsEnabled(true);
    for (const char* key : {"missing", "empty", "badBase64", "wrongKey", "notANumber"})
        (void)Crypto::GetInt(key, 77);
    // Five reads, less the missing and the empty entry, leave three lines: badBase64, wrongKey and
    // notANumber.
    EXPECT_EQ(log.lines().size(), 3u);
    EXPECT_TRUE(log.Contains("notANumber"));
}

TEST_F(SecureStore, GetStringReturnsAStoredTextEqualToTheDefaultUndeciphered) {
    Start(engine::PrefsEntries{{kRandKey, k512UnderBootstrap}, {"k", k42}});
    Crypto::Init();
    // The default is compared with the stored text before deciphering. When the two are equal the
    // caller gets that text back as it is, here the cipher text and not "42".
    EXPECT_EQ(Crypto::GetString("k", k42), k42);
    EXPECT_EQ(Crypto::GetString("k", "other"), "42");
    EXPECT_EQ(Crypto::GetString("k"), "42");
}

// A stored one reads as true whatever the default. Other numbers give the default, not false:
// "zero" with default true reads true, so a caller who must see a stored zero as false has to pass
// false.
TEST_F(SecureStore, GetBoolIsTrueOnlyForAStoredOne) {
    Start(engine::PrefsEntries{{kRandKey, k512UnderBootstrap},
                               {"zero", "Wqo6lsYAk9s="},
                               {"one", "cIWiwJWoMOg="},
                               {"two", "mRq9bhZUnhg="}});
    Crypto::Init();
    struct Case {
        const char* key;
        bool dflt;
        bool expected;
    };
    const Case cases[] = {{"zero", true, true}, {"zero", false, false}, {"one", false, true},
                          {"one", true, true},  {"two", false, false},  {"two", true, true},
                          {"none", true, true}, {"none", false, false}};
    for (const auto& c : cases)
        EXPECT_EQ(Crypto::GetBool(c.key, c.dflt), c.expected) << c.key << " " << c.dflt;
}

TEST_F(SecureStore, FloatsAndTextsRoundTrip) {
    Crypto::Init();
    for (float f : {0.1f, -3.25f, 1e-7f, 123456.79f, 0.0f}) {
        ASSERT_TRUE(Crypto::SetFloat("f", f));
        // The comparison is exact, so the stored text must carry enough digits to rebuild the same
        // float. The default 99 is none of the values tried, so a failed read cannot pass for a
        // good one.
        EXPECT_EQ(Crypto::GetFloat("f", 99.0f), f);
    }
    ASSERT_TRUE(Crypto::SetFloat("f", 1.5f));
    EXPECT_EQ(Crypto::GetString("f"), "1.5");
    // The lowest int is written as a subtraction because 2147483648 does not fit in an int, and
    // the minus sign is applied after the literal is read.
    ASSERT_TRUE(Crypto::SetInt("i", -2147483647 - 1));
    EXPECT_EQ(Crypto::GetInt("i"), -2147483647 - 1);
    // Values are read back as ASCII: anything else does not survive.
    ASSERT_TRUE(Crypto::SetString("s", "\xc3\xa9"));
    // The one accented letter is two bytes in UTF-8, and each byte turns into a question mark.
    EXPECT_EQ(Crypto::GetString("s"), "??");
}

// SetUp has attached a storage but not run Init, so there is no install key yet. A write must then
// be refused, not stored in the clear or under some other key.
TEST_F(SecureStore, WritesBeforeInitFailAndStoreNothing) {
    EXPECT_FALSE(Crypto::SetInt("k", 1));
    EXPECT_FALSE(Crypto::HasKey("k"));
    EXPECT_FALSE(Crypto::Encrypt("1").ok());
    EXPECT_EQ(Crypto::GetInt("k", 5), 5);
}

TEST_F(SecureStore, DeleteAllDropsTheInstallNumberToo) {
    Crypto::Init();
    ASSERT_TRUE(Crypto::SetInt("k", 1));
    Crypto::DeleteAll();
    EXPECT_FALSE(Crypto::HasKey(kRandKey));
    EXPECT_FALSE(Crypto::HasKey("k"));
    // Init runs again in the same world, so it has to look at the store afresh and not rely on
    // having run before.
    Crypto::Init();
    EXPECT_TRUE(Crypto::HasKey(kRandKey));
}

#ifndef __EMSCRIPTEN__  // a desktop OpenSSL without its legacy provider
TEST_F(SecureStore, WithoutDesSavedDataIsLeftAloneAndReadsGiveDefaults) {
    const engine::PrefsEntries saved{{kRandKey, k512UnderBootstrap}, {"k", k42}};
    Start(saved);
    // Capturing starts before the backend is swapped, so that the backend's own line is counted
    // too.
    engine::LogCapture log;
    engine::SetCryptoBackend(std::make_unique<platform::OpenSslCrypto>("no-such-provider"));
    Crypto::Init();
    EXPECT_EQ(Crypto::GetInt("k", 3), 3);
    EXPECT_FALSE(Crypto::SetInt("k", 9));
    // A cipher that is not available must not be taken for a damaged install number. Starting over
    // here would replace the number, and the values saved under it could no longer be read once
    // DES is back.
    EXPECT_EQ(PlayerPrefs::Entries(), saved);
    EXPECT_EQ(log.lines().size(), 2u);  // the backend's line and the store's

    // A first start without DES stores no install number a later run would have to trust.
    Start(engine::PrefsEntries{});
    // The backend without DES is still in place, because starting a new world does not reset it.
    Crypto::Init();
    EXPECT_FALSE(Crypto::HasKey(kRandKey));
}
#endif

// The saved values were enciphered under "abcd512h", so they read correctly only if Init arrives
// at 512 again. A freshly drawn number would pass the isInitialized check but lose both values.
TEST_F(SecureStore, UndecipherableInstallNumberIsRecoveredFromSavedValues) {
    for (const char* damaged : {k99UnderBootstrap, "@@@", "", k42WrongKey}) {
        SCOPED_TRACE(damaged);
        Start(engine::PrefsEntries{{kRandKey, damaged}, {"coins", k42}, {"name", kHello}});
        engine::LogCapture log;
        Crypto::Init();
        EXPECT_TRUE(Crypto::isInitialized());
        EXPECT_EQ(Crypto::GetInt("coins"), 42);
        EXPECT_EQ(Crypto::GetString("name"), "hello");
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.Contains("recovered"));

        // Repaired for good: the next start needs no search.
        Restart();
        EXPECT_EQ(Crypto::GetInt("coins"), 42);
        // The same capture spans both runs, so a count still at one means the second start had
        // nothing to report.
        EXPECT_EQ(log.lines().size(), 1u);
    }
}

TEST_F(SecureStore, UnrecoverableInstallNumberStartsOverKeepingItsText) {
    // Nothing else saved, or nothing that deciphers under any install number.
    const engine::PrefsEntries cases[] = {{{kRandKey, "@@@"}}, {{kRandKey, "@@@"}, {"x", "not base64!"}}};
    for (const auto& entries : cases) {
        Start(entries);
        engine::LogCapture log;
        Crypto::Init();
        EXPECT_TRUE(Crypto::isInitialized());
        // The unreadable text is set aside under a second name before a new number takes its
        // place.
        EXPECT_EQ(Raw(std::string(kRandKey) + ".damaged"), "@@@");
        int n = std::stoi(DesOpen("abcdefgh", Raw(kRandKey)));
        EXPECT_TRUE(n >= 100 && n <= 999) << n;
        ASSERT_TRUE(Crypto::SetInt("k", 5));
        EXPECT_EQ(Crypto::GetInt("k"), 5);
        EXPECT_EQ(log.lines().size(), 1u);
    }
    // A second damage does not overwrite the first kept copy.
    PlayerPrefs::SetString(kRandKey, "###");
    // The value "k" was saved under the current number, and Init could recover that number from
    // it. Deleting it leaves nothing that deciphers, which forces the path that starts over.
    PlayerPrefs::DeleteKey("k");
    Crypto::Init();
    EXPECT_EQ(Raw(std::string(kRandKey) + ".damaged"), "@@@");
    EXPECT_EQ(Raw(std::string(kRandKey) + ".damaged-2"), "###");
}

// ---- stored names ----

TEST_F(SecureStore, KeyDerivationMatchesKnownAnswer) {
    // AES-256 takes a key of 32 bytes and a SHA-1 digest has 20, so the remaining 12 come from one
    // more hash.
    auto key = Helper::Encrypt::Key();
    ASSERT_TRUE(key.ok()) << key.error();
    auto& c = engine::CryptoBackendInstance();
    // Python: hashlib.sha1 x100 over "Tq7#mZ!p2Wx", then sha1("1" + T99)[:12]
    EXPECT_EQ(c.Base64Encode(*key),
              c.Base64Encode(engine::Bytes{0x9a, 0x9b, 0x40, 0xb1, 0x27, 0xb6, 0x5c, 0xa7, 0x3f, 0x4a, 0x31,
                                           0xf4, 0x22, 0x06, 0x29, 0x42, 0x0d, 0x1a, 0x53, 0x01, 0x11, 0xc7,
                                           0x60, 0xdb, 0x09, 0xdb, 0x26, 0x14, 0x1f, 0x47, 0x9c, 0xb3}));
}

// These names serve as keys in the store, so they must come out the same in every run: a name that
// changed would leave its saved value out of reach. The fixed initVector makes that possible,
// since CBC with the same key, vector and text gives the same result.
TEST_F(SecureStore, StoredNamesMatchKnownAnswersAndStayPut) {
    const std::string coin = "4HUU/tbD/EaqiEgcimJ/OZEeMUuZ5XN0jBPFblc5lZlRHkhmbFEZooaoktEKaNnu";
    EXPECT_EQ(Helper::Const::KEY_COIN(), coin);
    EXPECT_EQ(Helper::Const::KEY_COIN(), coin);
    EXPECT_EQ(Helper::Const::KEY_SCORE(), "ULzhEEv1pmpLyWsDnT3sYsqQtaeMfbHI5UaeRl5IrUFBIp+jf/vEwvxBX5EQhnkd");
    EXPECT_EQ(Helper::Const::KEY_MISSION_ID(3),
              "OV1aGgx2Osw1nlU7OYP8Hu/FVDEZzDAtGLYsJnrU4HuP9CRy7jZiwNkJNLvcOrKTmHNN2wg/A4bObWuzTlUoDg==");
    const std::string fox = "dku0UB3nyO6A5bNSaSZlPXb2lkJQW9MPQhz46+o0Sh5DF7MocrNnW8p04h2dnbQq";
    EXPECT_EQ(Helper::Const::KEY_CONVERT("FOX"), fox);
    // Both functions give the same name for the same id, so they address one entry in the store:
    // what is saved through one is found, or overwritten, through the other.
    EXPECT_EQ(Helper::Const::KEY_MISTERY_BOX("FOX"), fox);
    // The plain name here is 25 characters plus the 32 of the device id, 57 in all. Padding brings
    // it to 64 bytes, which is 88 Base64 characters.
    EXPECT_EQ(Helper::Const::KEY_MISTERY_BOX_GOAL("FOX"),
              Helper::Encrypt::EncryptString(std::string("KEY_MISTERY_BOX_GOAL_FOX_") + kDeviceId).value());
    // 16 bytes of plain name still gain a whole padding block: 32 bytes, 44 Base64 characters.
    EXPECT_EQ(Helper::Encrypt::EncryptString("KEY_TUTORIAL_abc").value(),
              "D6n2TDlgjrQS944QqhFbtO/jrrWXUR9DbQCFtwy76vM=");
}

TEST_F(SecureStore, NameCipherRoundTrips) {
    // Names keep their UTF-8 bytes, unlike the values above, which are read back as ASCII. The
    // literal is split after \xbc because the next letter, c, is a hex digit and would be taken
    // into the escape.
    for (const std::string s : {"", "a", "KEY_TUTORIAL_abc",
                                "F\xc3\xbc"
                                "chse \xf0\x9f\xa6\x8a"}) {
        auto sealed = Helper::Encrypt::EncryptString(s);
        ASSERT_TRUE(sealed.ok());
        EXPECT_EQ(Helper::Encrypt::DecryptString(*sealed).value(), s);
    }
    // Four characters is a valid Base64 length, so it is the characters themselves that must be
    // refused.
    EXPECT_FALSE(Helper::Encrypt::DecryptString("@@@@").ok());
}

TEST_F(SecureStore, ComputedNamesAreKeptForTheRun) {
    const std::string coin = Helper::Const::KEY_COIN();
    engine::SetCryptoBackend(nullptr);  // from here on, nothing can be enciphered
    engine::LogCapture log;
    // A name already worked out in this run is served even though the backend has changed since.
    EXPECT_EQ(Helper::Const::KEY_COIN(), coin);
    EXPECT_EQ(Helper::Const::KEY_SCORE(), "");
    EXPECT_EQ(Helper::Const::KEY_BEST_SCORE(), "");
    // Two names failed, but the failure is logged once. Each failed name comes back empty, so
    // callers can meet an empty key.
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_FALSE(Crypto::SetInt(Helper::Const::KEY_SCORE(), 1));
}

// Counts the hashes and ciphers asked of the build's own backend.
class CountingCrypto final : public engine::CryptoBackend {
public:
    // The counter belongs to the test, which reads it while the engine owns the backend.
    explicit CountingCrypto(int* calls) : calls_(calls) {}
    // DES is passed on uncounted: it protects stored values, while the count is about the key and
    // the names.
    engine::Result<engine::Bytes> DesEcbEncrypt(const engine::Bytes& k, const engine::Bytes& p) override {
        return inner_->DesEcbEncrypt(k, p);
    }
    engine::Result<engine::Bytes> DesEcbDecrypt(const engine::Bytes& k, const engine::Bytes& c) override {
        return inner_->DesEcbDecrypt(k, c);
    }
    engine::Result<engine::Bytes> Aes256CbcEncrypt(const engine::Bytes& k, const engine::Bytes& iv,
                                                   const engine::Bytes& p) override {
        // Enciphering a name is one call here, and each round of the key derivation is one call to
        // Sha1 below. Deciphering, Base64 and random bytes do not count.
        ++*calls_;
        return inner_->Aes256CbcEncrypt(k, iv, p);
    }
    engine::Result<engine::Bytes> Aes256CbcDecrypt(const engine::Bytes& k, const engine::Bytes& iv,
                                                   const engine::Bytes& c) override {
        return inner_->Aes256CbcDecrypt(k, iv, c);
    }
    engine::Result<engine::Bytes> Sha1(const engine::Bytes& d) override {
        ++*calls_;
        return inner_->Sha1(d);
    }
    std::string Base64Encode(const engine::Bytes& d) override { return inner_->Base64Encode(d); }
    engine::Result<engine::Bytes> Base64Decode(std::string_view t) override { return inner_->Base64Decode(t); }
    engine::Result<engine::Bytes> RandomBytes(size_t n) override { return inner_->RandomBytes(n); }

private:
    int* calls_;
    std::unique_ptr<engine::CryptoBackend> inner_ = testsupport::MakePlatformCrypto();
};

// A game after another in the same process (checks of runs) takes the key and the names the one
// before worked out; a game under another backend, or other settings, works them out anew.
TEST_F(SecureStore, StoredNamesWorkedOutOnceServeTheGamesAfter) {
    const std::string coin = "4HUU/tbD/EaqiEgcimJ/OZEeMUuZ5XN0jBPFblc5lZlRHkhmbFEZooaoktEKaNnu";
    int calls = 0;
    // A new backend object makes earlier results unusable, so the count starts from nothing even
    // if another test has already worked out these names.
    engine::SetCryptoBackend(std::make_unique<CountingCrypto>(&calls));
    EXPECT_EQ(Helper::Const::KEY_COIN(), coin);
    // The derivation noted above takes 100 hashes and one more, and the name adds one cipher: 102
    // calls.
    EXPECT_GT(calls, 100) << "the key's hashes and the name's cipher";
    const int first = calls;
    Start(std::nullopt);  // the next game
    EXPECT_EQ(Helper::Const::KEY_COIN(), coin);
    EXPECT_TRUE(Helper::Encrypt::Key().ok());
    EXPECT_EQ(calls, first) << "nothing worked out again";
    EXPECT_EQ(Helper::Const::KEY_SCORE(), "ULzhEEv1pmpLyWsDnT3sYsqQtaeMfbHI5UaeRl5IrUFBIp+jf/vEwvxBX5EQhnkd");
    EXPECT_EQ(calls, first + 1) << "a name not seen before: one cipher, the key is known";

    int others = 0;
    // This backend is of the same class as the last, so what sets the two apart is the object, not
    // its type.
    engine::SetCryptoBackend(std::make_unique<CountingCrypto>(&others));
    Start(std::nullopt);
    EXPECT_EQ(Helper::Const::KEY_COIN(), coin);
    EXPECT_GT(others, 100) << "another backend: the key and the name anew";

    // The shipped settings give other names; back to the fixture's, the first ones again.
    engine::Assets::SetDir(HOPPER_ASSET_DIR);
    // A new world is started after each change of directory, so the names are asked for by a game
    // that began under those settings.
    Start(std::nullopt);
    const std::string shipped = Helper::Const::KEY_COIN();
    EXPECT_FALSE(shipped.empty());
    EXPECT_NE(shipped, coin);
    engine::Assets::SetDir(HOPPER_FIXTURE_DIR "/cipher");
    Start(std::nullopt);
    EXPECT_EQ(Helper::Const::KEY_COIN(), coin);
}

// ---- settings ----

TEST(CipherConfig, ShippedSettingsAreValid) {
    engine::Assets::SetDir(HOPPER_ASSET_DIR);
    auto config = hopper::LoadCipherConfig();
    EXPECT_TRUE(config.ok()) << config.error();
}

TEST(CipherConfig, EveryWrongFormIsNamed) {
    const std::string good =
        R"("PRIVATE_KEY_PREFIX":"abcd","PRIVATE_KEY_RAND":"efg","PRIVATE_KEY_SUFFIX":"h",)"
        R"("initVector":"k3j5h7g9f1d2s4a6")";
    // passPhrase is raw JSON and brings its own quotes, so a case can also pass a wrong type.
    // extra is added inside the cipher object and must begin with its own comma.
    auto with = [&](const std::string& passPhrase, const std::string& extra = "") {
        return R"({"ads":{},"cipher":{)" + good + R"(,"passPhrase":)" + passPhrase + extra + "}}";
    };
    // The unchanged text has to parse, or the cases below could fail for a reason other than the
    // one change each makes.
    ASSERT_TRUE(hopper::ParseCipherConfig(with(R"("Tq7#mZ!p2Wx")"), "c.json").ok());

    struct Case {
        std::string json;
        std::string field;
    };
    // Changes the first match, so the quotes in from matter: a bare h would also match inside
    // other values. The text must be present, because std::string::replace throws when find
    // returns npos.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string text = with(R"("Tq7#mZ!p2Wx")");
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Prefix, middle and suffix have 4, 3 and 1 characters, the 8 bytes of a DES key, and the
    // vector has 16, one AES block. The pass phrase passes with 11 characters and fails with 10,
    // and also fails at full length without symbols, without capitals or with a tab. A field that
    // is not known, such as salt, is refused too.
    const Case cases[] = {
        {replace(R"("abcd")", R"("abc")"), "cipher.PRIVATE_KEY_PREFIX"},
        {replace(R"("abcd")", R"("abCd")"), "cipher.PRIVATE_KEY_PREFIX"},
        {replace(R"("efg")", R"("ef1")"), "cipher.PRIVATE_KEY_RAND"},
        {replace(R"("h")", R"("")"), "cipher.PRIVATE_KEY_SUFFIX"},
        {replace(R"("h")", R"(8)"), "cipher.PRIVATE_KEY_SUFFIX"},
        {replace(R"("k3j5h7g9f1d2s4a6")", R"("k3j5h7g9f1d2s4a")"), "cipher.initVector"},
        {replace(R"("k3j5h7g9f1d2s4a6")", R"("K3j5h7g9f1d2s4a6")"), "cipher.initVector"},
        {replace(R"("initVector":"k3j5h7g9f1d2s4a6")", R"("iv":"k3j5h7g9f1d2s4a6")"), "cipher.initVector"},
        {with(R"("Tq7#mZ!p2W")"), "cipher.passPhrase"},
        {with(R"("Tq7xmZap2Wx")"), "cipher.passPhrase"},
        {with(R"("tq7#mz!p2wx")"), "cipher.passPhrase"},
        {with(R"("Tq7#mZ!p2W\t")"), "cipher.passPhrase"},
        {with(R"("Tq7#mZ!p2Wx")", R"(,"salt":"x")"), "cipher.salt"},
        {R"({"ads":{}})", "\"cipher\""},
        {R"({"cipher":[]})", "\"cipher\""},
        {"{", "JSON"},
    };
    for (const auto& c : cases) {
        auto config = hopper::ParseCipherConfig(c.json, "c.json");
        ASSERT_FALSE(config.ok()) << c.json;
        // The message must give both the file and the field, so that whoever edits the settings
        // can find the place.
        EXPECT_NE(config.error().find("c.json"), std::string::npos) << config.error();
        EXPECT_NE(config.error().find(c.field), std::string::npos) << config.error();
    }
}

TEST(CipherConfig, BadSettingsStopTheStoreInsteadOfUsingOtherKeys) {
    testsupport::TempDir dir;
    // The prefix has two letters where four are needed. No other field is given, so nothing here
    // could be completed into a usable key.
    testsupport::WriteFile(dir / "data/config.json", R"({"cipher":{"PRIVATE_KEY_PREFIX":"ab"}})");
    engine::Assets::SetDir(dir.str());
    engine::DeviceId::Set(kDeviceId);
    engine::LogCapture log;
    Crypto::Init();
    EXPECT_FALSE(Crypto::isInitialized());
    EXPECT_FALSE(Crypto::SetInt("k", 1));
    // No install number may be written under bad settings; a later run with good ones would find
    // an entry it cannot decipher.
    EXPECT_FALSE(PlayerPrefs::HasKey(kRandKey));
    // Init and the refused write together leave one line.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.Contains("config.json: cipher.PRIVATE_KEY_PREFIX"));
    EXPECT_FALSE(hopper::LoadCipherConfig().ok());
}

}  // namespace
