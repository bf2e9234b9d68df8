#include "html/parse_budget.hpp"

#include <time.h>

#include <array>
#include <bit>
#include <csetjmp>
#include <cstdlib>

#include "mail_base/diagnostics.hpp"

namespace mail_core::html {

// Blocks come in power-of-two sizes from 32 bytes, each with a 16-byte header
// that remembers its size class; freed blocks go onto their class's list and
// are handed out again. Chunks are only released when the parse ends.
struct BudgetedParse::Arena {
  static constexpr std::size_t kHeader = 16;
  static constexpr int kClasses = 40;
  static constexpr unsigned kClockEvery = 256;

  ParseLimits limits;
  std::vector<void*> chunks;
  char* cursor = nullptr;
  char* end = nullptr;
  std::size_t next_chunk = 64u << 10;
  std::size_t used = 0;
  std::array<void*, kClasses> free_lists{};
  unsigned until_clock = kClockEvery;
  std::int64_t cpu_start = 0;
  std::jmp_buf trip;

  static std::int64_t cpu_now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
  }

  void release() {
    for (void* c : chunks) std::free(c);
    chunks.clear();
    cursor = end = nullptr;
    used = 0;
    free_lists.fill(nullptr);
  }

  [[noreturn]] void over_budget() { std::longjmp(trip, 1); }

  void* allocate(std::size_t size) {
    if (--until_clock == 0) {
      until_clock = kClockEvery;
      if (cpu_now() - cpu_start > limits.max_cpu_ns) over_budget();
    }
    const std::size_t need = size + kHeader;
    const int cls = need <= 32 ? 0 : std::bit_width(need - 1) - 5;
    if (cls >= kClasses) over_budget();
    char* block;
    if (void* reused = free_lists[cls]) {
      free_lists[cls] = *static_cast<void**>(reused);
      block = static_cast<char*>(reused) - kHeader;
    } else {
      const std::size_t bytes = std::size_t{32} << cls;
      if (static_cast<std::size_t>(end - cursor) < bytes) {
        const std::size_t chunk = bytes > next_chunk ? bytes : next_chunk;
        if (used + chunk > limits.max_bytes) over_budget();
        // Zeroed: gumbo 0.10.1 reads a member of its parser state before
        // writing it, and on garbage it builds a different tree now and then.
        void* fresh = std::calloc(1, chunk);
        if (!fresh) over_budget();
        chunks.push_back(fresh);
        used += chunk;
        cursor = static_cast<char*>(fresh);
        end = cursor + chunk;
        if (next_chunk < (4u << 20)) next_chunk *= 2;
      }
      block = cursor;
      cursor += bytes;
    }
    *reinterpret_cast<std::uint32_t*>(block) = static_cast<std::uint32_t>(cls);
    return block + kHeader;
  }

  void deallocate(void* ptr) {
    if (!ptr) return;
    char* block = static_cast<char*>(ptr) - kHeader;
    const auto cls = *reinterpret_cast<std::uint32_t*>(block);
    *static_cast<void**>(ptr) = free_lists[cls];
    free_lists[cls] = ptr;
  }
};

namespace {

void* arena_allocate(void* userdata, std::size_t size) {
  return static_cast<BudgetedParse::Arena*>(userdata)->allocate(size);
}

void arena_deallocate(void* userdata, void* ptr) {
  static_cast<BudgetedParse::Arena*>(userdata)->deallocate(ptr);
}

}  // namespace

BudgetedParse::BudgetedParse(ParseLimits limits) : arena_(std::make_unique<Arena>()) {
  arena_->limits = limits;
  arena_->chunks.reserve(64);
}

BudgetedParse::~BudgetedParse() { arena_->release(); }

const GumboNode* BudgetedParse::parse_fragment(std::string_view html) {
  Arena& a = *arena_;
  a.release();
  a.until_clock = Arena::kClockEvery;
  a.cpu_start = Arena::cpu_now();
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = arena_allocate;
  options.deallocator = arena_deallocate;
  options.userdata = &a;
  options.max_errors = 0;  // nobody reads them, and recording them costs time
  options.fragment_context = GUMBO_TAG_DIV;
  options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  // Nothing with a destructor lives between here and the allocator, so the
  // jump out of gumbo skips only C frames; the arena is dropped afterwards.
  if (setjmp(a.trip) != 0) {
    a.release();
    return nullptr;
  }
  GumboOutput* out = gumbo_parse_with_options(&options, html.data(), html.size());
  if (!out || !out->root) fault("gumbo answered no tree");
  return out->root;
}

}  // namespace mail_core::html
