#pragma once
// Passing a run on: a link that plays it, handed to the browser's share sheet (or its clipboard
// where it has none) or the desktop's clipboard. The platform installs how; without one, sharing is
// not offered.
#include <functional>
#include <string>

namespace hopper {

class Sharing {
public:
    enum class Outcome { Shared, Copied, Failed };
    // Gives the link that plays the server's run `id` and passes it on; `done` hears how it went (on
    // the frame thread, perhaps a few frames later).
    using ShareRun = std::function<void(long long id, std::function<void(Outcome, const std::string& link)> done)>;

    static void Install(ShareRun share);
    static bool Available();
    static void ShareRunById(long long id, std::function<void(Outcome, const std::string& link)> done);
};

}  // namespace hopper
