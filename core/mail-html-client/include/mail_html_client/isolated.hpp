// Sanitising strangers' HTML where a parser fault cannot reach the engine: a
// small pool of ornevo-html-worker processes runs mail_html's sanitiser, and
// a worker that dies, runs out of its limits or out of time on a body is
// killed and replaced, while that body is answered as its plain text (the
// sanitiser's own fallback for markup over budget). Bodies that cost a worker
// once are remembered for the life of the process and never sent again;
// callers that keep a database remember them across runs through
// `faulted_now`. Every member may be called from any number of threads.
//
//   auto out = mail_html::IsolatedSanitiser::shared().sanitize(body);
//   if (out.faulted_now) remember(out.digest);
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_html/html.hpp"

namespace mail_html {

struct IsolatedHtml {
  SanitizedHtml clean;
  // The body is shown as its text: a worker failed on it, now or earlier, or
  // no worker could be started.
  bool shown_as_text = false;
  // This call lost a worker to the body (crash, limit or clock).
  bool faulted_now = false;
};

// The worker program: $OV_HTML_WORKER when set, else ornevo-html-worker beside
// the running executable, in <prefix>/lib/ornevo-mail beside an installed
// one, or in src/ of the build tree the executable was built in.
std::optional<std::filesystem::path> locate_html_worker();

// Lower-case hex SHA-256 of a body: the key under which a body that cost a
// worker is remembered.
std::string html_digest(std::string_view html);

class IsolatedSanitiser {
 public:
  struct Options {
    std::optional<std::filesystem::path> program;  // none: every body answers as text
    std::size_t workers = 2;
    // Per request, on top of a share that grows with the body's size.
    std::chrono::milliseconds timeout{3000};
  };

  explicit IsolatedSanitiser(Options options);
  ~IsolatedSanitiser();
  IsolatedSanitiser(const IsolatedSanitiser&) = delete;
  IsolatedSanitiser& operator=(const IsolatedSanitiser&) = delete;

  // The process's pool: the worker from locate_html_worker(), two workers or
  // one fewer than the cores (at most four). Never destroyed.
  static IsolatedSanitiser& shared();

  IsolatedHtml sanitize(std::string_view html);
  // sanitize of each body, in order, the bodies sent to the workers side by side.
  std::vector<IsolatedHtml> sanitize_each(const std::vector<std::string_view>& bodies);
  // The answer for a body known to cost a worker, without sending it anywhere.
  static IsolatedHtml as_text(std::string_view html);

  // Starts one worker and has it answer a small body, so that the first real
  // body waits neither for a process to start nor for its code to load. Does
  // nothing when a worker is alive or being started already. Blocks for the
  // start: call it from a thread nothing waits on. A worker started ahead
  // that fails its first body, or dies before it is used, is replaced as any
  // other.
  void start_ahead();

  // Marks a body (by html_digest) as one never to send to a worker.
  void remember(std::string digest);
  bool remembered(const std::string& digest) const;

  // Workers killed or found dead so far (for tests and diagnostics).
  std::uint64_t workers_lost() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace mail_html
