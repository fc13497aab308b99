#pragma once
// Stored entry names. Every plain name ends in "_" + the device id, so names differ between
// devices, and is then enciphered (AES-256-CBC, Base64) so the save file does not say what it holds.
// A plain name always gives the same stored name on a device, which is what makes it a lookup key.
#include <string>

#include "engine/crypto.h"
#include "engine/result.h"

namespace hopper {

class Helper {
public:
    class Const {
    public:
        // The whole device id, taken on first use.
        static const std::string& ID();

        static std::string KEY_COIN();
        static std::string KEY_SCORE();
        static std::string KEY_BEST_SCORE();
        static std::string KEY_CHARACTER_SELECTED();
        static std::string KEY_SPIN_COUNTER();
        static std::string KEY_SPIN_FREE_HAS_TAKEN();
        static std::string KEY_MUTE_AUDIO();
        static std::string KEY_TUTORIAL();
        // The comfort switches: 1 on, 0 off; reduced motion follows the system until one is stored.
        static std::string KEY_REDUCED_MOTION();
        static std::string KEY_HAPTICS();
        static std::string KEY_MISSION_SELECTED();
        static std::string KEY_MISSION_GOAL();
        // A character's upper-case name. Same pattern as KEY_MISTERY_BOX: a character named like a
        // box identifier shares its entry.
        static std::string KEY_CONVERT(const std::string& text);
        static std::string KEY_MISTERY_BOX(const std::string& text);
        static std::string KEY_MISTERY_BOX_GOAL(const std::string& id);
        static std::string KEY_MISSION_ID(int index);
        // The local game services' high-score table and unlocked achievements (JSON texts).
        static std::string KEY_LEADERBOARD();
        static std::string KEY_ACHIEVEMENTS();
        // Where a saved text that no longer reads is kept aside, by what it was ("LEADERBOARD").
        static std::string KEY_DAMAGED(const std::string& what);

        // The stored name for a plain name, computed once per run. Empty (and logged once) when the
        // cipher cannot run; the secure store refuses an empty name.
        static std::string StoredName(const std::string& plainName);
    };

    class Encrypt {
    public:
        static engine::Result<std::string> EncryptString(const std::string& plainText);
        static engine::Result<std::string> DecryptString(const std::string& cipherText);
        // The 32-byte AES key drawn from the pass phrase (SHA-1, 100 rounds, extended by one block).
        static engine::Result<engine::Bytes> Key();
    };

};

}  // namespace hopper
