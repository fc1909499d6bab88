// Vanterlook for Windows.

#include <windows.h>

#include "platform/win32/app.hpp"
#include "platform/win32/system_win32.hpp"

// The services are installed before the program runs; its result is the exit code.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  vl::install_system_services(vl::win32::win32_system());
  return vl::win32::run_app();
}
