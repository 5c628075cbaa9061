// What the system the tests run on can do, for the tests that need more than
// every supported system offers.
#pragma once

#include <filesystem>
#include <string>

namespace tolvar::testing {

// True when a test can make symbolic links (the Windows build's standard
// library cannot).
bool can_make_links();

// True when taking away permission bits stops this process from reading: not
// for the superuser, and not on Windows, whose access rules are not those bits.
bool permissions_bind();

// True when POSIX shell commands (git, sh) can be run from a test.
bool has_posix_shell();

// `before` + a name piece that is not Unicode text + `after` (ASCII both):
// the byte 0xFF on Linux, an unpaired UTF-16 surrogate on Windows.
std::filesystem::path path_with_non_unicode(const std::string& before, const std::string& after);

// Marks `path` hidden by the file system's attribute; false where there is
// no such attribute (Linux) or the file system keeps none (some under Wine).
bool set_hidden_attribute(const std::filesystem::path& path);

// True when the tests run under Wine rather than on Windows itself.
bool under_wine();

// The system's message when a file is written where a directory stands
// ("Is a directory"; Windows refuses the replacement as "Permission denied").
std::string directory_in_the_way_message();

// `path` with the platform's separator for each "/" (src\\a.ts on Windows),
// as the walk stores paths.
std::string native_separators(std::string path);

// `path` with "/" for each of the platform's separators, so that one
// expectation serves every platform.
std::string slash_separators(std::string path);

// `text` with each ASCII letter in the other case (C:\Src to c:\sRC), for
// the names a case-insensitive file system takes as the same.
std::string other_letter_case(std::string text);

}  // namespace tolvar::testing
