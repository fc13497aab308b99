#include "platform/file_assets.h"

#include "engine/asset_reader.h"
#include "platform/atomic_file.h"

namespace platform {

void InstallFileAssets() {
    engine::Assets::SetReader([](const std::string& path) -> engine::Result<std::string> {
        auto read = ReadWholeFile(path);
        if (!read.ok()) return engine::Error{read.error()};
        if (!read->has_value()) return engine::Error{path + ": no such file"};
        return std::move(**read);
    });
}

}  // namespace platform
