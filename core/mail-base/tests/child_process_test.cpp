#include "mail_base/child_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

using namespace mail_base;
using namespace std::chrono_literals;

namespace {

// Upper bound for anything a test waits on; far above what a pass needs.
constexpr auto kPatience = 10s;

std::optional<int> wait_exit(pid_t pid) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0 && errno != EINTR) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

std::string read_all(int fd) {
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

}  // namespace

TEST(SpawnChild, RunsTheProgramWithItsArgumentsEnvironmentDescriptorsAndFolder) {
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ChildSpec spec{.program = "/bin/sh",
                 .argv = {"sh", "-c", "echo \"$1 $OV_CHILD_TEST $(pwd)\"; read x || echo eof", "sh", "arg"},
                 .env = std::vector<std::string>{"OV_CHILD_TEST=env", "PATH=/usr/bin:/bin"},
                 .fds = {{out[1], 1}},
                 .stdin_null = true,
                 .cwd = "/"};
  auto pid = spawn_child(spec);
  ::close(out[1]);
  ASSERT_TRUE(pid) << pid.error();
  EXPECT_EQ(read_all(out[0]), "arg env /\neof\n");
  ::close(out[0]);
  auto status = wait_exit(*pid);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST(SpawnChild, AnswersTheErrnoOfWhatFailedAndLeavesNoChild) {
  auto missing = spawn_child({.program = "/nonexistent/program", .argv = {"program"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ENOENT);
  auto bad_folder = spawn_child({.program = "/bin/true", .argv = {"true"}, .cwd = "/nonexistent/folder"});
  ASSERT_FALSE(bad_folder);
  EXPECT_EQ(bad_folder.error(), ENOENT);
  EXPECT_EQ(spawn_child({.program = "/bin/true"}).error(), EINVAL);
  // Both failed children were reaped before the answer.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// The heart of it: a parent killed with SIGKILL takes its child along, even
// when the thread that asked for the child ended long before.
TEST(SpawnChild, TheChildEndsWhenItsParentIsKilledEvenAfterTheAskingThreadEnded) {
  // Orphans come to this process instead of init, so it can see them end.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    ::close(report[0]);
    pid_t child = -1;
    std::thread([&] {
      if (auto pid = spawn_child({.program = "/bin/sleep", .argv = {"sleep", "60"}})) child = *pid;
    }).join();
    // Still running after the asking thread is gone.
    std::this_thread::sleep_for(200ms);
    const bool alive = child > 0 && ::kill(child, 0) == 0 && ::waitpid(child, nullptr, WNOHANG) == 0;
    const pid_t sent = alive ? child : -1;
    ssize_t ignored = ::write(report[1], &sent, sizeof sent);
    (void)ignored;
    ::kill(::getpid(), SIGKILL);
    ::_exit(1);
  }
  ::close(report[1]);
  pid_t child = -1;
  ASSERT_EQ(::read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  ::close(report[0]);
  auto parent_status = wait_exit(parent);
  ASSERT_TRUE(parent_status);
  ASSERT_GT(child, 0) << "the child did not outlive the thread that asked for it";
  auto child_status = wait_exit(child);
  ASSERT_TRUE(child_status) << "the child outlived its parent";
  EXPECT_TRUE(WIFSIGNALED(*child_status) && WTERMSIG(*child_status) == SIGKILL);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}
