// Child processes through posix_spawn: no shell, standard input from /dev/null, standard output
// and standard error on one pipe that this process reads to the end before it waits.
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <utility>

#include "platform/posix/os_error.h"

extern char** environ;

namespace corvane {
namespace {

// The write end goes to the child's descriptors 1 and 2; both pipe ends are close-on-exec,
// so no other child started meanwhile inherits them.
Result<pid_t> spawn(const std::string& program, const std::vector<std::string>& arguments, int output) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
  pid_t pid = 0;
  int err = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return fail(osError("fork/exec", program, err));
  return pid;
}

Status readAll(int fd, const std::string& program, ProcessResult& result,
               const std::function<void(std::string_view)>& onOutput) {
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return ok();
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(osError("read", "output of " + program, errno));
    }
    std::string_view piece(buffer, static_cast<size_t>(n));
    result.output += piece;
    if (onOutput) onOutput(piece);
  }
}

Result<int> waitFor(pid_t pid, const std::string& program) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(osError("wait", program, errno));
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// Until it is waited for, the child stays a zombie at worst, so its pid cannot name another
// process when kill uses it.
class PosixChildProcess final : public ChildProcess {
 public:
  PosixChildProcess(std::string program, pid_t pid, int output)
      : program_(std::move(program)), pid_(pid), output_(output) {}
  ~PosixChildProcess() override {
    if (output_ >= 0) ::close(output_);
    if (!waited_) {
      (void)kill();
      (void)waitFor(pid_, program_);
    }
  }
  PosixChildProcess(const PosixChildProcess&) = delete;
  PosixChildProcess& operator=(const PosixChildProcess&) = delete;

  Status kill() override {
    if (waited_) return ok();
    if (::kill(pid_, SIGKILL) != 0 && errno != ESRCH) return fail(osError("kill", program_, errno));
    return ok();
  }

  Result<ProcessResult> wait(const std::function<void(std::string_view)>& onOutput) override {
    ProcessResult result;
    Status read = readAll(output_, program_, result, onOutput);
    ::close(std::exchange(output_, -1));
    auto exitCode = waitFor(pid_, program_);
    waited_ = true;
    if (!read) return fail(read.error());
    if (!exitCode) return fail(exitCode.error());
    result.exitCode = *exitCode;
    return result;
  }

 private:
  std::string program_;
  pid_t pid_;
  int output_;
  bool waited_ = false;
};

}  // namespace

Result<std::unique_ptr<ChildProcess>> startProcess(const std::string& program,
                                                   const std::vector<std::string>& arguments) {
  // A NUL would cut an argument short; such a command is refused rather than changed.
  auto hasNul = [](std::string_view text) { return text.find('\0') != std::string_view::npos; };
  if (hasNul(program) || std::ranges::any_of(arguments, hasNul)) {
    return fail(osError("fork/exec", program, EINVAL));
  }
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return fail(osError("pipe", "", errno));
  auto pid = spawn(program, arguments, pipeEnds[1]);
  ::close(pipeEnds[1]);
  if (!pid) {
    ::close(pipeEnds[0]);
    return fail(pid.error());
  }
  return std::unique_ptr<ChildProcess>(std::make_unique<PosixChildProcess>(program, *pid, pipeEnds[0]));
}

Result<std::string> executablePath() {
  std::string path(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return fail(osError("readlink", "/proc/self/exe", errno));
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace corvane
