#include "base/text_file.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/os.h"
#include "support/platform.h"
#ifndef _WIN32
#include <chrono>
#include <csignal>
#include <future>
#include <optional>
#include <utility>

#include <cstddef>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "support/child_process.h"
#include "support/refused_calls.h"
#endif

#include "support/temp_project.h"

namespace tolvar::base {

namespace fs = std::filesystem;

namespace {

// The whole text as the one piece.
Result<void> write_text(const fs::path& path, std::string_view text) {
  return write_text_pieces(path, std::span<const std::string_view>(&text, 1));
}

}  // namespace

// A link the user names stays: the file its chain ends in gets the text, and
// a dangling chain makes the file it names.
TEST(TextFileTest, WriteThroughALinkReplacesTheFileItsChainEndsIn) {
  if (!tolvar::testing::can_make_links()) GTEST_SKIP() << "needs symbolic links";
  testing::TempProject project({{"target/victim.txt", "old"}});
  fs::create_directories(project.path("out"));
  fs::create_symlink("../target/victim.txt", project.path("out/middle"));
  fs::create_symlink(project.path("out/middle"), project.path("out/context.json"));
  fs::create_symlink("../target/new.txt", project.path("out/dangling"));
  ASSERT_TRUE(write_text(project.path("out/context.json"), "new"));
  ASSERT_TRUE(write_text(project.path("out/dangling"), "made"));
  EXPECT_TRUE(fs::is_symlink(project.path("out/context.json")));
  EXPECT_TRUE(fs::is_symlink(project.path("out/middle")));
  EXPECT_TRUE(fs::is_symlink(project.path("out/dangling")));
  EXPECT_EQ(project.read("target/victim.txt"), "new");
  EXPECT_EQ(project.read("target/new.txt"), "made");
  int entries = 0;
  for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(project.path("target"))) ++entries;
  EXPECT_EQ(entries, 2);
}

// Windows takes paths this long only in their \\?\ form.
TEST(TextFileTest, PathsBeyondTheClassicWindowsLengthLimit) {
  testing::TempProject project;
  fs::path dir = project.root();
  for (const char c : std::string("abcd")) dir /= std::string(70, c);
  const fs::path file = dir / "f.txt";
  ASSERT_GT(file.native().size(), 290u);
  std::error_code error;
  fs::create_directories(system_path(dir), error);
  ASSERT_FALSE(error) << error.message();
  ASSERT_TRUE(write_text(file, "long\n"));
  ASSERT_TRUE(write_text(file, "longer\n"));
  const Result<std::string> text = read_text(file);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "longer\n");
  // the deepest first: a folder goes once it is empty
  for (fs::path p = file; p != project.root(); p = p.parent_path()) fs::remove(system_path(p), error);
}

TEST(TextFileTest, WriteTruncatesAndLeavesNoTemporaryFiles) {
  testing::TempProject project({{"a.txt", "a much longer old content"}});
  ASSERT_TRUE(write_text(project.path("a.txt"), "short"));
  EXPECT_EQ(project.read("a.txt"), "short");
  int entries = 0;
  for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(project.root())) ++entries;
  EXPECT_EQ(entries, 1);
}

// Pieces, empty ones too, end up one after another, over an old file or as a
// new one, with no temporary file left.
TEST(TextFileTest, PiecesAreWrittenOneAfterAnother) {
  struct Case {
    const char* name;
    std::vector<std::string_view> pieces;
    std::string written;
  };
  const Case cases[] = {
      {"none", {}, ""},
      {"one empty", {""}, ""},
      {"one", {"{}"}, "{}"},
      {"several with empty ones", {"", "{\n", "", "  \"a\": 1", "\n}"}, "{\n  \"a\": 1\n}"},
  };
  // more pieces than one system call takes
  const std::string digits = "0123456789";
  Case many{"thousands", {}, ""};
  for (int i = 0; i < 3000; ++i) {
    many.pieces.push_back(std::string_view(digits).substr(i % 10, 1 + i % 3));
    many.written += many.pieces.back();
  }
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back(many);
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    testing::TempProject project({{"old.json", "a much longer old content"}});
    ASSERT_TRUE(write_text_pieces(project.path("old.json"), c.pieces));
    ASSERT_TRUE(write_text_pieces(project.path("new.json"), c.pieces));
    EXPECT_EQ(project.read("old.json"), c.written);
    EXPECT_EQ(project.read("new.json"), c.written);
    int entries = 0;
    for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(project.root())) ++entries;
    EXPECT_EQ(entries, 2);
  }
}

