// TEMPORARY: the profile's class-level reference, until the profile itself lands; remove at merge.
#include "profile/global_manager.h"

engine::Ref<hopper::GlobalManager> hopper::GlobalManager::Instance;
