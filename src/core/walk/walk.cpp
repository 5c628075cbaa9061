#include "core/walk/walk.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <system_error>
#include <utility>

#include "core/walk/glob.h"
#include "core/walk/ignore_rules.h"
#include "base/brief_descriptors.h"
#include "base/directory.h"
#include "base/path_text.h"
#include "base/os.h"

namespace tolvar::core {

namespace fs = std::filesystem;

struct OverrideSet::Impl {
  std::vector<Glob> globs;
  bool has_includes = false;
};

OverrideSet::OverrideSet() = default;
OverrideSet::OverrideSet(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

base::Result<OverrideSet, OverrideError> build_overrides(const std::vector<std::string>& patterns) {
  auto impl = std::make_shared<OverrideSet::Impl>();
  for (std::size_t index = 0; index < patterns.size(); ++index) {
    base::Result<std::optional<Glob>, std::string> glob = parse_glob(patterns[index]);
    if (!glob) return base::fail(OverrideError{index, glob.error()});
    if (!*glob) continue;
    impl->has_includes = impl->has_includes || !(*glob)->negated;
    impl->globs.push_back(std::move(**glob));
  }
  return OverrideSet(std::move(impl));
}

namespace {

enum class OverrideMatch { None, Include, Exclude };

// `path` is relative to the walk root.
OverrideMatch match_overrides(const OverrideSet::Impl& overrides, std::string_view path, bool is_dir) {
  for (auto glob = overrides.globs.rbegin(); glob != overrides.globs.rend(); ++glob) {
    if (glob_matches(*glob, path, is_dir)) return glob->negated ? OverrideMatch::Exclude : OverrideMatch::Include;
  }
  // with includes given, an unmatched file is left out, but directories are
  // still entered since files below them may match
  if (overrides.has_includes && !is_dir) return OverrideMatch::Exclude;
  return OverrideMatch::None;
}

// The ignore files of one directory, above the root or inside the walk. Only
// a directory with any of them, or a repository root, has a frame: matching
// then costs as many steps as there are such directories above an entry, not
// as the entry is deep.
struct RuleFrame {
  std::optional<IgnoreRules> ignore;
  std::optional<IgnoreRules> gitignore;
  std::optional<IgnoreRules> exclude;  // info/exclude of the git directory, at a repository root
  bool has_git = false;                // the directory is the root of a repository
  bool in_repo = false;                // the directory or one above it is
  std::size_t offset = 0;              // where paths relative to the directory start in the match path
};

// Directory handles kept open: those of the deepest few directories of the
// walk and of every so many levels above them, so that a walk of any depth
// stays within the descriptors a process may hold, and a handle closed
// before is opened again from one at most that many levels up.
constexpr std::size_t most_kept_handles = 32;
constexpr std::size_t handle_spacing = 32;

// The deepest handles kept under a limit of `open_files`: at most an eighth
// of it, so that the files read beside the walk (one per worker) and the
// process's own find descriptors left.
std::size_t kept_handles_within(std::optional<std::size_t> open_files) {
  if (!open_files) return most_kept_handles;
  return std::clamp<std::size_t>(*open_files / 8, 1, most_kept_handles);
}

// Errors are told by number and the category's address: a call on the
// category is one a sanitizer build checks through a pipe, and no
// descriptor may be left for one here.
bool is_system_error(std::error_code error, int number) {
  return &error.category() == &std::generic_category() && error.value() == number;
}

struct OpenDirectory {
  std::optional<base::Directory> handle;  // none once closed to save descriptors
  fs::path::string_type name;       // the directory's name in its parent
  std::size_t path_length = 0;      // length of the directory's own path in the walk's path
  // The whole listing, read on entering: the ignore files are looked up in it
  // rather than opened by name.
  std::vector<base::DirectoryEntry> entries;
  std::size_t next = 0;
  std::optional<std::error_code> listing_error;  // where the listing broke off, after `entries`
  std::size_t match_length = 0;  // length of the directory's own path in the match path
  std::size_t depth = 0;
  std::optional<base::FileIdentity> identity;  // only when links are followed
  bool via_link = false;                 // reached through a link, which opening it again follows
  bool has_frame = false;                // the directory pushed a rule frame
  bool in_main = true;
  bool in_plain = false;
};

// Whether `name` is exactly `expected` (ASCII).
bool is_name(const fs::path::string_type& name, std::string_view expected) {
  if (name.size() != expected.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (name[i] != static_cast<unsigned char>(expected[i])) return false;
  }
  return true;
}

// Which of the names that can carry rules a directory listing holds.
struct RuleNames {
  bool ignore = false;
  bool gitignore = false;
  bool git = false;
};

RuleNames rule_names(const std::vector<base::DirectoryEntry>& entries) {
  RuleNames names;
  for (const base::DirectoryEntry& entry : entries) {
    names.ignore = names.ignore || is_name(entry.name, ".ignore");
    names.gitignore = names.gitignore || is_name(entry.name, ".gitignore");
    names.git = names.git || is_name(entry.name, ".git");
  }
  return names;
}

bool is_separator(fs::path::value_type c) { return c == '/' || c == fs::path::preferred_separator; }

class Walker {
 public:
  Walker(const fs::path& root, const base::Directory* root_directory, const WalkSettings& settings,
         const WalkVisitor& visit)
      : root_(root), given_root_(root_directory), settings_(settings), visit_(visit) {
    if (settings.overrides) overrides_ = settings.overrides->impl();
  }

  void run();

 private:
  bool report_io_error(const fs::path& path, std::error_code error, bool in_main) const {
    return visit_(
        WalkError{path, "IO error for operation on " + base::path_display(path) + ": " + error.message(), in_main});
  }
  void set_up_match_path();
  // Pushes the directory's frame when it has any rules or is a repository
  // root; tells whether it did. Without `names`, every file is looked for.
  bool push_rule_frame(const fs::path& dir, std::size_t offset, std::optional<RuleNames> names);
  IgnoreMatch match_ignore_files(bool is_dir) const;
  // The overrides' decision: true to prune, false to keep, none when they do
  // not decide.
  std::optional<bool> pruned_by_overrides(bool is_dir) const;
  // The ignore files, whose "!" patterns also bring back hidden entries; then
  // the hidden rule.
  bool pruned_by_rules(std::string_view name, bool hidden, bool is_dir) const;
  // Lists `dir` (open as `handle`, or the given root when none) and makes
  // it the directory at hand.
  bool enter(std::optional<base::Directory> handle, fs::path::string_type name, const fs::path& dir,
             std::size_t depth, std::optional<base::FileIdentity> identity, bool in_main, bool in_plain,
             bool via_link);
  void leave();
  // The handle of open_[index] when it is held; null when it was closed.
  const base::Directory* held_handle(std::size_t index) const;
  // The handle of open_[index], opened again from the nearest one above
  // still open when it was closed, a name at a time.
  base::Result<const base::Directory*, std::error_code> handle_of(std::size_t index);
  // The directory `name` of `from`; when the process has no descriptor left
  // for it, the handles kept but those of the root and of open_[keep] are
  // given back and it is tried once more.
  base::Result<base::Directory, std::error_code> open_below(const base::Directory& from, std::size_t keep,
                                                            const fs::path::string_type& name, const fs::path& path,
                                                            base::LinkUse links);
  // Closes the kept handles but the root's and open_[keep]'s, and keeps
  // fewer from then on; false when there was none to close.
  bool give_back_handles(std::size_t keep);
  // The path of open_[index] as the walk reports it.
  fs::path open_path(std::size_t index) const;
  bool visit_listed(const base::DirectoryEntry& entry, std::size_t depth, bool parent_main, bool parent_plain);

  const fs::path& root_;
  const base::Directory* given_root_ = nullptr;  // the caller's handle on the root, if any
  const WalkSettings& settings_;
  const WalkVisitor& visit_;
  const OverrideSet::Impl* overrides_ = nullptr;
  // The absolute path of the entry at hand with "/" separators; every rule
  // frame matches its own tail of it, so matching needs no new strings.
  std::string match_path_;
  std::size_t root_offset_ = 0;
  // The root joined with the names down to the entry at hand, as the
  // system spells paths: each entry's path is made from it.
  fs::path::string_type path_;
  std::size_t below_root_ = 0;  // where the path below the root starts in path_
  std::size_t kept_handles_ = kept_handles_within(base::open_file_limit());
  std::vector<RuleFrame> frames_;
  std::deque<OpenDirectory> open_;
  std::optional<IgnoreRules> global_excludes_;
  bool global_excludes_loaded_ = false;
};

void Walker::run() {
  std::error_code error;
  const fs::file_status own_status = fs::symlink_status(root_, error);
  if (!error && own_status.type() == fs::file_type::not_found) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
  }
  if (error) {
    report_io_error(root_, error, true);
    return;
  }
  const bool is_link = own_status.type() == fs::file_type::symlink;
  fs::file_status status = own_status;
  // the root is what the user asked for, so a link there is always followed
  if (is_link) {
    status = fs::status(root_, error);
    if (error) {
      report_io_error(root_, error, true);
      return;
    }
  }
  const WalkEntry root_entry{root_, root_.native().size(), status.type(), is_link, 0, true, settings_.with_plain,
                             nullptr};
  if (!visit_(root_entry)) return;
  if (status.type() != fs::file_type::directory) return;

  set_up_match_path();
  std::optional<base::FileIdentity> identity;
  if (settings_.follow_links) identity = base::file_identity(root_);
  std::optional<base::Directory> own_root;
  if (given_root_ == nullptr) {
    base::Result<base::Directory, std::error_code> handle = base::Directory::open(root_);
    if (!handle) {
      report_io_error(root_, handle.error(), true);
      return;
    }
    own_root = std::move(*handle);
  }
  path_ = root_.native();
  below_root_ = path_.size() + (path_.empty() || is_separator(path_.back()) ? 0 : 1);
  if (!enter(std::move(own_root), {}, root_, 0, identity, true, settings_.with_plain, is_link)) return;

  while (!open_.empty()) {
    OpenDirectory& top = open_.back();
    match_path_.resize(top.match_length);
    path_.resize(top.path_length);
    if (top.next == top.entries.size()) {
      if (!top.listing_error) {
        leave();
        continue;
      }
      const std::error_code listing_error = *top.listing_error;
      top.listing_error.reset();
      if (!report_io_error(open_path(open_.size() - 1), listing_error, top.in_main)) return;
      continue;
    }
    // `top` and its entries stay put while directories below are opened:
    // open_ is a deque
    const base::DirectoryEntry& entry = top.entries[top.next++];
    if (!visit_listed(entry, top.depth + 1, top.in_main, top.in_plain)) return;
  }
}

const base::Directory* Walker::held_handle(std::size_t index) const {
  if (index == 0 && given_root_ != nullptr) return given_root_;
  return open_[index].handle ? &*open_[index].handle : nullptr;
}

base::Result<const base::Directory*, std::error_code> Walker::handle_of(std::size_t index) {
  if (const base::Directory* held = held_handle(index)) return held;
  // the root's handle is never closed
  std::size_t above = index;
  while (held_handle(above) == nullptr) --above;
  std::optional<base::Directory> reached;
  for (std::size_t step = above + 1; step <= index; ++step) {
    const base::Directory& from = reached ? *reached : *held_handle(above);
    // a directory swapped for a link since it was entered is not followed
    const base::LinkUse links = open_[step].via_link ? base::LinkUse::Follow : base::LinkUse::PassOver;
    base::Result<base::Directory, std::error_code> next =
        open_below(from, above, open_[step].name, open_path(step), links);
    if (!next) return base::fail(next.error());
    reached = std::move(*next);
  }
  open_[index].handle = std::move(reached);
  return &*open_[index].handle;
}

base::Result<base::Directory, std::error_code> Walker::open_below(const base::Directory& from, std::size_t keep,
                                                                  const fs::path::string_type& name,
                                                                  const fs::path& path, base::LinkUse links) {
  // short of descriptors, the walk first gives back those it keeps, then
  // waits for the files read beside it to give back theirs
  while (true) {
    const std::uint64_t seen = base::brief_descriptors_returned();
    base::Result<base::Directory, std::error_code> child = from.open_child(name, path, links);
    if (child || !base::is_out_of_descriptors(child.error())) return child;
    if (give_back_handles(keep)) continue;
    if (!base::wait_for_brief_descriptor(seen, child.error().value())) return child;
  }
}

bool Walker::give_back_handles(std::size_t keep) {
  bool closed = false;
  for (std::size_t index = 1; index < open_.size(); ++index) {
    if (index == keep || !open_[index].handle) continue;
    open_[index].handle.reset();
    closed = true;
  }
  kept_handles_ = std::max<std::size_t>(1, kept_handles_ / 2);
  return closed;
}

fs::path Walker::open_path(std::size_t index) const { return fs::path(path_.substr(0, open_[index].path_length)); }

void Walker::set_up_match_path() {
  std::error_code error;
  const fs::path absolute = fs::absolute(root_, error);
  match_path_ = base::path_bytes(error ? root_ : absolute.lexically_normal());
  // without a trailing "/" every child is the parent, "/" and a name, even at the file system root
  while (!match_path_.empty() && match_path_.back() == '/') match_path_.pop_back();
  root_offset_ = match_path_.size() + 1;
  if (!settings_.respect_ignore || error) return;
  // the ignore files above the root count as if the walk had started there
  for (std::size_t slash = match_path_.find('/'); slash != std::string::npos;
       slash = match_path_.find('/', slash + 1)) {
    push_rule_frame(base::path_from_bytes(match_path_.substr(0, slash) + "/"), slash + 1, std::nullopt);
  }
}

bool Walker::push_rule_frame(const fs::path& dir, std::size_t offset, std::optional<RuleNames> names) {
  RuleFrame frame;
  frame.offset = offset;
  const std::optional<fs::path> git_dir = !names || names->git ? git_directory(dir) : std::nullopt;
  frame.has_git = git_dir.has_value();
  frame.in_repo = frame.has_git || (!frames_.empty() && frames_.back().in_repo);
  if (!names || names->ignore) frame.ignore = read_ignore_file(dir / ".ignore");
  // the git files mean nothing outside a repository
  if (frame.in_repo && (!names || names->gitignore)) frame.gitignore = read_ignore_file(dir / ".gitignore");
  if (git_dir) frame.exclude = read_ignore_file(*git_dir / "info" / "exclude");
  if (frame.has_git && !global_excludes_loaded_) {
    global_excludes_loaded_ = true;
    if (std::optional<fs::path> global = global_excludes_path()) global_excludes_ = read_ignore_file(*global);
  }
  if (!frame.has_git && !frame.ignore && !frame.gitignore && !frame.exclude) return false;
  frames_.push_back(std::move(frame));
  return true;
}

// Nearer files override farther ones within each kind of file; between kinds
// .ignore beats .gitignore, which beats info/exclude, which beats the global
// excludes file.
IgnoreMatch Walker::match_ignore_files(bool is_dir) const {
  const std::string_view path = match_path_;
  IgnoreMatch from_ignore = IgnoreMatch::None;
  IgnoreMatch from_gitignore = IgnoreMatch::None;
  IgnoreMatch from_exclude = IgnoreMatch::None;
  std::optional<std::size_t> repo_offset;
  for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame) {
    const std::string_view below = path.substr(frame->offset);
    if (from_ignore == IgnoreMatch::None && frame->ignore) {
      from_ignore = match_ignore_rules(*frame->ignore, below, is_dir);
    }
    // git rules stop at the nearest repository root: the files of an
    // enclosing repository do not reach into a nested one
    if (repo_offset) continue;
    if (from_gitignore == IgnoreMatch::None && frame->gitignore) {
      from_gitignore = match_ignore_rules(*frame->gitignore, below, is_dir);
    }
    if (from_exclude == IgnoreMatch::None && frame->exclude) {
      from_exclude = match_ignore_rules(*frame->exclude, below, is_dir);
    }
    if (frame->has_git) repo_offset = frame->offset;
  }
  if (from_ignore != IgnoreMatch::None) return from_ignore;
  if (from_gitignore != IgnoreMatch::None) return from_gitignore;
  if (from_exclude != IgnoreMatch::None) return from_exclude;
  if (repo_offset && global_excludes_) {
    return match_ignore_rules(*global_excludes_, path.substr(*repo_offset), is_dir);
  }
  return IgnoreMatch::None;
}

std::optional<bool> Walker::pruned_by_overrides(bool is_dir) const {
  if (!overrides_) return std::nullopt;
  const OverrideMatch decision =
      match_overrides(*overrides_, std::string_view(match_path_).substr(root_offset_), is_dir);
  if (decision == OverrideMatch::Include) return false;
  if (decision == OverrideMatch::Exclude) return true;
  return std::nullopt;
}

bool Walker::pruned_by_rules(std::string_view name, bool hidden, bool is_dir) const {
  if (!settings_.respect_ignore) return false;
  const IgnoreMatch ignore = match_ignore_files(is_dir);
  if (ignore != IgnoreMatch::None) return ignore == IgnoreMatch::Ignore;
  return name.starts_with('.') || hidden;
}

bool Walker::enter(std::optional<base::Directory> handle, fs::path::string_type name, const fs::path& dir,
                   std::size_t depth, std::optional<base::FileIdentity> identity, bool in_main, bool in_plain,
                   bool via_link) {
  base::DirectoryListing listing = handle ? handle->list() : given_root_->list();
  OpenDirectory open;
  open.handle = std::move(handle);
  open.via_link = via_link;
  open.name = std::move(name);
  open.path_length = path_.size();
  open.entries = std::move(listing.entries);
  if (listing.error) open.listing_error = listing.error;
  open.match_length = match_path_.size();
  open.depth = depth;
  open.identity = identity;
  open.in_main = in_main;
  open.in_plain = in_plain;
  open.has_frame = settings_.respect_ignore && push_rule_frame(dir, match_path_.size() + 1, rule_names(open.entries));
  open_.push_back(std::move(open));
  // the handle that drops out of the deepest few is closed unless its level
  // is one that keeps them
  if (open_.size() > kept_handles_) {
    OpenDirectory& dropped = open_[open_.size() - 1 - kept_handles_];
    if (dropped.depth % handle_spacing != 0) dropped.handle.reset();
  }
  return true;
}

void Walker::leave() {
  if (open_.back().has_frame) frames_.pop_back();
  open_.pop_back();
}

bool Walker::visit_listed(const base::DirectoryEntry& entry, std::size_t depth, bool parent_main, bool parent_plain) {
  const std::size_t parent = open_.size() - 1;
  // joined as the standard library joins a directory and a name
  if (!path_.empty() && !is_separator(path_.back())) path_.push_back(fs::path::preferred_separator);
  path_ += entry.name;
  const fs::path path(path_);
  const std::size_t name_start = match_path_.size() + 1;
  match_path_.push_back('/');
  base::append_file_name(match_path_, path);
  const std::string_view name = std::string_view(match_path_).substr(name_start);

  // the entry is asked of, opened and read through its parent's handle
  base::Result<const base::Directory*, std::error_code> parent_handle = handle_of(parent);
  if (!parent_handle) return report_io_error(path, parent_handle.error(), parent_main);
  const base::Directory& directory = **parent_handle;

  fs::file_type own_type = entry.type;
  if (own_type == fs::file_type::none) {
    // the listing did not tell: ask the entry
    base::Result<base::EntryStatus, std::error_code> status = directory.entry_status(entry.name, path, false);
    if (!status) return report_io_error(path, status.error(), parent_main);
    own_type = status->type;
  }
  bool is_link = false;
  fs::file_type type = own_type;
  bool in_main = false;
  bool in_plain = false;
  std::optional<base::FileIdentity> identity;
  std::optional<base::Directory> child;
  std::optional<std::error_code> child_error;
  // A directory is opened before it is reported, never through a link it
  // does not know of: should a link stand there by now, the entry is taken
  // for the link it is, once more from the start.
  while (true) {
    is_link = own_type == fs::file_type::symlink;
    type = own_type;
    const bool own_dir = own_type == fs::file_type::directory;
    identity.reset();
    if (parent_main && settings_.follow_links && (is_link || own_dir)) {
      // what a link points to, and where a directory is, for the loop check
      base::Result<base::EntryStatus, std::error_code> status = directory.entry_status(entry.name, path, true);
      if (!status) {
        if (is_link) return report_io_error(path, status.error(), true);
      } else {
        if (is_link) type = status->type;
        identity = status->identity;
      }
    }
    const bool is_dir = type == fs::file_type::directory;

    // the two walks differ only in the overrides and in links, so the ignore
    // rules are asked once when both see the same kind of entry
    in_main = false;
    std::optional<bool> by_rules;
    if (parent_main) {
      const std::optional<bool> decided = pruned_by_overrides(is_dir);
      if (!decided) by_rules = pruned_by_rules(name, entry.hidden, is_dir);
      in_main = decided ? !*decided : !*by_rules;
    }
    in_plain = false;
    if (parent_plain) {
      in_plain = !(by_rules && own_dir == is_dir ? *by_rules : pruned_by_rules(name, entry.hidden, own_dir));
    }
    if (!in_main && !in_plain) return true;

    if (!(in_main && is_dir && settings_.follow_links)) identity.reset();
    // only a link can lead back to a directory that is still open, so only a
    // link pays for a look at the open ones
    for (std::size_t index = 0; index < open_.size(); ++index) {
      if (!is_link || !identity) break;
      if (open_[index].identity != identity) continue;
      if (!visit_(WalkError{path, "file system loop found: " + base::path_display(path) + " points to an ancestor " +
                                      base::path_display(open_path(index))})) {
        return false;
      }
      if (!in_plain) return true;
      in_main = false;
      break;
    }
    if (!(in_main && is_dir) && !(in_plain && own_dir)) break;
    base::Result<base::Directory, std::error_code> opened =
        open_below(directory, parent, entry.name, path, is_link ? base::LinkUse::Follow : base::LinkUse::PassOver);
    if (opened) {
      child = std::move(*opened);
      break;
    }
    if (own_dir && is_system_error(opened.error(), ELOOP)) {
      own_type = fs::file_type::symlink;
      continue;
    }
    child_error = opened.error();
    break;
  }
  const bool enter_main = in_main && type == fs::file_type::directory;
  const bool enter_plain = in_plain && own_type == fs::file_type::directory;
  if (!visit_(WalkEntry{path, below_root_, in_main ? type : own_type, is_link, depth, in_main, in_plain, &directory})) {
    return false;
  }
  if (!enter_main && !enter_plain) return true;
  if (child_error) return report_io_error(path, *child_error, enter_main);
  return enter(std::move(child), entry.name, path, depth, identity, enter_main, enter_plain, is_link);
}

}  // namespace

void walk(const fs::path& root, const WalkSettings& settings, const WalkVisitor& visit) {
  Walker walker(root, nullptr, settings, visit);
  walker.run();
}

void walk(const fs::path& root, const base::Directory& root_directory, const WalkSettings& settings,
          const WalkVisitor& visit) {
  Walker walker(root, &root_directory, settings, visit);
  walker.run();
}

}  // namespace tolvar::core
