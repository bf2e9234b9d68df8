// The fake-service program as the demo runs it: a seed, an ephemeral port
// printed on the first line, a clean exit on SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Child {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

Child spawn(std::vector<std::string> args) {
  int out[2], err[2];
  EXPECT_EQ(::pipe(out), 0);
  EXPECT_EQ(::pipe(err), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  posix_spawn_file_actions_addclose(&fa, err[0]);
  args.insert(args.begin(), FAKE_SERVICE_BIN);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Child c;
  EXPECT_EQ(posix_spawn(&c.pid, FAKE_SERVICE_BIN, &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  ::close(err[1]);
  c.out = out[0];
  c.err = err[0];
  return c;
}

// Reads up to the first line feed, waiting at most five seconds.
std::string first_line(int fd) {
  std::string line;
  char ch;
  while (line.find('\n') == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0 || ::read(fd, &ch, 1) != 1) break;
    line += ch;
  }
  return line;
}

// Waits for the program to end and closes its pipes; answers its exit status (-1 when a signal ended it).
int wait_exit(const Child& child) {
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  ::close(child.out);
  ::close(child.err);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Asks the program to stop, as the demo's scripts do, and waits for it.
int stop(const Child& child) {
  ::kill(child.pid, SIGTERM);
  return wait_exit(child);
}

TEST(Program, ServesTheDemoWorldAndStopsOnSigterm) {
  auto child = spawn({"--seed", DEMO_WORLD_PATH, "--port", "0", "--heartbeat-ms", "1000"});
  auto line = first_line(child.out);
  int port = std::atoi(line.c_str());
  ASSERT_GT(port, 0) << line;
  httplib::Client cli("127.0.0.1", port);
  auto res = cli.Post(
      "/v1/mailbox-auth/login",
      R"({"address":"ada@acme.example","password":"demo-password-ada","device":{"name":"t","platform":"linux"}})",
      "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(nlohmann::json::parse(res->body)["mailbox"]["id"], "mb-ada");
  // The second line is the control token; controls without it are refused.
  auto token_line = first_line(child.out);
  ASSERT_TRUE(token_line.starts_with("control-token: ")) << token_line;
  const std::string token = token_line.substr(15, token_line.size() - 16);
  auto refused = cli.Get("/__control/state");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  auto state = cli.Get("/__control/state", {{"X-Control-Token", token}});
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, 200);
  EXPECT_EQ(stop(child), 0);
}

TEST(Program, TakesAGivenControlToken) {
  auto child = spawn({"--control-token", "ctl-fixed-for-scripts"});
  auto line = first_line(child.out);
  int port = std::atoi(line.c_str());
  ASSERT_GT(port, 0) << line;
  EXPECT_EQ(first_line(child.out), "control-token: ctl-fixed-for-scripts\n");
  httplib::Client cli("127.0.0.1", port);
  auto state = cli.Get("/__control/state", {{"X-Control-Token", "ctl-fixed-for-scripts"}});
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, 200);
  EXPECT_EQ(stop(child), 0);
}

TEST(Program, RefusesBadArguments) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--port", "70000"},
        std::vector<std::string>{"--seed", "/nonexistent/world.json"},
        std::vector<std::string>{"--bogus", "1"}, std::vector<std::string>{"--control-token", "short"}}) {
    auto child = spawn(args);
    EXPECT_EQ(wait_exit(child), 2) << args[0];
  }
}

}  // namespace
