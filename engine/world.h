#pragma once
// The running game world: scene objects, the frame, time, timed routines, destruction and scenes.
//
// Frame order (World::Frame):
//   1. input is sampled (the caller installs this frame's input before calling Frame);
//   2. time: deltaTime = min(real frame time, 1/3 s) x timeScale;
//   3. Start of every component that has not started;
//   4. physics: fixed 0.02 s steps of scaled time (none while timeScale is 0);
//   5. Update of every active, enabled component, in creation order;
//   6. timed routines that are due resume, in the order they were started;
//   7. end of frame: deferred destroys, a requested scene load, end-of-frame hooks (preferences).
// Rendering (8) is the caller's, after Frame returns.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/context.h"
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/live_list.h"
#include "engine/routine.h"

namespace engine {

class PhysicsWorld;

struct TimeState {
    double time = 0.0;  // scaled game time since start-up
    double unscaledTime = 0.0;
    double realtimeSinceStartup = 0.0;  // wall time fed in by the caller, never capped
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    float timeScale = 1.0f;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;
    int64_t frameCount = 0;
    double fixedAccumulator = 0.0;
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world the class-level helpers (Time, Physics, SceneManager, ...) talk to: the one whose
    // context is the thread's current context. A world made while none is current becomes current.
    static World* Current() { return Context::Current().world(); }
    // Makes the world's context the thread's current one (null: the thread's own).
    static void SetCurrent(World* w) { Context::SetCurrent(w ? &w->context_ : nullptr); }
    // Everything of this game that is not a scene object: input, the store, the random streams, the
    // managers' Instances, ... Made with the world; shares the platform of the context it was made in.
    Context& context() { return context_; }

    // ---- objects
    GameObject& CreateGameObject(std::string name, Transform* parent = nullptr);
    // Clones a template or a live object, with its children and every component, at a world position
    // and rotation under a parent. Awake and OnEnable of the clone run inside this call.
    GameObject& Instantiate(const GameObject& original, const glm::vec3& position, const glm::quat& rotation,
                            Transform* parent = nullptr);
    GameObject& Instantiate(const GameObject& original, Transform* parent = nullptr);

    // Destroy at the end of this frame (delay 0) or once `delay` seconds of scaled time have passed.
    void Destroy(GameObject& obj, float delay = 0.0f);
    void Destroy(Component& c);
    // Destroy now: hooks run and references go empty at once; memory is freed at the end of the frame.
    void DestroyImmediate(GameObject& obj);
    // Frees the memory destroyed objects left behind now instead of at the end of the frame, for code
    // that makes and destroys a great many objects in one go. Only where it is safe: between frames or
    // inside a Start (never inside a build, Update, routine or trigger hook); false when it had to wait.
    bool FreeDestroyed();
    void DontDestroyOnLoad(GameObject& obj);

    GameObject* Find(std::string_view name) const;        // first active object of that name
    GameObject* FindWithTag(std::string_view tag) const;  // first active object with the tag
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    // The first (oldest) live component of type T on an active object, and all of them in creation
    // order. They look through the world's list of each class that casts to T, not every component.
    template <class T>
    T* FindObjectOfType() const {
        T* best = nullptr;
        uint64_t bestSeq = UINT64_MAX;
        ForEachKindOf<T>([&](const Kind& k) {
            for (Component* c : k.items) {
                if (!c) continue;
                if (c->seq_ > bestSeq) break;
                if (c->alive() && c->owner_->activeInHierarchy()) {
                    best = dynamic_cast<T*>(c);
                    bestSeq = c->seq_;
                    break;
                }
            }
        });
        return best;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType() const {
        std::vector<std::pair<uint64_t, T*>> found;
        int kinds = 0;
        ForEachKindOf<T>([&](const Kind& k) {
            ++kinds;
            for (Component* c : k.items)
                if (c && c->alive() && c->owner_->activeInHierarchy())
                    found.push_back({c->seq_, dynamic_cast<T*>(c)});
        });
        if (kinds > 1)
            std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; });
        std::vector<T*> out;
        out.reserve(found.size());
        for (auto& f : found) out.push_back(f.second);
        return out;
    }
    // How many whole-world searches (FindObjectsOfType / FindObjectOfType) the current world ran; a
    // frame should add none.
    static uint64_t searchCount();
    size_t liveObjectCount() const { return liveObjects_; }
    // Live objects in creation order.
    template <class F>
    void ForEachObject(F&& f) const {
        for (auto& o : objects_)
            if (o && o->alive()) f(*o);
    }

