// Tables of enumeration names: lookup by name, and a compile-time check that
// a table names every enumerator of its enumeration.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tolvar::base {

// The names `to_string` gives the first `N` values of `Enum`, indexed by the
// value: a table for find_enum_name, in declared order.
template <typename Enum, std::size_t N>
std::array<std::string_view, N> enum_value_names() {
  std::array<std::string_view, N> names{};
  for (std::size_t i = 0; i < N; ++i) names[i] = to_string(static_cast<Enum>(i));
  return names;
}

// The value whose name in `names` (indexed by the value) equals `text` byte
// for byte; none when no name does.
template <typename Enum, std::size_t N>
std::optional<Enum> find_enum_name(const std::array<std::string_view, N>& names, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

// Whether `Value` is a declared enumerator. The compiler spells a declared
// one by its name in the function signature and any other value as a cast,
// "(Enum)6", which is the only way to ask this without reflection.
template <auto Value>
constexpr bool is_declared_enumerator() {
#if defined(__GNUC__) || defined(__clang__)
  constexpr std::string_view signature = __PRETTY_FUNCTION__;
  constexpr std::string_view marker = "Value = ";
  constexpr std::size_t at = signature.find(marker);
  return at != std::string_view::npos && signature[at + marker.size()] != '(';
#else
  return true;  // other compilers: the check below passes vacuously
#endif
}

// The number of enumerators 0, 1, 2, ... that are declared, in a row.
template <typename Enum, std::size_t Index = 0>
constexpr std::size_t enumerator_count() {
  if constexpr (Index < 256 && is_declared_enumerator<static_cast<Enum>(Index)>()) {
    return enumerator_count<Enum, Index + 1>();
  } else {
    return Index;
  }
}

// True when a table indexed by the enumeration's values has one name for
// each enumerator: a new enumerator without a name fails to compile.
template <typename Enum, std::size_t N>
constexpr bool names_every_enumerator(const std::array<std::string_view, N>&) {
#if defined(__GNUC__) || defined(__clang__)
  return N == enumerator_count<Enum>();
#else
  return true;
#endif
}

}  // namespace tolvar::base
