#include "engine/log.h"

#include <cstdio>

#include "engine/context.h"

namespace engine {
namespace {
// Where the lines go (standard error when nothing is set): shared with every world made inside the
// context that set it, so a test's capture hears its worlds too.
struct LogSink {
    static constexpr bool kSharedWithNewWorlds = true;
    Debug::Sink sink;
};

Debug::Sink& sink() {
    return Context::Current().Get<LogSink>().sink;
}
}  // namespace

void Debug::Log(std::string_view m) {
    Write(LogLevel::Info, m);
}
void Debug::LogWarning(std::string_view m) {
    Write(LogLevel::Warning, m);
}
void Debug::LogError(std::string_view m) {
    Write(LogLevel::Error, m);
}

void Debug::Write(LogLevel level, std::string_view message) {
    if (sink()) {
        sink()(level, std::string(message));
        return;
    }
    const char* prefix = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
    // The length is passed explicitly because a string_view need not end in a null character.
    std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(message.size()), message.data());
}

Debug::Sink Debug::SetSink(Sink s) {
    Sink old = std::move(sink());
    sink() = std::move(s);
    return old;
}

LogCapture::LogCapture() {
    // The sink holds this object's address, which is why a capture cannot be copied and must clear
    // the sink when it ends.
    Debug::SetSink([this](LogLevel level, const std::string& text) { lines_.push_back({level, text}); });
}
LogCapture::~LogCapture() {
    Debug::SetSink(nullptr);
}

bool LogCapture::Contains(std::string_view fragment) const {
    return Count(fragment) > 0;
}
// Counts lines, not occurrences: a fragment found twice in one line adds one, and an empty
// fragment matches every line.
int LogCapture::Count(std::string_view fragment) const {
    int n = 0;
    for (const auto& l : lines_)
        if (l.text.find(fragment) != std::string::npos) ++n;
    return n;
}

}  // namespace engine
