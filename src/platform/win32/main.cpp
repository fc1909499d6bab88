// Vanterlook for Windows: the main window and its message loop.

#include <windows.h>

#include <string>

#include "platform/win32/nvda_client.hpp"
#include "platform/win32/utf16.hpp"

namespace {

constexpr wchar_t kWindowClass[] = L"VanterlookWindow";

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kWindowClass;
  HWND hwnd = nullptr;
  if (RegisterClassExW(&wc)) {
    std::wstring title = vl::win32::to_utf16("Vanterlook — virtual exploration");
    hwnd = CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                           820, 740, nullptr, nullptr, instance, nullptr);
  }
  if (!hwnd) {
    MessageBoxW(nullptr, L"Could not create Vanterlook window.", L"Vanterlook", MB_OK | MB_ICONERROR);
    return 1;
  }
  ShowWindow(hwnd, show);
  UpdateWindow(hwnd);

  vl::win32::NvdaClient nvda = vl::win32::load_nvda_controller();
  vl::win32::nvda_speak(nvda, "Vanterlook. " + nvda.status + ".");

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // F2 stops speech wherever the focus is.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_F2) {
      vl::win32::nvda_cancel(nvda);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  vl::win32::unload_nvda_controller(nvda);
  return static_cast<int>(msg.wParam);
}
