#pragma once
// The browser build's cipher backend: node-forge (bundled into the page's script and into the node
// programs) behind the engine's CryptoBackend. Key, iv and block sizes and the Base64 form are
// checked here, so both backends refuse the same inputs.
#include <memory>

#include "engine/crypto.h"

namespace platform {

std::unique_ptr<engine::CryptoBackend> CreateForgeCrypto();
// Installs it as the engine's crypto backend.
void InstallForgeCrypto();

}  // namespace platform
