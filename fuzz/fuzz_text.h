// What every fuzz target shares: the input as the text a reader would see.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "base/model.h"
#include "base/utf8.h"

namespace tolvar::fuzz {

// The input as bytes.
inline std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input as the file readers see it: they read through read_text, which
// refuses anything that is not UTF-8, so other bytes never reach them.
inline std::optional<std::string_view> text_of(const std::uint8_t* data, std::size_t size) {
  std::string_view text = bytes_of(data, size);
  if (!base::is_valid_utf8(text)) return std::nullopt;
  return text;
}

// The source language a byte picks, for the targets that read source files.
inline base::Language language_of(std::uint8_t pick) {
  constexpr base::Language languages[] = {base::Language::Typescript, base::Language::Tsx,
                                          base::Language::Javascript, base::Language::Jsx,
                                          base::Language::Python,     base::Language::Php};
  return languages[pick % std::size(languages)];
}

}  // namespace tolvar::fuzz
