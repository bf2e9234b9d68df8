// The engine's sanitising path (the isolated workers) on markup built from the
// shapes that break HTML tree builders (html_structure_document.hpp). Invariants: the caller never dies (a
// parser fault ends a worker, not this process), the output passes the sanitiser's own audit, and sanitising
// the output again changes nothing. Inputs that cost a worker are written to $OV_FUZZ_CONTAINED (when set)
// for a look, not failed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "html_structure_document.hpp"
#include "mail_html/audit.hpp"
#include "mail_html/html.hpp"
#include "mail_html_client/isolated.hpp"

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& in, const std::string& out) {
  std::fprintf(stderr, "%s\ninput: %s\noutput: %s\n", what.c_str(), in.c_str(), out.c_str());
  std::abort();
}

void keep_contained(const std::string& in) {
  const char* dir = std::getenv("OV_FUZZ_CONTAINED");
  if (!dir || !*dir) return;
  std::filesystem::create_directories(dir);
  const std::string name = mail_html::html_digest(in).substr(0, 16);
  std::ofstream(std::filesystem::path(dir) / name, std::ios::binary) << "raw:" << in;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in =
      mail_html::structure_document(std::string_view(reinterpret_cast<const char*>(data), size));
  auto& sanitiser = mail_html::IsolatedSanitiser::shared();
  const mail_html::IsolatedHtml once = sanitiser.sanitize(in);
  if (once.faulted_now) keep_contained(in);
  const std::string& out = once.clean.html;
  if (auto v = mail_html::sanitised_html_violation(out)) fail(*v, in, out);
  // Sanitising is idempotent: its output, parked pictures put back, comes out
  // the same. (Output with an ov-part address is left out: only the sanitiser
  // writes those, and one a sender wrote is dropped.)
  if (out.find("ov-part:") == std::string::npos) {
    const mail_html::IsolatedHtml again = sanitiser.sanitize(mail_html::restore_image_sources(out));
    if (again.clean.html != out) fail("not idempotent: " + again.clean.html, in, out);
  }
  return 0;
}
