#pragma once
// Bundled assets read as plain files from the asset directory.
namespace platform {
void InstallFileAssets();
}
