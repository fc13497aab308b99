#pragma once
// The secure store: the only road by which the game reads and writes saved values. Every value is
// kept in the preference store as DES-ECB cipher text in Base64, so coins and unlocks cannot be read
// or edited in the save file. Entry names are enciphered beforehand (Helper::Const).
//
// Two keys, each 8 ASCII characters built from the cipher settings: the bootstrap key
// (prefix + rand + suffix) enciphers only the install number, kept under the plain name RandKey();
// the install key (prefix + install number + suffix) enciphers everything else. The install number
// (100..999) is drawn once per installation.
//
// Reads never fail towards the caller: a missing, empty, undecipherable or unparsable value gives
// the caller's default. Writes return false when the value could not be enciphered (nothing is
// stored then).
#include <string>

#include "engine/result.h"

namespace hopper {

class Crypto {
public:
    // Builds the install key, drawing and storing the install number on the first start. Safe to
    // run again: it reads the same number back. See crypto.cpp for an install number that no longer
    // deciphers.
    static void Init();
    static bool isInitialized();
    // Log failed reads (off unless a developer turns it on).
    static void setLogErrorsEnabled(bool state);

    static bool SetString(const std::string& key, const std::string& val);
    static bool SetInt(const std::string& key, int val);
    static bool SetFloat(const std::string& key, float val);
    static bool SetBool(const std::string& key, bool val);

    // Returns defaultValue as it is, without deciphering, when the stored text equals it.
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static int GetInt(const std::string& key, int defaultValue = 0);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    // True only when the stored integer is exactly 1; otherwise defaultValue (so a stored 0 still
    // reads true when the default is true).
    static bool GetBool(const std::string& key, bool defaultValue = false);

    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    // Removes every entry, the install number included: the next Init draws a new one.
    static void DeleteAll();
    static bool Save();

    // The value cipher under the key in force; fails before Init.
    static engine::Result<std::string> Encrypt(const std::string& plainText);
    // Reads the plain bytes back as ASCII: a byte outside ASCII comes back as '?'.
    static engine::Result<std::string> Decrypt(const std::string& encryptedString);

    // Name of the install-number entry: the first 8 characters of the device id.
    static const std::string& RandKey();

};

}  // namespace hopper
