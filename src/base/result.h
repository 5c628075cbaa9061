// Result: a value or an error, the way every fallible operation reports.
#pragma once

#include <cassert>
#include <utility>
#include <variant>

#include "base/error.h"

namespace tolvar::base {

// Wraps an error so that `return fail(e);` converts into any Result.
template <typename E>
struct Failure {
  E error;
};

template <typename E>
Failure<E> fail(E error) {
  return Failure<E>{std::move(error)};
}

template <typename T, typename E = Error>
class [[nodiscard]] Result {
 public:
  // in_place_index picks the alternative by position, so this works even when T and E are the same
  // type.
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  // Any Failure whose error converts to E becomes a failed Result, so one fail(...) serves every
  // T.
  template <typename F>
  Result(Failure<F> failure) : state_(std::in_place_index<1>, E(std::move(failure.error))) {}

  // Index 0 holds the value and index 1 the error.
  explicit operator bool() const { return state_.index() == 0; }
  bool has_value() const { return state_.index() == 0; }

  // The assert is gone with NDEBUG, and then std::get on the wrong alternative throws
  // std::bad_variant_access.
  T& operator*() {
    assert(has_value());
    return std::get<0>(state_);
  }
  const T& operator*() const {
    assert(has_value());
    return std::get<0>(state_);
  }
  T* operator->() { return &**this; }
  const T* operator->() const { return &**this; }

  const E& error() const {
    assert(!has_value());
    return std::get<1>(state_);
  }
  E& error() {
    assert(!has_value());
    return std::get<1>(state_);
  }

 private:
  std::variant<T, E> state_;
};

template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  // A default-constructed Result<void> is a success, which is what ok() returns.
  Result() = default;
  template <typename F>
  Result(Failure<F> failure) : error_(E(std::move(failure.error))), failed_(true) {}

  explicit operator bool() const { return !failed_; }
  bool has_value() const { return !failed_; }

  const E& error() const {
    assert(failed_);
    return error_;
  }

 private:
  // The error is value-initialized even on success, so E must be default-constructible here.
  E error_{};
  bool failed_ = false;
};

// The success value of Result<void>.
inline Result<void> ok() { return {}; }

}  // namespace tolvar::base
