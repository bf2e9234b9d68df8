#include "parse_budget.hpp"

#include <sys/mman.h>
#include <time.h>

#include <array>
#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "foreign_repair.hpp"
#include "mail_base/diagnostics.hpp"

using mail_base::fault;

namespace mail_html {

// Blocks come in size classes (16-byte steps up to 512 bytes, then four
// steps per power of two), each with a 16-byte header that remembers its
// class; freed blocks go onto their class's list and are handed out again.
// Ordinary blocks come from 1 MiB chunks, larger blocks get memory of their
// own; both are mapped from the system directly and unmapped when dropped, so
// a large parse gives its memory back to the system instead of leaving it in
// the C library's per-thread arenas (where a long-running process on dozens of
// threads kept about 50 MB per open of a large newsletter). A few spare chunks
// are kept for the whole process between parses (fresh pages fault in one by
// one, which costs more than the parse of a small mail). Everything else goes
// back when the parse object is dropped.
struct BudgetedParse::Arena {
  static constexpr std::size_t kHeader = 16;
  static constexpr int kClasses = 32 + 4 * 40;
  static constexpr unsigned kClockEvery = 256;
  static constexpr std::size_t kChunk = 1u << 20;
  static constexpr std::size_t kLargeBlock = 256u << 10;
  static constexpr std::size_t kSpareChunks = 16;
  // gumbo 0.10.1 reads a member of one of the state records it allocates
  // first before writing it, and on leftover bytes builds a different tree
  // now and then; the first blocks of each parse are handed out zeroed.
  static constexpr unsigned kZeroedFirst = 64;

  struct Large {
    void* mem;
    std::size_t bytes;
  };

  ParseLimits limits;
  std::vector<void*> chunks;  // kChunk each
  std::vector<Large> large;
  char* cursor = nullptr;
  char* end = nullptr;
  std::size_t used = 0;
  std::array<void*, kClasses> free_lists{};
  unsigned until_clock = kClockEvery;
  unsigned allocations = 0;
  std::int64_t cpu_start = 0;
  std::int64_t wall_start = 0;
  std::string source;  // the markup as gumbo reads it; its tree points into it
  std::jmp_buf trip;

  // The chunks kept between parses, for every thread of the process.
  struct SpareChunks {
    std::mutex mutex;
    std::vector<void*> chunks;
    SpareChunks() { chunks.reserve(kSpareChunks); }
  };
  static SpareChunks& spare_chunks() {
    static SpareChunks* spare = new SpareChunks;  // never freed: parses may run during exit
    return *spare;
  }

  static void* map_memory(std::size_t bytes) {
    void* mem = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return mem == MAP_FAILED ? nullptr : mem;
  }
  static std::int64_t now_on(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
  }
  static std::int64_t cpu_now() { return now_on(CLOCK_THREAD_CPUTIME_ID); }
  static std::int64_t wall_now() { return now_on(CLOCK_MONOTONIC); }

  void release() {
    if (!chunks.empty()) {
      auto& spare = spare_chunks();
      std::lock_guard hold(spare.mutex);
      for (void* c : chunks) {
        if (spare.chunks.size() < kSpareChunks) {
          spare.chunks.push_back(c);
        } else {
          ::munmap(c, kChunk);
        }
      }
    }
    for (const Large& b : large) ::munmap(b.mem, b.bytes);
    chunks.clear();
    large.clear();
    cursor = end = nullptr;
    used = 0;
    free_lists.fill(nullptr);
  }

  static int size_class(std::size_t need) {
    if (need <= 512) return static_cast<int>((need + 15) / 16) - 1;
    const int top = std::bit_width(need - 1) - 1;  // 2^top < need <= 2^(top+1)
    const std::size_t quarter = std::size_t{1} << (top - 2);
    const int step = static_cast<int>((need - 1 - (std::size_t{1} << top)) / quarter);
    return 32 + (top - 9) * 4 + step;
  }

  static std::size_t class_bytes(int cls) {
    if (cls < 32) return static_cast<std::size_t>(cls + 1) * 16;
    const int top = (cls - 32) / 4 + 9;
    const int step = (cls - 32) % 4;
    return (std::size_t{1} << top) + (static_cast<std::size_t>(step) + 1) * (std::size_t{1} << (top - 2));
  }

  [[noreturn]] void over_budget() { std::longjmp(trip, 1); }

