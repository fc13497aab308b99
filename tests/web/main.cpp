// The unit tests' entry for the wasm build under node: every test gets a context of its own with
// the browser build's cipher backend in place of the desktop's, the assets as plain files.
#include <gtest/gtest.h>

#include "platform/file_assets.h"
#include "platform/web/forge_crypto.h"
#include "tests/support/fresh_context.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new testsupport::FreshContextPerTest([] {
        platform::InstallForgeCrypto();
        platform::InstallFileAssets();
    }));
    return RUN_ALL_TESTS();
}
