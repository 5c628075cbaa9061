#include "base/output_directory.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "base/text_file.h"
#include "support/platform.h"
#include "support/temp_project.h"
#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <cstddef>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/refused_calls.h"
#endif

namespace tolvar::base {
namespace {

namespace fs = std::filesystem;

std::set<std::string> entry_names(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

std::set<std::string> names_of(const Result<std::vector<fs::path>, std::error_code>& paths) {
  std::set<std::string> names;
  if (!paths) return {"(not listed: " + paths.error().message() + ")"};
  for (const fs::path& path : *paths) names.insert(path.string());
  return names;
}

TEST(OutputDirectoryTest, ReplacesEntriesAndListsOnlyFilesAndLinks) {
  testing::TempProject outside({{"victim.txt", "precious"}});
  testing::TempProject project({{"out/old.md", "old"}, {"out/sub/.keep", ""}});
  if (testing::can_make_links()) fs::create_symlink(outside.path("victim.txt"), project.path("out/link.md"));
  Result<OutputDirectory> dir = OutputDirectory::open(project.path("out"), LinkUse::PassOver);
  ASSERT_TRUE(dir);

  ASSERT_TRUE(dir->replace("old.md", "new"));
  ASSERT_TRUE(dir->replace("fresh.md", "fresh"));
  EXPECT_EQ(project.read("out/old.md"), "new");
  EXPECT_EQ(project.read("out/fresh.md"), "fresh");
  std::set<std::string> files{"fresh.md", "old.md"};
  if (testing::can_make_links()) {
    files.insert("link.md");
    EXPECT_TRUE(dir->has_entry("link.md"));
  }
  EXPECT_EQ(names_of(dir->file_names()), files);
  // a second listing starts from the beginning again
  EXPECT_EQ(names_of(dir->file_names()), files);
  EXPECT_TRUE(dir->has_entry("sub"));
  EXPECT_FALSE(dir->has_entry("absent"));

  EXPECT_FALSE(dir->remove_file("sub"));
  EXPECT_TRUE(fs::is_directory(project.path("out/sub")));
  if (testing::can_make_links()) {
    ASSERT_TRUE(dir->replace("link.md", "ours"));
    EXPECT_FALSE(fs::is_symlink(project.path("out/link.md")));
    EXPECT_EQ(project.read("out/link.md"), "ours");
    EXPECT_EQ(outside.read("victim.txt"), "precious");
  }
  const Result<void> on_directory = dir->replace("sub", "x");
  ASSERT_FALSE(on_directory);
  EXPECT_EQ(outermost(on_directory.error()), testing::directory_in_the_way_message());
  EXPECT_TRUE(dir->remove_file("fresh.md"));
  EXPECT_FALSE(dir->has_entry("fresh.md"));
  // no temporary file is left behind, by a failed write either
  std::set<std::string> left{"old.md", "sub"};
  if (testing::can_make_links()) left.insert("link.md");
  EXPECT_EQ(entry_names(project.path("out")), left);
}

TEST(OutputDirectoryTest, OpenFailsOnAMissingDirectoryAndCreatesNothing) {
  testing::TempProject project;
  const Result<OutputDirectory> dir = OutputDirectory::open(project.path("absent"), LinkUse::PassOver);
  ASSERT_FALSE(dir);
  EXPECT_EQ(outermost(dir.error()), "No such file or directory");
  EXPECT_TRUE(fs::is_empty(project.root()));
}

#ifndef _WIN32

TEST(OutputDirectoryTest, ALinkInPlaceOfTheDirectoryIsRefused) {
  testing::TempProject outside;
  testing::TempProject project;
  fs::create_directory_symlink(outside.root(), project.path(".tolvar"));
  const Result<OutputDirectory> refused = OutputDirectory::open(project.path(".tolvar"), LinkUse::PassOver);
  ASSERT_FALSE(refused);
  EXPECT_EQ(outermost(refused.error()), "Not a directory");
  EXPECT_TRUE(OutputDirectory::open(project.path(".tolvar"), LinkUse::Follow));
}

// The directory swapped for a link after it was opened: every write, listing
// and removal still lands in the directory that was opened.
TEST(OutputDirectoryTest, ADirectorySwappedForALinkRedirectsNothing) {
  testing::TempProject outside({{"context.md", "outside"}});
  testing::TempProject project({{".tolvar/context.md", "old"}});
  Result<OutputDirectory> dir = OutputDirectory::open(project.path(".tolvar"), LinkUse::PassOver);
  ASSERT_TRUE(dir);
  fs::rename(project.path(".tolvar"), project.path("moved"));
  fs::create_directory_symlink(outside.root(), project.path(".tolvar"));

  ASSERT_TRUE(dir->replace("conventions.md", "ours"));
  EXPECT_EQ(names_of(dir->file_names()), (std::set<std::string>{"context.md", "conventions.md"}));
  EXPECT_TRUE(dir->remove_file("context.md"));

  EXPECT_EQ(entry_names(outside.root()), std::set<std::string>{"context.md"});
  EXPECT_EQ(outside.read("context.md"), "outside");
  EXPECT_EQ(entry_names(project.path("moved")), std::set<std::string>{"conventions.md"});
  EXPECT_EQ(project.read("moved/conventions.md"), "ours");
}

// A planted FIFO or device under one of our names is replaced, never opened:
// the write neither blocks nor reaches the device.
TEST(OutputDirectoryTest, SpecialFilesAtANameAreReplacedWithoutBeingOpened) {
  testing::TempProject project;
  ASSERT_EQ(::mkfifo(project.path("fifo.md").c_str(), 0600), 0);
  fs::create_symlink(project.path("fifo.md"), project.path("to-fifo.md"));
  fs::create_symlink("/dev/full", project.path("to-device.md"));
  Result<OutputDirectory> dir = OutputDirectory::open(project.root(), LinkUse::PassOver);
  ASSERT_TRUE(dir);
  for (const char* name : {"to-fifo.md", "to-device.md", "fifo.md"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(dir->replace(name, "text"));
    EXPECT_EQ(fs::symlink_status(project.path(name)).type(), fs::file_type::regular);
    EXPECT_EQ(project.read(name), "text");
  }
}

TEST(OutputDirectoryTest, TheNewFileKeepsThePermissionBitsOfTheOldOne) {
  testing::TempProject project({{"secret.md", "old"}});
  ASSERT_EQ(::chmod(project.path("secret.md").c_str(), 0640), 0);
  Result<OutputDirectory> dir = OutputDirectory::open(project.root(), LinkUse::PassOver);
  ASSERT_TRUE(dir);
  ASSERT_TRUE(dir->replace("secret.md", "new"));
  struct stat info {};
  ASSERT_EQ(::stat(project.path("secret.md").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(project.read("secret.md"), "new");
}

// Runs `body` in a child process and returns its wait status.
template <typename Body>
int status_of_child(Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// Interrupted halfway through a write, the process takes its temporary file
// with it and still ends by the signal, as it would have without us.
TEST(OutputDirectoryTest, AnInterruptRemovesTheFileInFlight) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    testing::TempProject project({{"context.md", "old"}});
    const int status = status_of_child([&] {
      remove_temporary_file_on_interrupt();
      Result<OutputDirectory> dir = OutputDirectory::open(project.root(), LinkUse::PassOver);
      if (!dir) ::_exit(2);
      Result<PendingFile> file = dir->new_file();
      if (!file || !file->write("half of it") || entry_names(project.root()).size() != 2) ::_exit(3);
      ::raise(signal_number);
      ::_exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(entry_names(project.root()), std::set<std::string>{"context.md"});
    EXPECT_EQ(project.read("context.md"), "old");
  }
}

// Makes this process's file system refuse nameless files, as many do
// (network and FAT file systems): an open that asks for one fails.
bool refuse_nameless_files() {
  return testing::refuse_calls({{SYS_openat, EOPNOTSUPP, O_TMPFILE & ~O_DIRECTORY, true}});
}

// Another program may hold the directory locked for as long as it likes (a
// user's `flock DIR tolvar ...` does, for the whole run): a write never waits
// for it, and the file in flight stays locked against another run's sweep,
// whether the file system makes nameless files or not.
TEST(OutputDirectoryTest, AWriteNeverWaitsOnALockAnotherProgramHoldsOnTheDirectory) {
  for (const bool nameless : {true, false}) {
    SCOPED_TRACE(nameless ? "nameless files made" : "nameless files refused");
    testing::TempProject project({{"context.md", "old"}});
    const int status = status_of_child([&] {
      // a write that waits is ended by the alarm
      ::alarm(20);
      if (!nameless && !refuse_nameless_files()) ::_exit(2);
      const int lock = ::open(project.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) ::_exit(3);
      Result<OutputDirectory> dir = OutputDirectory::open(project.root(), LinkUse::PassOver);
      Result<OutputDirectory> other_run = OutputDirectory::open(project.root(), LinkUse::PassOver);
      if (!dir || !other_run) ::_exit(4);
      Result<PendingFile> file = dir->new_file();
      if (!file || !file->write("new") || !dir->replace("notes.md", "more")) ::_exit(5);
      // a sweep that can lock the directory still finds the file locked
      ::flock(lock, LOCK_UN);
      const Result<std::vector<fs::path>, std::error_code> names = other_run->file_names();
      if (!names) ::_exit(8);
      for (const fs::path& name : *names) {
        if (name != "context.md" && name != "notes.md" && other_run->remove_abandoned_file(name)) ::_exit(6);
      }
      if (!file->put_in_place("context.md")) ::_exit(7);
      ::_exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(entry_names(project.root()), (std::set<std::string>{"context.md", "notes.md"}));
    EXPECT_EQ(project.read("context.md"), "new");
  }
}

// as `nohup` starts a program with SIGHUP ignored
TEST(OutputDirectoryTest, AnIgnoredSignalStaysIgnored) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    const int status = status_of_child([&] {
      std::signal(signal_number, SIG_IGN);
      remove_temporary_file_on_interrupt();
      ::raise(signal_number);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

#endif

}  // namespace
}  // namespace tolvar::base