    // ---- scenes
    using SceneBuilder = std::function<void(World&)>;
    void RegisterScene(std::string name, SceneBuilder build);
    bool HasScene(std::string_view name) const;
    std::vector<std::string> SceneNames() const;
    // Loads at the end of the frame; false (and an error line) for a name never registered.
    bool LoadScene(std::string_view name);
    // Loads now (start-up, tests): builds the scene and runs Awake/OnEnable of its objects.
    bool LoadSceneImmediate(std::string_view name);
    const std::string& activeSceneName() const { return activeScene_; }
    // Raised after a scene was built, with its name.
    Event<const std::string&> sceneLoaded;
    // Raised between two scenes, with the next one's name: the last scene's objects are gone (their
    // OnDestroy has run) and none of the next one's exists yet.
    Event<const std::string&> sceneChanging;

    // Objects created between Begin and End get their Awake/OnEnable only at End, in creation order,
    // so a scene (or a test) can wire fields across objects first.
    void BeginBuild();
    void EndBuild();

    // ---- frame
    void Frame(double realDeltaSeconds);
    void ApplicationPause(bool paused);
    void ApplicationQuit();
    Event<> endOfFrame;    // step 7, after destroys and scene loads
    Event<> beforeUpdate;  // step 5, before the first Update (the UI turns presses into clicks here)

    // Whether anyone may see this world (a window, the browser, a screenshot). Looks that only show
    // (a coin's turn, a wing's beat, a particle's flight) keep their clocks but move nothing when no
    // one does: a headless run, a check or a bench; a component that only shows (Component::showsOnly_)
    // gets no Update then. Nothing the game decides may read such a move.
    bool seen() const { return seen_; }
    void SetSeen(bool seen) { seen_ = seen; }

    TimeState& time() { return time_; }
    const TimeState& time() const { return time_; }
    PhysicsWorld& physics() { return *physics_; }

    // The live, enabled components the frame and the renderer walk, in creation order.
    LiveList& canvases() { return canvases_; }
    LiveList& cameras() { return cameras_; }
    LiveList& meshRenderers() { return meshRenderers_; }

    // ---- routines (used through Component)
    RoutineId StartRoutine(Component& owner, Routine r);
    void StopRoutine(Component& owner, RoutineId id);
    void StopAllRoutines(Component& owner);
    size_t activeRoutineCount() const;

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;

    struct RoutineEntry {
        RoutineId id = 0;
        Routine::Handle h;
        Component* owner = nullptr;
        bool running = false;
        bool dead = false;
    };
    struct Delayed {
        Ref<GameObject> obj;
        double at;
    };
    // The components of one class, in creation order; null where destroyed.
    struct Kind {
        const std::type_info* type = nullptr;
        std::vector<Component*> items;
        size_t holes = 0;
    };
    // Objects of one name or tag, oldest first; null where destroyed or renamed.
    struct Bucket {
        std::vector<GameObject*> items;
        size_t holes = 0;
    };
    template <class T, class F>
    void ForEachKindOf(F&& f) const {
        ++searches_;
        std::vector<int8_t>& verdict = casts_[&typeid(T)];  // per kind: -1 not asked yet, 0 no, 1 yes
        if (verdict.size() < kinds_.size()) verdict.resize(kinds_.size(), -1);
        for (size_t i = 0; i < kinds_.size(); ++i) {
            const Kind& k = kinds_[i];
            if (k.items.size() == k.holes) continue;
            if (verdict[i] < 0) {
                Component* any = nullptr;
                for (Component* c : k.items)
                    if ((any = c)) break;
                verdict[i] = dynamic_cast<T*>(any) ? 1 : 0;  // the same answer for every member of the class
            }
            if (verdict[i]) f(k);
        }
    }
    void Retire(Component& c);    // the component's life ends: it leaves its class's list
    void MayStart(Component& c);  // it was awoken, enabled or activated: look at it in the next walk
    static void BucketAdd(Bucket& b, GameObject& o, int32_t GameObject::*slot);
    static void BucketRemove(Bucket& b, GameObject& o, int32_t GameObject::*slot);

