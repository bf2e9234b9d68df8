// ornevo-html-worker: the engine's HTML sanitiser in a process of its own.
// Strangers' markup reaches a C parser here, so a parser fault (an assertion,
// a wild write, a loop) ends this process and never the engine: the engine
// answers that body as text and starts another worker. Reads request frames
// on stdin and writes answer frames on stdout (mail_html_client/frames.hpp),
// one at a time, until stdin ends. Limits itself to an address space and, per
// request, a few seconds of CPU; the engine also kills it on the clock.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mail_html/html.hpp"
#include "mail_html_client/frames.hpp"

namespace {

// Far above the parse arena's budget, so only a fault reaches it.
constexpr rlim_t kAddressSpace = rlim_t{1} << 30;
constexpr rlim_t kCpuSecondsPerRequest = 3;

bool read_all(char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t got = ::read(STDIN_FILENO, p, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool write_all(const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(STDOUT_FILENO, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

void limit(int resource, rlim_t soft) {
  rlimit now{};
  if (::getrlimit(resource, &now) != 0) return;
  if (now.rlim_max != RLIM_INFINITY && soft > now.rlim_max) soft = now.rlim_max;
  now.rlim_cur = soft;
  (void)::setrlimit(resource, &now);
}

// The soft CPU limit counts the whole process's life, so it is moved on
// before each request: SIGXCPU ends a worker that spends more than a few
// seconds on one body.
void limit_cpu_for_next_request() {
  rusage used{};
  if (::getrusage(RUSAGE_SELF, &used) != 0) return;
  const rlim_t spent = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1;
  limit(RLIMIT_CPU, spent + kCpuSecondsPerRequest);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define OV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OV_ASAN 1
#endif
#endif

int main() {
  limit(RLIMIT_CORE, 0);  // a parser fault is expected here, not a core to keep
#ifndef OV_ASAN
  // (The address sanitizer's shadow memory needs terabytes of address space.)
  limit(RLIMIT_AS, kAddressSpace);
#endif
  std::string body;
  std::string answer;
  char header[mail_html::kRequestHeader];
  while (read_all(header, sizeof header)) {
    const std::uint32_t length = mail_html::get_u32(header + 1);
    if (header[0] != mail_html::kOpSanitize || length > mail_html::kMaxFrameBytes) return 2;
    body.resize(length);
    if (!read_all(body.data(), length)) return 2;
    limit_cpu_for_next_request();
    const mail_html::SanitizedHtml clean = mail_html::sanitize_message_html(body);
    answer.clear();
    answer += mail_html::kAnswerOk;
    mail_html::put_u32(answer, clean.blocked_images);
    mail_html::put_u32(answer, static_cast<std::uint32_t>(clean.html.size()));
    if (!write_all(answer.data(), answer.size()) || !write_all(clean.html.data(), clean.html.size()))
      return 2;
    if (body.capacity() > (1u << 20)) std::string().swap(body);
  }
  return 0;
}
