// Process and file services of the native build.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "common/format.hpp"
#include "common/utf8.hpp"
#include "platform/native/http_curl.hpp"
#include "platform/native/system_posix.hpp"

namespace vl::native {

namespace {

// Code 2, for example, gives "No such file or directory (os error 2)". Callers pass the code in,
// so it must be saved before another call can change errno.
std::string errno_text(int code) {
  return std::generic_category().message(code) + " (os error " + format_int(code) + ")";
}

unsigned long system_current_process_id() { return static_cast<unsigned long>(getpid()); }

std::optional<std::filesystem::path> system_executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

// The folder's entry is made durable too, so a power cut after a move
// leaves the file under its new name, not the old one or none. A folder
// that cannot be opened or flushed still holds the file.
void flush_folder_of(const std::filesystem::path& to) {
  // A bare file name has no parent path, so the current folder is flushed for it.
  const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : std::filesystem::path(".");
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    (void)fsync(fd);
    close(fd);
  }
}

// rename swaps the target in one step, so a reader finds the old file or the new one, never a
// mixture. Both paths must lie on the same file system.
Status system_replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return make_error(errno_text(errno));
  flush_folder_of(to);
  return ok_status();
}

// Never overwrites a file at the target. taken must not be null; it is written only on failure,
// and is true only when the name already exists.
Status system_move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                                     bool* taken) {
  int code = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
  // A file system without the flag: a new link refuses an existing name as well.
  if (code == EINVAL || code == ENOSYS || code == ENOTSUP) {
    // For a moment the file has both names. If the old one cannot be removed, the new one is taken
    // away again and the move counts as failed, with the code of the first unlink.
    code = link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    if (code == 0 && unlink(from.c_str()) != 0) {
      code = errno;
      (void)unlink(to.c_str());
    }
  }
  if (code != 0) {
    *taken = code == EEXIST;
    return make_error(errno_text(code));
  }
  flush_folder_of(to);
  return ok_status();
}

Status system_create_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  // Folders that already exist are no error, so callers need not check first.
  std::filesystem::create_directories(folder, ec);
  if (ec) return make_error(errno_text(ec.value()));
  return ok_status();
}

// missing may be null. It is written only when the file cannot be opened, so the caller must give
// it a starting value.
Result<std::string> system_read_file_bytes(const std::filesystem::path& path, bool* missing) {
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    int code = errno != 0 ? errno : EIO;
    // A file below a file does not exist either.
    if (missing != nullptr) *missing = code == ENOENT || code == ENOTDIR;
    return make_error(errno_text(code));
  }
  std::string out;
  char buffer[65536];
  for (;;) {
    size_t n = std::fread(buffer, 1, sizeof buffer, f);
    out.append(buffer, n);
    // A short read means the end or an error, and ferror tells which. A file of exactly 65536
    // bytes takes a second read, which returns 0.
    if (n < sizeof buffer) break;
  }
  bool failed = std::ferror(f) != 0;
  // Saved before fclose, which may change errno.
  int code = errno != 0 ? errno : EIO;
  std::fclose(f);
  if (failed) return make_error(errno_text(code));
  return out;
}

// Opening empties an existing file, so a failure later on leaves it partly written. The first
// error is the one reported, and the file is closed on each path.
Status system_write_file_bytes(const std::filesystem::path& path, std::string_view bytes) {
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return make_error(errno_text(errno != 0 ? errno : EIO));
  size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
  int code = written != bytes.size() ? (errno != 0 ? errno : EIO) : 0;
  // On the disk before the caller renames it over a target.
  if (code == 0 && std::fflush(f) != 0) code = errno != 0 ? errno : EIO;
  // fsync covers only what the kernel already has, so the fflush of the stream's own buffer must
  // come before it.
  if (code == 0 && fsync(fileno(f)) != 0) code = errno != 0 ? errno : EIO;
  if (std::fclose(f) != 0 && code == 0) code = errno != 0 ? errno : EIO;
  if (code != 0) return make_error(errno_text(code));
  return ok_status();
}

// A value that is not valid UTF-8 counts as not set, while a variable set to nothing gives an
// empty string.
std::optional<std::string> system_environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// The bytes are taken as they are, without the UTF-8 check, since a POSIX path may hold other
// bytes.
std::optional<std::filesystem::path> system_environment_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::filesystem::path(std::string(value));
}

