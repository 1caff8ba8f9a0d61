#pragma once

#include <sys/types.h>
#include <chrono>
#include <string>
#include <vector>

namespace lanspotter::test {

// Starts `argv` (looked up on PATH) with its standard input from /dev/null and its standard
// output and error written to the files named; the child's id. Throws std::runtime_error when
// no process can be made.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& stdoutPath,
            const std::string& stderrPath);

// A child process whose standard output and error go to files; killed and reaped when the
// object goes, whatever the test did.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits for the exit; the exit code, or -1 when it did not end in time (it is then killed).
  int Wait(std::chrono::milliseconds timeout);
  // Waits until `text` appears in the output (stdout or stderr); false on time-out or exit.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout);
  void Terminate();
  // Sends `signal` to the child, if it still runs.
  void Signal(int signal);
  // The child's process id; -1 once it has been waited for.
  pid_t Pid() const { return pid_; }

  std::string Stdout() const;
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  int exitCode_ = -1;
  std::string dir_;
};

// Runs a shell command and throws std::runtime_error with its output when it fails.
void RunOrThrow(const std::string& command);

}  // namespace lanspotter::test
