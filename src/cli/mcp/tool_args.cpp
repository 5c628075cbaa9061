#include "cli/mcp/tool_args.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tolvar::cli::mcp {

namespace {

RpcError parse_failure(std::string reason) {
  return RpcError{invalid_params_code, "failed to deserialize parameters: " + std::move(reason)};
}

// The shortest digits that read back as `value`, without the point, and
// the power of ten of the first: 1.5e20 gives "15" and 20.
std::pair<std::string, int> shortest_digits(double value) {
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  const std::string_view written(text, static_cast<std::size_t>(end.ptr - text));
  const std::size_t e = written.find('e');
  std::string digits;
  for (const char c : written.substr(0, e)) {
    if (c != '.' && c != '-') digits += c;
  }
  int exponent = 0;
  const std::string_view power = written.substr(e + 1);
  std::from_chars(power.data() + (power.front() == '+' ? 1 : 0), power.data() + power.size(), exponent);
  return {std::move(digits), exponent};
}

std::string float_text(double value) {
  char digits[32];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  std::string text(digits, end.ptr);
  // a whole number written plainly holds every digit of the double's exact
  // value, which past 2^53 is more than tells it from its neighbours
  // (123456789012345683968): only the shortest digits count, written with
  // an exponent unless the plain form, padded with zeros, is no longer
  if (text.find_first_not_of("-0123456789") == std::string::npos) {
    auto [shortest, exponent] = shortest_digits(value);
    const std::string sign = std::signbit(value) ? "-" : "";
    std::string plain = sign + shortest;
    plain.append(static_cast<std::size_t>(exponent + 1) - shortest.size(), '0');
    if (plain != text) {
      plain += ".0";
      // appended piece by piece: a temporary joined onto a literal is what
      // g++ 12 misreads as an overlapping copy
      std::string scientific = sign;
      scientific += shortest.front();
      if (shortest.size() > 1) {
        scientific += '.';
        scientific.append(shortest, 1);
      }
      scientific += 'e';
      scientific += std::to_string(exponent);
      text = scientific.size() < plain.size() ? scientific : plain;
    }
  }
  // the exponent as plainly as it reads back: 1e-7 and 1e21, not printf's
  // 1e-07 and 1e+21
  if (const std::size_t e = text.find('e'); e != std::string::npos) {
    std::size_t digits_start = e + 1;
    if (text[digits_start] == '+') {
      text.erase(digits_start, 1);
    } else if (text[digits_start] == '-') {
      ++digits_start;
    }
    const std::size_t first_digit = text.find_first_not_of('0', digits_start);
    text.erase(digits_start, std::min(first_digit, text.size() - 1) - digits_start);
  }
  // a whole number still reads as a float: 5.0, not 5
  if (text.find_first_of(".eE") == std::string::npos && text.find_first_of("0123456789") != std::string::npos) {
    text += ".0";
  }
  return text;
}

// Fills one text per field name, in the order of `names`. A field is filled
// only by a member whose key equals its name byte for byte.
template <std::size_t N>
base::Result<std::array<std::string, N>, RpcError> read_text_fields(const nlohmann::json& arguments,
                                                                    const std::array<std::string_view, N>& names) {
  std::array<std::optional<std::string>, N> found{};
  if (arguments.is_object()) {
    // the object keeps its keys in byte order, so the first bad member in
    // that order is the one reported
    for (auto member = arguments.begin(); member != arguments.end(); ++member) {
      for (std::size_t i = 0; i < N; ++i) {
        if (member.key() != names[i]) continue;
        if (!member.value().is_string()) {
          return base::fail(
              parse_failure("invalid type: " + describe_json_type(member.value()) + ", expected a string"));
        }
        const std::string& text = member.value().template get_ref<const std::string&>();
        // every field is a path, and the system calls would end it at the NUL:
        // "a.js\0/../x" would be answered as "a.js"
        if (text.find('\0') != std::string::npos) {
          return base::fail(parse_failure(std::string(names[i]) + " must not contain a NUL character"));
        }
        found[i] = text;
      }
    }
  }
  std::array<std::string, N> texts;
  for (std::size_t i = 0; i < N; ++i) {
    if (!found[i]) return base::fail(parse_failure("missing field `" + std::string(names[i]) + "`"));
    texts[i] = std::move(*found[i]);
  }
  return texts;
}

}  // namespace

std::string describe_json_type(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    case nlohmann::json::value_t::string:
      return "string " + base::dump_json_compact(value);
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
      break;
  }
  return "value";
}

base::Result<ScanArgs, RpcError> parse_scan_args(const nlohmann::json& arguments) {
  constexpr std::array<std::string_view, 1> names{"root"};
  base::Result<std::array<std::string, 1>, RpcError> texts = read_text_fields(arguments, names);
  if (!texts) return base::fail(texts.error());
  return ScanArgs{std::move((*texts)[0])};
}

base::Result<FileArgs, RpcError> parse_file_args(const nlohmann::json& arguments) {
  constexpr std::array<std::string_view, 2> names{"root", "file"};
  base::Result<std::array<std::string, 2>, RpcError> texts = read_text_fields(arguments, names);
  if (!texts) return base::fail(texts.error());
  return FileArgs{std::move((*texts)[0]), std::move((*texts)[1])};
}

}  // namespace tolvar::cli::mcp
