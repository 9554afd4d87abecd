/*
 * Lets a function hand back either its value or an error text: the implicit constructors accept a
 * plain value or the Error that err() makes, and callers test ok() before reading either side.
 */
#pragma once
// A value or an error text: how every shell operation reports failure.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace shell {

struct Error {
  std::string message;
};

template <typename T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error e) : v_(std::move(e)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  // Throws std::bad_variant_access on a success, as value() does on an error.
  const std::string& error() const { return std::get<1>(v_).message; }

 private:
  std::variant<T, Error> v_;
};

template <>
class Result<void> {
 public:
  Result() = default;
  Result(Error e) : err_(std::move(e.message)) {}
  bool ok() const { return !err_; }
  explicit operator bool() const { return ok(); }
  // Call only after a failure: dereferencing the empty optional is undefined behavior.
  const std::string& error() const { return *err_; }

 private:
  std::optional<std::string> err_;
};

inline Error err(std::string message) { return Error{std::move(message)}; }

}  // namespace shell
