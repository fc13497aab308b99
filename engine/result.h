#pragma once
// A value or the reason there is none. Used where a failure must reach the caller as text (cipher
// errors, damaged files, bad settings) instead of an exception or a crash.
#include <optional>
#include <string>
#include <utility>

namespace engine {

// The failure side of a Result: a short human-readable reason.
struct Error {
    std::string text;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Error error) : error_(error.text.empty() ? "unknown error" : std::move(error.text)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return *value_; }
    T& value() & { return *value_; }
    T&& value() && { return std::move(*value_); }
    const T* operator->() const { return &*value_; }
    const T& operator*() const { return *value_; }
    T value_or(T fallback) const { return ok() ? *value_ : std::move(fallback); }

    // Empty when ok().
    const std::string& error() const { return error_; }

private:
    std::optional<T> value_;
    std::string error_;
};

// Success or a reason, for operations with nothing to return.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : error_(error.text.empty() ? "unknown error" : std::move(error.text)) {}

    bool ok() const { return error_.empty(); }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }

private:
    std::string error_;
};

}  // namespace engine
