// The test binary's entry: every test gets a context of its own with the desktop's backends.
#include <gtest/gtest.h>

#include "platform/file_assets.h"
#include "platform/openssl_crypto.h"
#include "tests/support/fresh_context.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new testsupport::FreshContextPerTest([] {
        platform::InstallOpenSslCrypto();
        platform::InstallFileAssets();
    }));
    return RUN_ALL_TESTS();
}
