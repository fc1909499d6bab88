#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace vl::win32 {

// The screen reader's controller client, loaded at run time from the
// executable's folder. Absent library: every call does nothing.
struct NvdaClient {
  HMODULE library = nullptr;
  std::string status;
};

NvdaClient load_nvda_controller();
void unload_nvda_controller(NvdaClient& client);

// Speaks only while the input desktop is "Default": nothing reaches the
// screen reader on the sign-in screen or an elevation prompt.
void nvda_speak(const NvdaClient& client, std::string_view text);
void nvda_cancel(const NvdaClient& client);

}  // namespace vl::win32
