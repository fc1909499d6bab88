#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "app/window.hpp"

namespace vl::win32 {

// The screen reader's controller client, loaded at run time from the
// executable's folder. Absent library: every call does nothing.
struct NvdaClient {
  HMODULE library = nullptr;
  std::string status;
};

NvdaClient load_nvda_controller();
void unload_nvda_controller(NvdaClient& client);

// The name of the desktop that receives input ("Default" unless the sign-in
// screen or an elevation prompt shows).
std::optional<std::string> input_desktop_name();

class NvdaSpeech : public ui::SpeechOutput {
 public:
  explicit NvdaSpeech(NvdaClient client) : client_(std::move(client)) {}
  ~NvdaSpeech() override { unload_nvda_controller(client_); }
  NvdaSpeech(const NvdaSpeech&) = delete;
  NvdaSpeech& operator=(const NvdaSpeech&) = delete;

  std::optional<std::string> input_desktop_name() const override { return win32::input_desktop_name(); }
  void speak(std::string_view text) override;
  void cancel() override;
  const std::string& status() const { return client_.status; }

 private:
  NvdaClient client_;
};

}  // namespace vl::win32
