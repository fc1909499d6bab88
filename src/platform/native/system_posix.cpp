// Process and file services of the native build.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "common/format.hpp"
#include "data/system.hpp"
#include "data/utf8.hpp"

namespace vl {

unsigned long current_process_id() { return static_cast<unsigned long>(getpid()); }

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return ok_status();
  int code = errno;
  return make_error(std::generic_category().message(code) + " (os error " + format_int(code) + ")");
}

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace vl
