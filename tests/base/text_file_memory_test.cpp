// How much a whole-file read allocates. The global operator new and delete
// are replaced here, in a test binary of their own, so that the other tests
// keep the sanitizer's own checks of how memory is allocated and freed.
#include "base/text_file.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "base/directory.h"
#include "support/temp_project.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> counted_bytes{0};

void* allocate(std::size_t size) noexcept {
  if (counting) counted_bytes += size;
  return std::malloc(size == 0 ? 1 : size);
}

void* allocate_or_abort(std::size_t size) {
  void* memory = allocate(size);
  // a test out of memory has nothing left to tell
  if (memory == nullptr) std::abort();
  return memory;
}

}  // namespace

// Every form the sanitizer's runtime also defines but the aligned ones, which
// stay paired with its own: memory is never freed by a form that did not
// allocate it.
void* operator new(std::size_t size) { return allocate_or_abort(size); }
void* operator new[](std::size_t size) { return allocate_or_abort(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace tolvar::base {

// A manifest may be hundreds of megabytes: its text is read once, into the
// string handed back, and never held twice. Every byte allocated during the
// read counts, freed or not, so this bounds what it held at once.
TEST(TextFileMemoryTest, AReadThroughADirectoryHoldsTheTextOnce) {
  const std::size_t size = std::size_t{4} << 20;
  testing::TempProject project({{"package.json", std::string(size, 'x')}});
  Result<Directory, std::error_code> root = Directory::open(project.root());
  ASSERT_TRUE(root);
  counted_bytes = 0;
  counting = true;
  Result<std::string> text = read_text(&*root, project.path("package.json"));
  counting = false;
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), size);
  EXPECT_LT(counted_bytes, size + size / 10 + 65536);
}

}  // namespace tolvar::base
