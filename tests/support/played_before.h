#pragma once
// A data folder whose player has played before: the tutorial card was closed once, so a scripted
// run's first tap is a hop, as it is for everyone but a newcomer. Needs HOPPER_BINARY.
#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"

namespace testsupport {

// Closes the first run's tutorial card in `dataDir` (the card waits for a tap, which it swallows).
inline bool CloseTutorialOnce(const std::string& dataDir) {
    const std::string cmd = std::string(HOPPER_BINARY) +
                            " --headless --scene InGame --taps @btnCloseInfoTutorial --frames 3 --data-dir '" +
                            dataDir + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

class PlayedBeforeDir : public TempDir {
public:
    PlayedBeforeDir() { ready_ = CloseTutorialOnce(str()); }
    bool ready() const { return ready_; }

private:
    bool ready_ = false;
};

}  // namespace testsupport