  char* fresh_memory(std::size_t bytes, bool chunk) {
    if (used + bytes > limits.max_bytes) over_budget();
    void* mem = nullptr;
    if (chunk) {
      auto& spare = spare_chunks();
      std::lock_guard hold(spare.mutex);
      if (!spare.chunks.empty()) {
        mem = spare.chunks.back();
        spare.chunks.pop_back();
      }
    }
    if (!mem) mem = map_memory(bytes);
    if (!mem) over_budget();
    if (chunk) {
      chunks.push_back(mem);
    } else {
      large.push_back({mem, bytes});
    }
    used += bytes;
    return static_cast<char*>(mem);
  }

  void* allocate(std::size_t size) {
    if (--until_clock == 0) {
      until_clock = kClockEvery;
      if (wall_now() - wall_start > limits.max_wall_ns || cpu_now() - cpu_start > limits.max_cpu_ns)
        over_budget();
    }
    // At least room for the free list's link after the header.
    const std::size_t need = size + kHeader < 32 ? 32 : size + kHeader;
    const int cls = size_class(need);
    if (cls >= kClasses) over_budget();
    char* block;
    if (void* reused = free_lists[cls]) {
      free_lists[cls] = *static_cast<void**>(reused);
      block = static_cast<char*>(reused) - kHeader;
    } else {
      const std::size_t bytes = class_bytes(cls);
      if (bytes > kLargeBlock) {
        block = fresh_memory(bytes, false);
      } else {
        if (static_cast<std::size_t>(end - cursor) < bytes) {
          cursor = fresh_memory(kChunk, true);
          end = cursor + kChunk;
        }
        block = cursor;
        cursor += bytes;
      }
    }
    *reinterpret_cast<std::uint32_t*>(block) = static_cast<std::uint32_t>(cls);
    if (allocations < kZeroedFirst) {
      ++allocations;
      std::memset(block + kHeader, 0, size);
    }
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
  arena_->cpu_start = Arena::cpu_now();
  arena_->wall_start = Arena::wall_now();
}

BudgetedParse::~BudgetedParse() { arena_->release(); }

const GumboNode* BudgetedParse::parse_fragment(std::string_view html) {
  Arena& a = *arena_;
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = arena_allocate;
  options.deallocator = arena_deallocate;
  options.userdata = &a;
  options.max_errors = 0;  // nobody reads them, and recording them costs time
  // Read as a document whose body the markup opens, not with gumbo's
  // fragment parser: that one follows an old rule under which the HTML that
  // breaks out of svg or math (a p, a table, a font with a colour) stays
  // inside it as foreign elements, and the sanitiser drops foreign content
  // whole, so a mail with one broken inline icon lost the rest of its text.
  // After an explicit <body> the tree builder is where a div's fragment
  // parse starts (in body, nothing open above, no form, frameset refused),
  // and every later tag is read as it would be there: html and body tags
  // only add attributes to elements that are not written, a stray </body>
  // or </html> comes back to the body at the next token. The doctype puts
  // the document out of quirks mode, as the message frame is: in quirks
  // mode a table does not close an open p, and the frame would read the
  // sanitised markup as another tree.
  static constexpr std::string_view kOpenBody = "<!DOCTYPE html><body>";
  // Where gumbo's builder reads foreign content by older rules than the
  // frame, the markup is edited and read again (foreign_repair.hpp); each
  // round settles at least the first such place.
  static constexpr int kMaxRounds = 32;
  const bool may_edit = may_need_foreign_edits(html);
  edits_.clear();
  for (int round = 0;; ++round) {
    a.release();
    a.until_clock = Arena::kClockEvery;
    a.allocations = 0;
    apply_foreign_edits(kOpenBody, html, edits_, a.source);
    // Nothing with a destructor lives between here and the allocator, so the
    // jump out of gumbo skips only C frames; the arena is dropped afterwards.
    if (setjmp(a.trip) != 0) {
      a.release();
      return nullptr;
    }
    GumboOutput* out = gumbo_parse_with_options(&options, a.source.data(), a.source.size());
    if (!out || !out->root) fault("gumbo answered no tree");
    const GumboNode* body = nullptr;
    const GumboVector& top = out->root->v.element.children;
    for (unsigned i = 0; i < top.length && !body; ++i) {
      const auto* node = static_cast<const GumboNode*>(top.data[i]);
      if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_BODY) body = node;
    }
    if (!body) fault("gumbo answered a document without a body");
    if (!may_edit || round + 1 >= kMaxRounds ||
        !find_foreign_edits(out->root, a.source, kOpenBody.size(), html, edits_))
      return body;
  }
}

}  // namespace mail_html
