// Vanterlook for Windows.

#include <windows.h>

#include "platform/win32/app.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return vl::win32::run_app(); }