// The code is an errno value, not a Windows error number. ENOTDIR counts as a file in the way
// because a part of the path that should be a folder is a file.
WriteFault system_write_fault(long code) {
  switch (code) {
    case ENOSPC:
    case EDQUOT:
      return WriteFault::DiskFull;
    case EACCES:
    case EPERM:
      return WriteFault::Denied;
    case EROFS:
      return WriteFault::ReadOnly;
    case EEXIST:
    case ENOTDIR:
      return WriteFault::FileInTheWay;
    case ENOENT:
      return WriteFault::NotFound;
    case ETXTBSY:
    case EBUSY:
    case EWOULDBLOCK:  // a lock another program holds
      return WriteFault::InUse;
    case EIO:
      return WriteFault::DiskError;
    default:
      return WriteFault::Other;
  }
}

// One look-up per file, relative to the open folder: no path walk each time.
std::optional<FolderListing> system_list_files(const std::filesystem::path& folder, std::string_view prefix) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  const int fd = dirfd(dir);
  FolderListing listing;
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart. After
    // an error the files found so far are returned with complete set to false.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      listing.complete = errno == 0;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !name.starts_with(prefix)) continue;
    ListedFile file;
    file.name = name;
    struct stat st {};
    // Links are followed, so a link to a folder is skipped like a folder. A link whose target is
    // gone fails here and is still listed, with known left false.
    if (fstatat(fd, entry->d_name, &st, 0) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      using namespace std::chrono;
      const sys_time<nanoseconds> written{seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)};
      file.size = static_cast<std::uintmax_t>(st.st_size);
      file.written = file_clock::from_sys(written);
      file.known = true;
    } else if (entry->d_type == DT_DIR) {
      continue;
    }
    listing.files.push_back(std::move(file));
  }
  // This closes fd as well, which belongs to dir.
  closedir(dir);
  return listing;
}

// flock belongs to the open file, not the process: a second open of the
// same file, in this process or another, waits for the first to let go.
class FileLock : public HeldLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {}
  // Closing the descriptor lets go of the lock; the lock file itself stays on the disk.
  ~FileLock() override { close(fd_); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

LockAttempt system_take_lock(const std::filesystem::path& lock, std::chrono::milliseconds wait) {
  LockAttempt attempt;
  if (lock.has_parent_path()) {
    if (Status made = system_create_folders(lock.parent_path()); !made) {
      attempt.error = made.error();
      return attempt;
    }
  }
  // O_CLOEXEC keeps the descriptor out of programs started later, which would otherwise hold the
  // lock on after this process let go.
  const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    attempt.error = errno_text(errno);
    return attempt;
  }
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // The lock is tried before the clock is looked at, so a wait of 0 still makes one attempt.
    // With 5 ms, tries come about every 2 ms until one fails at or after the limit.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      attempt.held = std::make_unique<FileLock>(fd);
      return attempt;
    }
    const int code = errno;
    if (code != EWOULDBLOCK && code != EINTR) {
      close(fd);
      attempt.error = errno_text(code);
      return attempt;
    }
    // Only a lock still held when the time is up sets held_elsewhere; an interrupted call is
    // simply tried again.
    if (code == EWOULDBLOCK && std::chrono::steady_clock::now() >= until) {
      close(fd);
      attempt.held_elsewhere = true;
      attempt.error = errno_text(code);
      return attempt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

const SystemServices& posix_system() {
  // Built on the first call and kept until the program ends, so the reference can be stored. The
  // entries must follow the order of the fields in SystemServices.
  static const SystemServices services{
      .current_process_id = system_current_process_id,
      .executable_path = system_executable_path,
      .replace_file = system_replace_file,
      .move_without_replacing = system_move_without_replacing,
      .create_folders = system_create_folders,
      .read_file_bytes = system_read_file_bytes,
      .write_file_bytes = system_write_file_bytes,
      .environment_text = system_environment_text,
      .environment_path = system_environment_path,
      .write_fault = system_write_fault,
      .path_style = PathStyle::Posix,
      .list_files = system_list_files,
      .take_lock = system_take_lock,
      .http_transport = make_curl_transport,
  };
  return services;
}

}  // namespace vl::native
