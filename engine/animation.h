#pragma once
// Animation state the game sets and the picture reads: animator bool and trigger parameters, and
// legacy clips with a speed. How a parameter moves a model is the look's business (see
// the procedural clips of the renderer bridge); game logic only talks in parameters.
#include <map>
#include <string>

#include "engine/game_object.h"
#include "engine/world.h"

namespace engine {

class Animator : public Behaviour<Animator> {
public:
    void SetBool(const std::string& name, bool v) { bools_[name] = v; }
    bool GetBool(const std::string& name) const {
        auto it = bools_.find(name);
        return it != bools_.end() && it->second;
    }
    void SetTrigger(const std::string& name) {
        triggers_[name] = true;
        ++fired_[name];
    }
    void ResetTrigger(const std::string& name) { triggers_[name] = false; }
    // Reads and clears a pending trigger (the clip that reacts to it calls this).
    bool ConsumeTrigger(const std::string& name) {
        auto it = triggers_.find(name);
        if (it == triggers_.end() || !it->second) return false;
        it->second = false;
        return true;
    }
    // How many times a trigger was set since creation (tests, effects).
    int TriggerCount(const std::string& name) const {
        auto it = fired_.find(name);
        return it == fired_.end() ? 0 : it->second;
    }
    // Where that count is kept, for a look that reads it every frame (0 until the trigger is set; the
    // place lasts as long as the animator).
    const int& TriggerCounter(const std::string& name) { return fired_[name]; }

private:
    std::map<std::string, bool> bools_;
    std::map<std::string, bool> triggers_;
    std::map<std::string, int> fired_;
};

// A legacy clip player: named states with a speed, played by name.
class Animation : public Behaviour<Animation> {
public:
    struct State {
        float speed = 1.0f;
        float time = 0.0f;
        bool playing = false;
    };
    std::string clip;  // the default clip's name

    State& operator[](const std::string& name) { return states_[name]; }
    void Play() { Play(clip); }
    void Play(const std::string& name) {
        State& s = states_[name];
        if (!s.playing) s.time = 0.0f;
        s.playing = true;
    }
    bool IsPlaying(const std::string& name) const {
        auto it = states_.find(name);
        return it != states_.end() && it->second.playing;
    }
    bool isPlaying() const {
        for (auto& [k, s] : states_)
            if (s.playing) return true;
        return false;
    }
    void Update() override {
        for (auto& [k, s] : states_)
            if (s.playing) s.time += Time::deltaTime() * s.speed;
    }

private:
    std::map<std::string, State> states_;
};

}  // namespace engine
