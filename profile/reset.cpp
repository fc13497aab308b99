/*
 * Hands the wipe to Crypto::DeleteAll and changes no field itself.
 */
#include "profile/reset.h"

#include "profile/crypto.h"

namespace hopper {

void Reset::ResetData() {
    Crypto::DeleteAll();
}

}  // namespace hopper
