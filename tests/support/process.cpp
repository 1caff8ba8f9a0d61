#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "support/files.h"

namespace lanspotter::test {

namespace {

// Whether the child has ended, without reaping it.
bool HasExited(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
         info.si_pid != 0;
}

}  // namespace

pid_t Spawn(const std::vector<std::string>& argv, const std::string& stdoutPath,
            const std::string& stderrPath) {
  // Else the child would write what this process still holds in its buffers once more.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    const int outFd = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int nullFd = open("/dev/null", O_RDONLY);
    dup2(outFd, 1);
    dup2(errFd, 2);
    dup2(nullFd, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
      args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::perror("execvp");
    _exit(127);
  }
  return pid;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  char pattern[] = "/tmp/lanspotter-child-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  dir_ = pattern;
  pid_ = Spawn(argv, dir_ + "/stdout", dir_ + "/stderr");
}

ChildProcess::~ChildProcess() {
  Terminate();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (pid_ < 0) {
    return exitCode_;
  }
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = -1;
      return exitCode_;
    }
    if (std::chrono::steady_clock::now() >= end) {
      Terminate();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (Stdout().find(text) != std::string::npos || Stderr().find(text) != std::string::npos) {
      return true;
    }
    if (pid_ < 0 || HasExited(pid_)) {
      return Stdout().find(text) != std::string::npos || Stderr().find(text) != std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void ChildProcess::Terminate() {
  if (pid_ < 0) {
    return;
  }
  kill(pid_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void ChildProcess::Signal(int signal) {
  if (pid_ >= 0) {
    kill(pid_, signal);
  }
}

std::string ChildProcess::Stdout() const {
  return ReadAll(dir_ + "/stdout");
}
std::string ChildProcess::Stderr() const {
  return ReadAll(dir_ + "/stderr");
}

void RunOrThrow(const std::string& command) {
  const std::string full = command + " 2>&1";
  FILE* pipe = popen(full.c_str(), "r");
  if (pipe == nullptr) {
    throw std::runtime_error("cannot run: " + command);
  }
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    output += buffer;
  }
  const int status = pclose(pipe);
  if (status != 0) {
    throw std::runtime_error("failed: " + command + "\n" + output);
  }
}

}  // namespace lanspotter::test
