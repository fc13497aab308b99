#pragma once
// The build's own cipher backend, for tests that put it back after swapping in another: OpenSSL on
// the desktop, node-forge in the wasm build.
#ifdef __EMSCRIPTEN__
#include "platform/web/forge_crypto.h"
#else
#include "platform/openssl_crypto.h"
#endif

#include <memory>

namespace testsupport {

inline std::unique_ptr<engine::CryptoBackend> MakePlatformCrypto() {
#ifdef __EMSCRIPTEN__
    return platform::CreateForgeCrypto();
#else
    return std::make_unique<platform::OpenSslCrypto>();
#endif
}

inline void InstallPlatformCrypto() {
#ifdef __EMSCRIPTEN__
    platform::InstallForgeCrypto();
#else
    platform::InstallOpenSslCrypto();
#endif
}

}  // namespace testsupport
