#pragma once
// The advertising service as the game sees it: initialise, ask whether it is up and whether a
// placement has a video ready, and show one with a callback that hears how it ended. The app installs
// the client that ships; tests install their own.
#include <functional>
#include <memory>
#include <string>

namespace engine {

enum class ShowResult { Failed = 0, Skipped = 1, Finished = 2 };
const char* ToString(ShowResult result);

class AdService {
public:
    using Callback = std::function<void(ShowResult)>;
    virtual ~AdService() = default;
    virtual void Initialize(const std::string& gameId, bool testMode) = 0;
    virtual bool IsInitialized() const = 0;
    virtual bool IsReady(const std::string& placementId) const = 0;
    // The callback runs exactly once, on the frame thread, possibly frames later.
    virtual void Show(const std::string& placementId, Callback onFinished) = 0;
    // Once a frame with the frame's real duration: clients that count time do it here.
    virtual void Update(float realDeltaSeconds) {}
};

// The app-wide client. Until one is installed it is a service that never initialises.
class Ads {
public:
    static void SetService(std::unique_ptr<AdService> service);
    static AdService& Service();
};

}  // namespace engine
