// Test helper: keeps the prefix's desktop open for a whole test run. Wine
// closes the desktop a second after its last program ends, and a program
// that starts while it closes dies before it runs; between two scenarios
// that second is easily spent. A hidden window makes this a user of the
// desktop for as long as it runs. Never shipped.

#include <windows.h>

namespace {

LRESULT CALLBACK keeper_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  // The desktop asks its programs to close as it goes: this one stays.
  if (message == WM_CLOSE) return 0;
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = keeper_proc;
  wc.hInstance = instance;
  wc.lpszClassName = L"VanterlookTestDesktopKeeper";
  if (RegisterClassW(&wc) == 0) return 1;
  // Never shown: it is there only to be on the desktop.
  if (CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr, instance,
                      nullptr) == nullptr) {
    return 2;
  }
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
