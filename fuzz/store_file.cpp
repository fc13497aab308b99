// The store file: whatever bytes prefs.json holds, loading keeps what can be read, a file that is
// set aside is kept byte for byte, and what is then saved loads back as the same entries.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz/fuzz_support.h"
#include "platform/file_prefs_storage.h"

namespace fs = std::filesystem;

namespace {
fs::path g_dir;

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<fs::path> Aside() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(g_dir))
        if (e.path().filename().string().rfind("prefs.json.damaged", 0) == 0) out.push_back(e.path());
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpGame(false);
    g_dir = fs::temp_directory_path() / ("hopper-fuzz-store-" + std::to_string(::getpid()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fs::remove_all(g_dir);
    fs::create_directories(g_dir);
    std::ofstream(g_dir / "prefs.json", std::ios::binary) << bytes;

    engine::PrefsEntries entries;
    {
        platform::FilePrefsStorage store(g_dir.string());
        entries = store.Load();
    }
    const std::vector<fs::path> aside = Aside();
    fuzz::Require(aside.size() <= 1, "the file was set aside more than once", bytes);
    if (!aside.empty())
        fuzz::Require(Read(aside.front()) == bytes, "the set-aside copy is not the file byte for byte",
                      bytes);

    // One store at a time, as one game holds its data folder.
    bool saved = false;
    {
        platform::FilePrefsStorage store(g_dir.string());
        (void)store.Load();
        saved = store.Save(entries).ok();
    }
    if (saved) {
        platform::FilePrefsStorage again(g_dir.string());
        fuzz::Require(again.Load() == entries, "what was saved loads back otherwise", bytes);
        fuzz::Require(Aside().size() == aside.size(), "a saved file was set aside as damaged", bytes);
    }
    return 0;
}
