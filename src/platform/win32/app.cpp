/*
 * Runs the program's user-interface thread from start to exit. A copy that is already running is
 * offered the work first; otherwise the window is made, its services are put into the shared
 * AppState, and start_up runs before the message loop. The loop hands ticks, commands and keys to
 * the core, which works on that same state, and leaves the rest to Windows. After the loop the
 * state is shut down and the process ended.
 */
#include "platform/win32/app.hpp"

#include <windows.h>

#include <chrono>
#include <memory>

#include "app/app_state.hpp"
#include "app/file_writes.hpp"
#include "app/speech.hpp"
#include "platform/win32/audio_wasapi.hpp"
#include "platform/win32/main_window.hpp"
#include "platform/win32/nvda_client.hpp"
#include "platform/win32/pc_location.hpp"
#include "platform/win32/shell.hpp"
#include "platform/win32/utf16.hpp"
#include "shell/commands.hpp"
#include "shell/startup.hpp"
#include "shell/tick.hpp"
#include "worker/worker.hpp"

namespace vl::win32 {
namespace {

// RoInitialize from combase.dll, looked up at run time so the program also
// starts where the Windows Runtime is absent.
void initialise_windows_runtime() {
  using RoInitializeFn = HRESULT(WINAPI*)(int);
  constexpr int kSingleThreaded = 0;
  // Only the system folder is searched. The library is not freed, as the runtime stays in use
  // until the process ends.
  HMODULE combase = LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!combase) return;
  auto ro_initialize =
      reinterpret_cast<RoInitializeFn>(reinterpret_cast<void*>(GetProcAddress(combase, "RoInitialize")));
  if (ro_initialize) ro_initialize(kSingleThreaded);
}

// GetKeyState gives the state as of the message being handled, so a modifier released since then
// still counts for its key.
bool key_down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

ui::KeyEvent key_event(const MSG& msg) {
  ui::KeyEvent key;
  key.key = LOWORD(msg.wParam);
  key.ctrl = key_down(VK_CONTROL);
  key.shift = key_down(VK_SHIFT);
  key.alt = key_down(VK_MENU);
  // Bit 30 is set when the key was already down before this message, which marks the repeats of a
  // held key.
  key.repeat = (msg.lParam & (LPARAM{1} << 30)) != 0;
  return key;
}

int message_loop(ui::AppState& state, HWND main) {
  MSG msg{};
  for (;;) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(msg.wParam);
    // GetMessageW returns -1 on an error, so testing only for zero would go on with a message that
    // was never filled in.
    if (got == -1) break;
    // Only our own tick timer runs the tick; any other timer is dispatched.
    if (msg.message == WM_TIMER && msg.hwnd == main && msg.wParam == TICK_TIMER_ID) {
      ui::on_timer_tick(state, std::chrono::steady_clock::now());
      continue;
    }
    if (msg.message == WM_UI_COMMAND) {
      ui::handle_command(state, LOWORD(msg.wParam), HIWORD(msg.wParam));
      continue;
    }
    // The core sees keys before IsDialogMessageW, which would use up Tab, Enter and the arrows. A
    // key it handles is not translated, so no character follows.
    if (msg.message == WM_KEYDOWN && ui::handle_key_down(state, key_event(msg))) continue;
    HWND transcript = GetDlgItem(main, ui::ID_TRANSCRIPT);
    // Read before the dialog code moves the focus; comparing both sides reports only a Tab that
    // brought the focus into the transcript.
    HWND focus_before = GetFocus();
    if (IsDialogMessageW(main, &msg)) {
      if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && focus_before != transcript &&
          GetFocus() == transcript)
        ui::transcript_focused_by_tab(state);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

}  // namespace

int run_app() {
  // This comes before anything is created, so a second start ends here with 0 and opens no window.
  if (ui::hand_over_to_running_copy(
          [](std::string_view sentence) { NvdaSpeech(load_nvda_controller()).speak(sentence); }))
    return 0;
  initialise_windows_runtime();

  MainWindow window;
  if (!window.create(GetModuleHandleW(nullptr))) {
    std::wstring text = to_utf16(ui::kWindowFailure);
    MessageBoxW(nullptr, text.c_str(), L"Vanterlook", MB_OK);
    return 0;
  }
  Win32Shell shell(window.hwnd());
  std::unique_ptr<NvdaSpeech> speech;

  ui::AppState state;
  // Whole maps are saved away from the keys.
  state.file_writes = std::make_shared<ui::FileWrites>();
  state.window = &window;
  state.shell = &shell;
  Win32PcLocationService pc_location;
  state.pc_location = &pc_location;
  state.audio_output_opener = open_wasapi_output;
  window.on_end_session = [&state] { ui::shut_down(state); };

  ui::start_up(state, [&speech](ui::AppState& s) {
    // The object is owned outside the callback, because state keeps a plain pointer to it after
    // start_up returns.
    speech = std::make_unique<NvdaSpeech>(load_nvda_controller());
    s.nvda = speech.get();
    s.speech.nvda_status = speech->status();
  });
  int code = message_loop(state, window.hwnd());
  // The end of the session may have run this already through the callback set above.
  ui::shut_down(state);
  window.on_end_session = nullptr;
  // Dropping the channel ends lets the worker stop at its next receive; it may
  // still be inside a request, so the process ends without tearing down
  // under it.
  state.requests.tx.reset();
  state.requests.reply_rx.reset();
  state.requests.reply_tx.reset();
  // The pointer is cleared before its object is destroyed, so state never holds a dangling one.
  state.nvda = nullptr;
  speech.reset();
  end_process_without_teardown(code);
}

}  // namespace vl::win32
