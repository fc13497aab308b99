// The test binary's entry: backends that every test may rely on are installed here.
#include <gtest/gtest.h>

#include "platform/file_assets.h"
#include "platform/openssl_crypto.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    platform::InstallOpenSslCrypto();
    platform::InstallFileAssets();
    return RUN_ALL_TESTS();
}
