# The header-only libraries for the Windows build, under the same target
# names as their Linux packages give them.
set(_tolvar_headers "${TOLVAR_WINDOWS_DEPS}/headers")
foreach(header nlohmann/json.hpp toml++/toml.h CLI/CLI.hpp)
  if(NOT EXISTS "${_tolvar_headers}/${header}")
    message(FATAL_ERROR "${_tolvar_headers}/${header} is missing: run scripts/windows.sh")
  endif()
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${_tolvar_headers}")
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE "${_tolvar_headers}")
# Debian's toml++ is a shared library; there is none for Windows, so the
# headers carry the implementation
add_library(PkgConfig::TOMLPLUSPLUS INTERFACE IMPORTED)
target_include_directories(PkgConfig::TOMLPLUSPLUS SYSTEM INTERFACE "${_tolvar_headers}")
target_compile_definitions(PkgConfig::TOMLPLUSPLUS INTERFACE TOML_HEADER_ONLY=1)
