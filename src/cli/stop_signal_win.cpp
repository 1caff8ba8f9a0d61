// Ctrl+C, Ctrl+Break and the console window's close on Windows: the console's control handler
// sets an event that Wait waits for.
#include <windows.h>

#include <stdexcept>

#include "cli/stop_signal.h"

namespace lanspotter::cli {

namespace {

HANDLE gStopped = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    SetEvent(gStopped);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

StopSignal::StopSignal() {
  gStopped = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (gStopped == nullptr) {
    throw std::runtime_error("cannot create the stop event");
  }
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

StopSignal::~StopSignal() {
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  CloseHandle(gStopped);
  gStopped = nullptr;
}

bool StopSignal::Wait(std::chrono::milliseconds timeout) {
  if (!stopped_) {
    stopped_ = WaitForSingleObject(gStopped, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
  }
  return stopped_;
}

}  // namespace lanspotter::cli
