#pragma once
// Small file helpers for the data directory: whole-file reads, all-or-nothing writes, and keeping a
// damaged file aside instead of writing over it.
#include <optional>
#include <string>
#include <string_view>

#include "engine/result.h"

namespace platform {

// Creates the directory (and its parents) when it does not exist.
engine::Status EnsureDirectory(const std::string& dir);

// The file's bytes; nullopt when there is no such file; an error when it exists but cannot be read.
engine::Result<std::optional<std::string>> ReadWholeFile(const std::string& path);

// Writes `path` + ".tmp", flushes it to disk, renames it over `path` and flushes the directory, so a
// crash at any point leaves either the old file or the new one, never a torn one.
engine::Status WriteFileAtomically(const std::string& path, std::string_view contents);

// Renames `path` to the first free `path.damaged-<n>` and returns the new name.
engine::Result<std::string> MoveAside(const std::string& path);

// Tests: when set, WriteFileAtomically stops after the temporary file is on disk, as if the
// process died before the rename, and reports an error.
void SetStopBeforeRenameForTests(bool stop);

}  // namespace platform
