/*
 * Routes the core's operating-system calls through one table of function pointers, whose address
 * is held in an atomic shared by all threads. The table has to be installed before the first call,
 * since the accessor aborts without one. Most wrappers only forward and need their pointer to be
 * set. Listing, locking and showing a lock's holder accept a null pointer and fall back to a
 * portable or empty behaviour.
 */
#include "data/system.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace vl {
namespace {

std::atomic<const SystemServices*> installed{nullptr};

}  // namespace

// Only the address is stored, so the table must outlive every later call; a temporary would leave
// a dangling pointer. A second call replaces the first table.
void install_system_services(const SystemServices& services) { installed.store(&services); }

const SystemServices& system_services() {
  const SystemServices* services = installed.load();
  if (services == nullptr) {
    // A program that forgot its platform would otherwise fail far from the cause.
    std::fputs("Vanterlook: no system services are installed.\n", stderr);
    std::abort();
  }
  return *services;
}

unsigned long current_process_id() { return system_services().current_process_id(); }

std::optional<std::filesystem::path> executable_path() { return system_services().executable_path(); }

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  return system_services().replace_file(from, to);
}

Status move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                              bool* taken) {
  // The platform is given a real flag even when the caller passed none. The caller's flag is
  // written on success as well, as false, so an old value in it cannot be misread.
  bool was_taken = false;
  Status moved = system_services().move_without_replacing(from, to, &was_taken);
  if (taken != nullptr) *taken = !moved && was_taken;
  return moved;
}

Status create_folders(const std::filesystem::path& folder) {
  return system_services().create_folders(folder);
}

Result<std::string> read_file_bytes(const std::filesystem::path& path, bool* missing) {
  return system_services().read_file_bytes(path, missing);
}

Status write_file_bytes(const std::filesystem::path& path, std::string_view bytes) {
  return system_services().write_file_bytes(path, bytes);
}

std::optional<FolderListing> list_files(const std::filesystem::path& folder, std::string_view prefix) {
  if (const auto platform = system_services().list_files) return platform(folder, prefix);
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // A folder that cannot be opened gives nothing, which differs from an empty listing of an empty
  // folder.
  if (ec) return std::nullopt;
  FolderListing listing;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    ListedFile file;
    // Converting a name to UTF-8 can throw; that entry is skipped and the listing goes on.
    try {
      const auto u8 = it->path().filename().u8string();
      file.name.assign(u8.begin(), u8.end());
    } catch (...) {
      continue;
    }
    if (!file.name.starts_with(prefix)) continue;
    // A separate code from the loop's, so a failed look-up on one file neither ends the listing
    // nor marks it incomplete.
    std::error_code entry_ec;
    // is_directory follows links, so a link to a folder is left out as well.
    if (it->is_directory(entry_ec)) continue;
    file.size = it->file_size(entry_ec);
    if (!entry_ec) file.written = it->last_write_time(entry_ec);
    // Both look-ups must succeed. After a failed one the size may hold the library's error value,
    // so readers must check `known` first.
    file.known = !entry_ec;
    listing.files.push_back(std::move(file));
  }
  // An error while advancing leaves `ec` set: the files found so far are still returned, with
  // `complete` false.
  listing.complete = !ec;
  return listing;
}

LockAttempt take_lock(const std::filesystem::path& lock, std::chrono::milliseconds wait) {
  if (const auto platform = system_services().take_lock) return platform(lock, wait);
  LockAttempt attempt;
  // Callers test `held` for success, so an empty lock object stands for a lock granted at once;
  // `wait` plays no part.
  attempt.held = std::make_unique<HeldLock>();
  return attempt;
}

bool show_lock_holder(const std::filesystem::path& lock) {
  const auto platform = system_services().show_lock_holder;
  return platform != nullptr && platform(lock);
}

std::optional<std::string> environment_text(const char* name) {
  return system_services().environment_text(name);
}

std::optional<std::filesystem::path> environment_path(const char* name) {
  return system_services().environment_path(name);
}

WriteFault write_fault(long code) { return system_services().write_fault(code); }

PathStyle path_style() { return system_services().path_style; }

}  // namespace vl
