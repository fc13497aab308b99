#include "screens/screen_util.h"

#include "services/sound_manager.h"

namespace hopper::screens {

void ClickSound(float maxVolumeScale) {
    if (auto* sm = SoundManager::Instance.get()) sm->PlaySound(sm->button, true, maxVolumeScale);
}

}  // namespace hopper::screens
