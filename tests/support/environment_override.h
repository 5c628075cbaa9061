// Environment variables set for one test and restored afterwards; tests of
// one binary share a process, so nothing may leak into the next test.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace tolvar::testing {

class EnvironmentOverride {
 public:
  // Sets each variable to its value, or unsets it for nullopt.
  explicit EnvironmentOverride(const std::map<std::string, std::optional<std::string>>& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      set(name, value);
    }
  }
  ~EnvironmentOverride() {
    for (const auto& [name, value] : saved_) set(name, value);
  }
  EnvironmentOverride(const EnvironmentOverride&) = delete;
  EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

 private:
  static void set(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace tolvar::testing
