/*
 * Result<T> holds either a T or an Error in one variant, and its implicit constructors let a
 * function return either one directly. Result<void>, named Status, carries only a failure flag and
 * its Error.
 */
#pragma once
// Errors as values at the shell's boundaries.

#include <string>
#include <utility>
#include <variant>

namespace platform::shell {

struct Error {
    std::string message;
};

template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : value_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
    Result(Error error) : value_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

    // ok() is true only while the variant holds a T. value() on an error result throws
    // std::bad_variant_access, so check ok() first.
    bool ok() const { return std::holds_alternative<T>(value_); }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<T>(value_); }
    const T& value() const& { return std::get<T>(value_); }
    T&& value() && { return std::get<T>(std::move(value_)); }
    const Error& error() const { return std::get<Error>(value_); }

  private:
    std::variant<T, Error> value_;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    // A default-constructed Status means success; only this constructor sets failed_.
    Result(Error error) : error_(std::move(error)), failed_(true) {}  // NOLINT

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return error_; }

  private:
    Error error_;
    bool failed_ = false;
};

using Status = Result<void>;

inline Error make_error(std::string message) {
    return Error{std::move(message)};
}

}  // namespace platform::shell
