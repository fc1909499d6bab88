/*
 * Declares the shell service, which keeps a window handle to pass as owner when opening documents.
 */
#pragma once

#include <windows.h>

#include "app/window.hpp"

namespace vl::win32 {

class Win32Shell : public ui::Shell {
 public:
  explicit Win32Shell(HWND owner) : owner_(owner) {}
  bool start_explorer(std::string_view address) override;
  bool open_document(std::string_view path) override;

 private:
  HWND owner_;
};

}  // namespace vl::win32
