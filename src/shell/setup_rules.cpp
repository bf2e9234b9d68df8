#include "setup_rules.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "mail_base/utf8.hpp"
#include "shell_context.hpp"

namespace shell {
namespace {

std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* fallback) {
  // XDG: a relative value is invalid and is ignored.
  if (const char* v = std::getenv(variable); v && *v == '/') return std::filesystem::path(v) / kAppIdentifier;
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return std::filesystem::path(home) / fallback / kAppIdentifier;
  return std::nullopt;
}

}  // namespace

std::string api_base_url() {
  const char* v = std::getenv("OV_API_BASE");
  if (v && mail_base::utf8::is_valid(v)) return v;
  return std::string(kBuiltInApiBase);
}

std::string clean_host_name(std::string_view host) {
  std::string name(mail_base::utf8::trim(mail_base::utf8::make_valid(host)));
  auto cut_all = [&](std::string_view tail) {
    while (name.size() >= tail.size() && std::string_view(name).ends_with(tail))
      name.resize(name.size() - tail.size());
  };
  cut_all(".local");
  cut_all(".lan");
  return name;
}

std::string host_device_name() {
  char buf[HOST_NAME_MAX + 1] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return clean_host_name(buf);
}

std::optional<std::string> device_name_candidate(std::string_view name) {
  std::string kept;
  std::size_t count = 0;
  for (std::size_t i = 0; i < name.size() && count < 80;) {
    const auto d = mail_base::utf8::decode(name, i);
    i += d.len;
    if (d.cp <= 0x1f || (d.cp >= 0x7f && d.cp <= 0x9f)) continue;
    mail_base::utf8::append(kept, d.cp);
    ++count;
  }
  std::string out(mail_base::utf8::trim(kept));
  if (out.empty()) return std::nullopt;
  return out;
}

bool keep_in_tray_from(const std::optional<mail_core::Settings>& settings) {
  if (!settings) return true;
  auto it = settings->find("keep_in_tray");
  return it == settings->end() || it->second == "on";
}

std::optional<std::filesystem::path> app_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }
std::optional<std::filesystem::path> app_config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

bool gl_is_software(const std::filesystem::path& dev_dri, const std::filesystem::path& sys_class_drm,
                    const char* always_software, const char* gallium) {
  if (always_software && *always_software && std::string_view(always_software) != "0") return true;
  if (gallium) {
    const std::string_view driver(gallium);
    if (driver == "llvmpipe" || driver == "softpipe" || driver == "swrast") return true;
  }
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dev_dri, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with("renderD")) continue;
    const int fd = ::open(it->path().c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    ::close(fd);
    std::error_code link_ec;
    const auto driver = std::filesystem::read_symlink(sys_class_drm / name / "device" / "driver", link_ec);
    const std::string kind = link_ec ? std::string() : driver.filename().string();
    if (kind == "vgem" || kind == "vkms") continue;
    return false;  // a render node of a real device (or one we cannot name)
  }
  return true;
}

bool choose_cpu_rendering() {
  constexpr const char* kVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
  if (const char* set = std::getenv(kVariable)) return *set && std::string_view(set) != "0";
  if (!gl_is_software("/dev/dri", "/sys/class/drm", std::getenv("LIBGL_ALWAYS_SOFTWARE"),
                      std::getenv("GALLIUM_DRIVER")))
    return false;
  // Before any thread or WebKit exists: the web processes inherit it.
  ::setenv(kVariable, "1", 0);
  return true;
}

int choose_script_tiers() {
  // Four times the baseline compiler's counts and twenty times the
  // optimising one's (their defaults: 500 and 100 after a jettison; 1000).
  static constexpr std::pair<const char*, const char*> kTiers[] = {
      {"JSC_thresholdForJITAfterWarmUp", "2000"},       {"JSC_thresholdForJITSoon", "400"},
      {"JSC_thresholdForOptimizeAfterWarmUp", "20000"}, {"JSC_thresholdForOptimizeAfterLongWarmUp", "20000"},
      {"JSC_thresholdForOptimizeSoon", "20000"},
  };
  int set = 0;
  for (const auto& [name, value] : kTiers) {
    if (std::getenv(name)) continue;
    ::setenv(name, value, 0);
    ++set;
  }
  return set;
}

}  // namespace shell
