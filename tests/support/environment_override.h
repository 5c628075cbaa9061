// Environment variables set for one test and restored afterwards; tests of
// one binary share a process, so nothing may leak into the next test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tolvar::testing {

class EnvironmentOverride {
 public:
  // Sets each variable to its value, or unsets it for nullopt.
  explicit EnvironmentOverride(const std::map<std::string, std::optional<std::string>>& values) {
    for (const auto& [name, value] : values) {
      saved_[name] = get(name);
      set(name, value);
    }
  }
  ~EnvironmentOverride() {
    for (const auto& [name, value] : saved_) set(name, value);
  }
  EnvironmentOverride(const EnvironmentOverride&) = delete;
  EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

 private:
#ifdef _WIN32
  // through the wide environment: the narrow one holds only the ANSI code page
  static std::wstring wide(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).native();
  }
  static std::optional<std::string> get(const std::string& name) {
    const wchar_t* old = ::_wgetenv(wide(name).c_str());
    if (old == nullptr) return std::nullopt;
    const std::u8string text = std::filesystem::path(old).u8string();
    return std::string(text.begin(), text.end());
  }
  static void set(const std::string& name, const std::optional<std::string>& value) {
    ::_wputenv_s(wide(name).c_str(), value ? wide(*value).c_str() : L"");
  }
#else
  static std::optional<std::string> get(const std::string& name) {
    const char* old = std::getenv(name.c_str());
    return old ? std::optional<std::string>(old) : std::nullopt;
  }
  static void set(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
#endif
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace tolvar::testing
