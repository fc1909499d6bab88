#pragma once

// A stand-in of the system services under which every read of one file of
// the data folder fails, as while another program holds it open without
// sharing it for reading, or while the system refuses it. Its write_fault
// takes the Windows codes of a hold, 32 and 33, for one on every platform.

#include <filesystem>
#include <string>

#include "data/system.hpp"

namespace vl::testing {

inline constexpr char kHeldRead[] =
    "The process cannot access the file because it is being used by another process. (os error 32)";
inline constexpr char kLockedRead[] =
    "The process cannot access the file because another process has locked a portion of the file. (os error "
    "33)";

class ReadFault {
 public:
  ReadFault(std::string file_name, std::string error) {
    state().real = &system_services();
    state().file_name = std::move(file_name);
    state().error = std::move(error);
    services_ = *state().real;
    services_.read_file_bytes = [](const std::filesystem::path& path, bool* missing) -> Result<std::string> {
      const auto u8 = path.filename().u8string();
      if (std::string(u8.begin(), u8.end()) != state().file_name)
        return state().real->read_file_bytes(path, missing);
      if (missing != nullptr) *missing = false;
      return make_error(state().error);
    };
    services_.write_fault = [](long code) {
      return code == 32 || code == 33 ? WriteFault::InUse : state().real->write_fault(code);
    };
    install_system_services(services_);
  }
  ~ReadFault() { install_system_services(*state().real); }
  ReadFault(const ReadFault&) = delete;
  ReadFault& operator=(const ReadFault&) = delete;

 private:
  struct State {
    const SystemServices* real = nullptr;
    std::string file_name;
    std::string error;
  };
  static State& state() {
    static State s;
    return s;
  }
  SystemServices services_;
};

}  // namespace vl::testing
