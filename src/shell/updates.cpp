#include "updates.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "agent_studio_view.hpp"
#include "app.hpp"
#include "http.hpp"
#include "install.hpp"
#include "mail_base/diagnostics.hpp"
#include "mail_core/store/settings.hpp"
#include "release.hpp"
#include "shell_context.hpp"
#include "support.hpp"
#include "updater.hpp"

namespace shell {
namespace {

struct UpdatesRecord {
  std::shared_ptr<mail_core::Engine> engine;
  std::unique_ptr<updater::Updater> updater;
};

UpdatesRecord& record() {
  static UpdatesRecord r;
  return r;
}

updater::Updater& the_updater() {
  // Setup registers it before any command or loop can run.
  if (!record().updater) {
    std::fprintf(stderr, "the update record is used before setup registered it\n");
    std::abort();
  }
  return *record().updater;
}

std::string current_feed_url() {
  std::optional<std::string> channel;
  if (auto settings = mail_core::load_settings(record().engine->store())) {
    if (auto it = settings->find("update_channel"); it != settings->end()) channel = it->second;
  }
  return updater::desktop_feed_url(updater::release_site_origin(), updater::channel_from(channel));
}

updater::Support detect_support() {
  // Test runs of the build-tree program play an installed copy.
  if (updater::desktop_test_settings().as_installed) return {updater::SupportMode::in_app, "deb"};
  return updater::detect_update_support(updater::running_process_probe());
}

}  // namespace

void setup_updates(std::shared_ptr<mail_core::Engine> engine, std::vector<std::string> args,
                   std::function<void()> before_exit) {
  if (record().updater) return;  // the first registration stays
  record().engine = std::move(engine);
  std::error_code ec;
  std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();

  updater::UpdaterConfig c;
  c.support = detect_support();
  c.current = *updater::parse_semver(kAppVersion);
  c.public_key = updater::release_public_key();
  c.targets = updater::targets_for("linux", mail_base::arch_name(), "deb");
  c.http = updater::curl_http_get();
  c.publish = [](const std::string& json) { emit_event_from_any_thread("update-state", json); };
  c.error_line = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  c.now_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  std::vector<std::string> command = updater::default_install_command();
  if (const char* stand_in = updater::desktop_test_settings().installer) command = {stand_in};
  c.install = updater::command_installer(std::move(command));
  // Beside the mobile packages, in a folder of its own that their clean-up
  // does not touch.
  c.download_dir = record().engine->data_dir / "updates" / "desktop";
  if (const char* limit = updater::desktop_test_settings().package_limit)
    c.package_limit = std::strtoull(limit, nullptr, 10);
  // A studio child left running would hold its port and lock into the new copy.
  c.before_restart = [] { stop_agent_studio(); };
  c.restart = [exe, args = std::move(args), before_exit = std::move(before_exit)] {
    // The shell's own clean-up belongs to the window's thread.
    if (before_exit) {
      auto done = std::make_shared<std::promise<void>>();
      auto finished = done->get_future();
      post_to_main([before_exit, done] {
        before_exit();
        done->set_value();
      });
      (void)finished.wait_for(std::chrono::seconds(5));
    }
    // The installed program replaced the file the running one came from; the
    // path still names the new one.
    std::string path = exe;
    if (path.ends_with(" (deleted)")) path.resize(path.size() - 10);
    updater::restart_process(path, args);
  };
  record().updater = std::make_unique<updater::Updater>(std::move(c));
}

void start_update_loop() {
  if (the_updater().support().mode != updater::SupportMode::in_app) return;
  std::chrono::milliseconds first = std::chrono::seconds(5);
  // Test runs that drive their own checks keep the loop out of their way.
  if (const char* ms = updater::desktop_test_settings().loop_delay_ms)
    first = std::chrono::milliseconds(std::atoll(ms));
  std::thread([first] {
    updater::run_update_loop(the_updater(), current_feed_url, first, std::chrono::seconds(21'600),
                             std::stop_token());
  }).detach();
}

void run_update_command(std::string_view name,
                        std::function<void(std::expected<std::string, std::string>)> answer) {
  updater::Updater& u = the_updater();
  if (name == "update_check") {
    std::thread([] { (void)the_updater().run_check(current_feed_url()); }).detach();
    answer(u.status_json());
  } else if (name == "update_status") {
    answer(u.status_json());
  } else if (name == "update_restart") {
    // The install waits for the privilege prompt and the package tool:
    // never on the window's thread.
    std::thread([answer = std::move(answer)] {
      std::string failure = the_updater().restart();
      answer(std::unexpected(std::move(failure)));
    }).detach();
  } else {
    answer(std::unexpected(command_not_found(name)));
  }
}

}  // namespace shell
