/*
 * Loads the NVDA controller client from the executable's folder and passes speech to it through
 * functions looked up by name. load_nvda_controller fills a client whose module handle NvdaSpeech
 * keeps until its destructor unloads it; without that handle speak and cancel return at once.
 * input_desktop_name stands apart and asks Windows which desktop receives input.
 */
#include "platform/win32/nvda_client.hpp"

#include <filesystem>
#include <vector>

#include "platform/win32/utf16.hpp"

namespace vl::win32 {
namespace {

// The controller client's functions take and return plain C values; the
// result is a 32-bit error code, 0 meaning success.
using TestIfRunningFn = unsigned long(__stdcall*)();
using SpeakTextFn = unsigned long(__stdcall*)(const wchar_t*);
using CancelSpeechFn = unsigned long(__stdcall*)();

template <typename Fn>
Fn lookup(HMODULE library, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

std::filesystem::path executable_folder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    // A path that does not fit is cut and the full buffer size comes back, so only a smaller n
    // means a whole path; otherwise the buffer doubles, 260 to 520 to 1040, and the call repeats.
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return L".";
    if (n < buffer.size()) {
      std::filesystem::path folder = std::filesystem::path(std::wstring(buffer.data(), n)).parent_path();
      return folder.empty() ? std::filesystem::path(L".") : folder;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::optional<std::string> input_desktop_name() {
  HDESK desk = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
  if (!desk) return std::nullopt;
  wchar_t name[128] = {};
  DWORD needed = 0;
  // The size is counted in bytes: 256 for these 128 wide characters.
  BOOL ok = GetUserObjectInformationW(desk, UOI_NAME, name, sizeof(name), &needed);
  CloseDesktop(desk);
  if (!ok) return std::nullopt;
  name[127] = L'\0';
  return to_utf8(std::wstring_view(name));
}

NvdaClient load_nvda_controller() {
  NvdaClient client;
  std::filesystem::path folder = executable_folder();
  for (const wchar_t* file : {L"nvdaControllerClient.dll", L"nvdaControllerClient64.dll"}) {
    std::wstring path = (folder / file).wstring();
    DWORD previous = 0;
    // Keeps Windows from showing its critical-error box during the load, on this thread only; the
    // previous mode returns right after.
    SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous);
    HMODULE library = LoadLibraryExW(path.c_str(), nullptr, 0);
    SetThreadErrorMode(previous, nullptr);
    if (library) {
      client.library = library;
      break;
    }
  }
  if (!client.library) {
    client.status = "NVDA controller DLL missing; announcements are still displayed";
    return client;
  }
  auto test_if_running = lookup<TestIfRunningFn>(client.library, "nvdaController_testIfRunning");
  // Asked once, at load: the text stays the same when NVDA starts or quits later.
  client.status = (test_if_running && test_if_running() == 0) ? "NVDA connected" : "NVDA is not running";
  return client;
}

void unload_nvda_controller(NvdaClient& client) {
  if (client.library) FreeLibrary(client.library);
  client.library = nullptr;
}

void NvdaSpeech::speak(std::string_view text) {
  if (!client_.library) return;
  auto speak_text = lookup<SpeakTextFn>(client_.library, "nvdaController_speakText");
  if (!speak_text) return;
  std::wstring wide = to_utf16(text);
  speak_text(wide.c_str());
}

void NvdaSpeech::cancel() {
  if (!client_.library) return;
  auto cancel_speech = lookup<CancelSpeechFn>(client_.library, "nvdaController_cancelSpeech");
  if (cancel_speech) cancel_speech();
}

}  // namespace vl::win32