TEST(TextFileTest, WriteFailsOnADirectoryAndInAMissingDirectory) {
  testing::TempProject project;
  fs::create_directories(project.path("schemas.md"));
  EXPECT_FALSE(write_text(project.path("schemas.md"), "x"));
  const Result<void> missing = write_text(project.path("no/such/dir/out.json"), "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(outermost(missing.error()), "No such file or directory");
}

#ifndef _WIN32

TEST(TextFileTest, WriteToADeviceWritesThroughItAndKeepsTheNode) {
  testing::TempProject project;
  const fs::path null_device = project.path("null");
  // the null device's own numbers, so the node behaves as /dev/null does
  if (::mknod(null_device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "mknod is not permitted here: " << std::strerror(errno);
  }
  ASSERT_TRUE(write_text(null_device, "{}\n"));
  EXPECT_EQ(fs::symlink_status(null_device).type(), fs::file_type::character);
  int entries = 0;
  for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(project.root())) ++entries;
  EXPECT_EQ(entries, 1);
}

// The FIFO written directly, and through a link to it as /dev/stdout is one:
// either way the reader gets the text and nothing is replaced.
TEST(TextFileTest, WriteToAFifoFeedsItsReader) {
  for (const bool through_link : {false, true}) {
    SCOPED_TRACE(through_link ? "through a link" : "directly");
    testing::TempProject project;
    const fs::path fifo = project.path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const fs::path target = through_link ? project.path("out.json") : fifo;
    if (through_link) fs::create_symlink(fifo, target);
    // more than a pipe holds, so the write only ends while the reader drains it
    const std::string text(256 * 1024, 'x');
    // the reader owns what it uses: should the FIFO be replaced, it may wait
    // for a writer forever and outlive the test
    auto received = std::make_shared<std::string>();
    std::thread reader([received, fifo] {
      const int fd = ::open(fifo.c_str(), O_RDONLY);
      if (fd < 0) return;
      char buffer[4096];
      for (ssize_t got = 0; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        received->append(buffer, static_cast<std::size_t>(got));
      }
      ::close(fd);
    });
    const Result<void> written = write_text(target, text);
    if (fs::symlink_status(target).type() != (through_link ? fs::file_type::symlink : fs::file_type::fifo)) {
      reader.detach();
      FAIL() << "the FIFO or its link was replaced";
    }
    reader.join();
    ASSERT_TRUE(written);
    EXPECT_EQ(received->size(), text.size());
    EXPECT_EQ(*received, text);
  }
}

TEST(TextFileTest, WriteKeepsThePermissionBitsOfTheFileItReplaces) {
  testing::TempProject project({{"secret.json", "old"}});
  ASSERT_EQ(::chmod(project.path("secret.json").c_str(), 0600), 0);
  ASSERT_TRUE(write_text(project.path("secret.json"), "new"));
  struct stat info {};
  ASSERT_EQ(::stat(project.path("secret.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(project.read("secret.json"), "new");
}

// A full disk shows when the data leaves the buffer, which may be only at the
// close: the message is that call's own.
TEST(TextFileTest, AFullDiskIsReportedAsSuch) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
  const Result<void> written = write_text("/dev/full", "{}\n");
  ASSERT_FALSE(written);
  EXPECT_EQ(outermost(written.error()), "No space left on device");
  const std::string_view pieces[] = {"{", "}\n"};
  const Result<void> pieces_written = write_text_pieces("/dev/full", pieces);
  ASSERT_FALSE(pieces_written);
  EXPECT_EQ(outermost(pieces_written.error()), "No space left on device");
}

// The temporary file beside the target fills up: the limit on a file's size
// stands in for a full disk, with the error of the write that met it, in
// one text or in a later piece of several.
TEST(TextFileTest, AWriteThatMeetsTheFileSizeLimitSaysSo) {
  const std::string ten(10, 'x');
  const std::string_view pieces[] = {ten, ten, ten};
  struct Case {
    const char* name;
    Result<void> (*write)(const fs::path&, std::span<const std::string_view>);
  };
  const Case cases[] = {
      {"one text", [](const fs::path& path, std::span<const std::string_view> texts) {
         std::string text;
         for (const std::string_view piece : texts) text += piece;
         return write_text(path, text);
       }},
      {"pieces", write_text_pieces},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempProject project({{"context.json", "old"}});
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Result<void> written = c.write(project.path("context.json"), std::span<const std::string_view>(pieces));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, saved_handler);
    ASSERT_FALSE(written);
    EXPECT_EQ(outermost(written.error()), "File too large");
    EXPECT_EQ(project.read("context.json"), "old");
    int entries = 0;
    for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(project.root())) ++entries;
    EXPECT_EQ(entries, 1);
  }
}

// What a read finds where the walk saw a regular file: a link swapped in, a
// FIFO or a device is passed over as a file that vanished would be, at once.
TEST(TextFileTest, ReadsPassOverWhatIsNoLongerARegularFile) {
  testing::TempProject outside({{"secret.js", "const secret = 1;\n"}});
  testing::TempProject project({{"a.js", "const a = 1;\n"}});
  fs::create_symlink(outside.path("secret.js"), project.path("link.js"));
  fs::create_symlink("/dev/zero", project.path("zero.js"));
  ASSERT_EQ(::mkfifo(project.path("fifo.js").c_str(), 0600), 0);
  fs::create_symlink(project.path("fifo.js"), project.path("to-fifo.js"));
  const std::string vanished = "No such file or directory";
  TextReader reader;
  for (const char* name : {"link.js", "zero.js", "fifo.js", "to-fifo.js", "missing.js"}) {
    SCOPED_TRACE(name);
    // a read that blocks would never come back: run it aside and unblock
    // the FIFO when it has not answered in time
    auto answer = std::async(std::launch::async, [&] {
      const Result<std::string> text = read_text(project.path(name));
      const Result<std::optional<std::string_view>> within =
          reader.read_within(project.path(name), 1 << 20, LinkUse::PassOver);
      return std::pair{text ? std::string("read") : outermost(text.error()),
                       within ? std::string("read") : outermost(within.error())};
    });
    bool waited = false;
    while (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      const int fd = ::open(project.path("fifo.js").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      waited = true;
    }
    EXPECT_FALSE(waited) << "the read waited on a FIFO";
    const auto [text, within] = answer.get();
    EXPECT_EQ(text, vanished);
    EXPECT_EQ(within, vanished);
  }
  // a link the user chose to follow is read through
  const Result<std::optional<std::string_view>> followed =
      reader.read_within(project.path("link.js"), 1 << 20, LinkUse::Follow);
  ASSERT_TRUE(followed);
  ASSERT_TRUE(*followed);
  EXPECT_EQ(**followed, "const secret = 1;\n");
  const Result<std::optional<std::string_view>> fifo_followed =
      reader.read_within(project.path("to-fifo.js"), 1 << 20, LinkUse::Follow);
  ASSERT_FALSE(fifo_followed);
  EXPECT_EQ(outermost(fifo_followed.error()), vanished);
}

// Read through the root's handle, a file is not reached through a link on
// the way: a directory swapped for a link to one outside since the walk saw
// it leads nowhere, as the link at the file's own name does. Chosen, links
// are followed as before.
TEST(TextFileTest, AReadBelowADirectoryFollowsNoLinkOnTheWay) {
  testing::TempProject outside({{"secret/s.js", "const secret = 1;\n"}});
  testing::TempProject project({{"in/a.js", "const a = 1;\n"}, {"in/deeper/b.js", "const b = 1;\n"}});
  fs::create_directory_symlink(outside.path("secret"), project.path("swapped"));
  fs::create_directory_symlink(outside.path("secret"), project.path("in/deeper/swapped"));
  fs::create_symlink(outside.path("secret/s.js"), project.path("in/link.js"));
  Result<Directory, std::error_code> root = Directory::open(project.root());
  ASSERT_TRUE(root);
  struct Case {
    const char* relative;
    const char* passed_over;  // the text read, or the error, when links are passed over
    const char* followed;     // the same when they are followed
  };
  const Case cases[] = {
      {"in/a.js", "const a = 1;\n", "const a = 1;\n"},
      {"in/deeper/b.js", "const b = 1;\n", "const b = 1;\n"},
      {"swapped/s.js", "No such file or directory", "const secret = 1;\n"},
      {"in/deeper/swapped/s.js", "No such file or directory", "const secret = 1;\n"},
      {"in/link.js", "No such file or directory", "const secret = 1;\n"},
      {"in/missing.js", "No such file or directory", "No such file or directory"},
      {"in/a.js/x.js", "Not a directory", "Not a directory"},
  };
  // every case whose answer differs, one line each
  const auto mismatches = [&] {
    TextReader reader;
    std::string differ;
    for (const Case& c : cases) {
      for (const LinkUse links : {LinkUse::PassOver, LinkUse::Follow}) {
        const Result<std::optional<std::string_view>> text =
            reader.read_within(*root, c.relative, project.path(c.relative), 1 << 20, links);
        const std::string got = !text ? outermost(text.error()) : *text ? std::string(**text) : "(too large)";
        const std::string expected = links == LinkUse::Follow ? c.followed : c.passed_over;
        if (got != expected) {
          differ += std::string(c.relative) + (links == LinkUse::Follow ? " followed" : "") + ": " + got + "\n";
        }
      }
    }
    return differ;
  };
  EXPECT_EQ(mismatches(), "");
  // where the kernel has no openat2 the same answers come a name at a time:
  // a child process that the kernel tells it has none
  const testing::ChildOutcome child = testing::run_in_child([&] {
    if (!testing::refuse_calls({{SYS_openat2, ENOSYS}})) return std::string("no filter\n");
    const long probe = ::syscall(SYS_openat2, AT_FDCWD, ".", nullptr, 0);
    return probe < 0 && errno == ENOSYS ? mismatches() : std::string("openat2 still there\n");
  });
  EXPECT_EQ(child.text, "");
}

// A directory handle is never opened through a link unless asked to.
TEST(TextFileTest, ADirectoryOpensASubdirectoryThroughALinkOnlyWhenFollowing) {
  testing::TempProject outside({{"secret/s.js", ""}});
  testing::TempProject project({{"real/a.js", ""}, {"file.js", ""}});
  fs::create_directory_symlink(outside.path("secret"), project.path("link"));
  Result<Directory, std::error_code> root = Directory::open(project.root());
  ASSERT_TRUE(root);
  const auto opened = [&](const char* name, LinkUse links) {
    Result<Directory, std::error_code> child = root->open_child(name, project.path(name), links);
    if (!child) return child.error().message();
    std::string names;
    for (const DirectoryEntry& entry : child->list().entries) names += entry.name;
    return names;
  };
  EXPECT_EQ(opened("real", LinkUse::PassOver), "a.js");
  EXPECT_EQ(opened("link", LinkUse::PassOver), "Too many levels of symbolic links");
  EXPECT_EQ(opened("link", LinkUse::Follow), "s.js");
  EXPECT_EQ(opened("file.js", LinkUse::PassOver), "Not a directory");
  EXPECT_EQ(opened("missing", LinkUse::PassOver), "No such file or directory");
}

TEST(TextFileTest, ReadRegularFileReadsOnlyRegularFilesWithinTheBound) {
  testing::TempProject project({{"four.txt", "abcd"}, {"dir/.keep", ""}});
  fs::create_symlink(project.path("four.txt"), project.path("link.txt"));
  fs::create_symlink("/dev/zero", project.path("zero"));
  ASSERT_EQ(::mkfifo(project.path("fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::uintmax_t max_bytes;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"four.txt", 4, "abcd"},
      {"four.txt", 3, std::nullopt},
      {"link.txt", 100, "abcd"},
      {"missing.txt", 100, std::nullopt},
      {"dir", 100, std::nullopt},
      {"fifo", 100, std::nullopt},
      {"zero", 100, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_regular_file(project.path(c.name), c.max_bytes), c.expected);
  }
}

#endif

TEST(TextFileTest, ReadTextRefusesInvalidUtf8) {
  testing::TempProject project({{"ok.txt", "\xEF\xBB\xBFok\n"}, {"bad.txt", "\xC0\x80"}});
  Result<std::string> ok = read_text(project.path("ok.txt"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "\xEF\xBB\xBFok\n");
  EXPECT_FALSE(read_text(project.path("bad.txt")));
  EXPECT_FALSE(read_text(project.path("missing.txt")));
}

}  // namespace tolvar::base