    GameObject& NewObject(std::string name, Transform* parent);
    GameObject& CloneTree(const GameObject& src, Transform* parent, std::vector<GameObject*>& made);
    void Awaken(GameObject& obj);  // Awake + OnEnable, deferred while building
    void DeliverEnable(GameObject& obj);
    void DeliverDisable(GameObject& obj);
    void DestroyTree(GameObject& obj);
    void RegisterComponent(Component& c);
    void OnRenamed(GameObject& obj, const std::string& oldName);
    void OnRetagged(GameObject& obj, const std::string& oldTag);
    void RunStarts();
    void RunUpdates();
    void ResumeRoutines();
    void EndOfFrame();
    void FinishRoutine(RoutineEntry& e);
    void Compact();

    Context context_;  // first made, last gone: every hook of the teardown still finds it
    // The context this world was made in (empty: the thread's own), current again when this world
    // goes while it is current.
    std::weak_ptr<Context*> outer_;
    bool outerIsThreads_ = true;
    TimeState time_;
    bool seen_ = true;
    std::unique_ptr<PhysicsWorld> physics_;
    // Creation order, null where destroyed (each member knows its place, so a death costs no search);
    // the holes are closed once they are half of a list.
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Component*> components_;
    std::vector<Component*> updaters_;  // the ones with an Update
    size_t objectHoles_ = 0, componentHoles_ = 0, updaterHoles_ = 0;
    std::vector<GameObject*> dead_;  // destroyed since the last Compact: their memory goes there
    // The components that may be able to start: new ones, and ones awoken, enabled or activated since
    // the last walk, oldest first (a heap by creation order). The others sleep on no list until then.
    std::vector<Component*> startQueue_;
    std::vector<Component*> startLater_;  // let start during a walk that had passed them: the next walk
    uint64_t startingSeq_ = 0;            // creation order of the component whose Start runs
    bool inStartWalk_ = false;
    Component* starting_ = nullptr;  // whose Start is running
    bool walking_ = false;           // inside Frame or a pause/quit delivery: a list is being walked
    bool tearingDown_ = false;       // the world itself is going
    mutable uint64_t searches_ = 0;
    std::vector<GameObject*> pendingAwake_;
    int buildDepth_ = 0;
    std::vector<std::unique_ptr<Component>> componentGraveyard_;
    std::vector<Ref<GameObject>> destroyAtEnd_;
    std::vector<Ref<Component>> destroyComponentsAtEnd_;
    std::vector<Ref<GameObject>> destroyingObjects_;  // the end of frame's turn of them (kept for its memory)
    std::vector<Ref<Component>> destroyingComponents_;
    std::vector<Delayed> delayed_;
    std::vector<std::unique_ptr<RoutineEntry>> routines_;
    RoutineId nextRoutine_ = 0;
    uint64_t nextObjectId_ = 0;
    size_t liveObjects_ = 0;
    bool needsCompact_ = false;
    std::unordered_map<std::string, Bucket> byName_;
    std::unordered_map<std::string, Bucket> byTag_;
    std::vector<Kind> kinds_;
    std::unordered_map<const std::type_info*, uint32_t> kindOf_;
    mutable std::unordered_map<const std::type_info*, std::vector<int8_t>> casts_;
    uint64_t nextSeq_ = 0;
    LiveList canvases_, cameras_, meshRenderers_;
    std::map<std::string, SceneBuilder, std::less<>> scenes_;
    std::string activeScene_;
    std::string pendingScene_;
};

// Class-level views of the current world, in the words the game uses.
class Time {
public:
    static float deltaTime();
    static float unscaledDeltaTime();
    static float time();
    static float realtimeSinceStartup();
    static float timeScale();
    static void SetTimeScale(float s);
    static int64_t frameCount();
    static float fixedDeltaTime();
};

class SceneManager {
public:
    static bool LoadScene(std::string_view name);
    static const std::string& GetActiveSceneName();
};

// Shorthands for the current world.
GameObject& Instantiate(const GameObject& original, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent = nullptr);
GameObject& Instantiate(const GameObject& original, Transform* parent = nullptr);
void Destroy(GameObject& obj, float delay = 0.0f);
void Destroy(Component& c);
void DestroyImmediate(GameObject& obj);
void DontDestroyOnLoad(GameObject& obj);
GameObject* Find(std::string_view name);
GameObject* FindWithTag(std::string_view tag);
template <class T>
T* FindObjectOfType() {
    return World::Current()->FindObjectOfType<T>();
}

}  // namespace engine
