/*
 * Captures the calling thread's stack as raw return addresses and, where asked, renders them as
 * text. The raw capture is a thin call to the C library's backtrace, which the fatal-signal
 * handler uses directly; capture_backtrace adds a libdw session for symbols and source lines and
 * allocates, so it belongs to ordinary code. A failed lookup costs detail, not the frame: its
 * address is printed instead.
 */
#include "backtrace.hpp"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace mail_base::backtrace_detail {

void warm_up() {
  void* frames[4];
  capture_frames(frames, 4);
}

int capture_frames(void** frames, int max) { return ::backtrace(frames, max); }

namespace {

std::string demangle(const char* name) {
  int status = 0;
  // The demangler returns malloc'd memory, hence free as the deleter. A name that is not mangled,
  // such as a C function's, gives a non-zero status and is returned unchanged.
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

}  // namespace

std::string capture_backtrace(int skip) {
  constexpr int kMaxFrames = 128;
  void* frames[kMaxFrames];
  const int count = capture_frames(frames, kMaxFrames);

  static const Dwfl_Callbacks callbacks = {
      .find_elf = dwfl_linux_proc_find_elf,
      .find_debuginfo = dwfl_standard_find_debuginfo,
      .section_address = nullptr,
      .debuginfo_path = nullptr,
  };
  Dwfl* dwfl = dwfl_begin(&callbacks);
  if (dwfl) {
    if (dwfl_linux_proc_report(dwfl, ::getpid()) != 0 || dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
      dwfl_end(dwfl);
      dwfl = nullptr;
    }
  }

  std::string out;
  int number = 0;
  for (int i = skip + 1; i < count; ++i) {  // +1: this function's own frame
    // A return address points after the call; one byte back is the call itself.
    const auto addr = static_cast<Dwarf_Addr>(reinterpret_cast<std::uintptr_t>(frames[i])) - 1;
    const char* symbol = nullptr;
    const char* file = nullptr;
    int line = 0, column = 0;
    if (dwfl) {
      if (Dwfl_Module* module = dwfl_addrmodule(dwfl, addr)) {
        symbol = dwfl_module_addrname(module, addr);
        if (Dwfl_Line* l = dwfl_module_getsrc(module, addr)) {
          Dwarf_Addr line_addr = 0;
          file = dwfl_lineinfo(l, &line_addr, &line, &column, nullptr, nullptr);
        }
      }
    }
    out +=
        fmt::format("{:>4}: {}\n", number++,
                    symbol ? demangle(symbol) : fmt::format("{:#x}", static_cast<std::uint64_t>(addr + 1)));
    if (file) out += fmt::format("             at {}:{}:{}\n", file, line, column);
  }
  // The symbol and file texts belong to the session, so it ends after the last frame is formatted.
  if (dwfl) dwfl_end(dwfl);
  return out;
}

}  // namespace mail_base::backtrace_detail
