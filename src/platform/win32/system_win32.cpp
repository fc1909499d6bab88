// Process and file services of the Windows program.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/format.hpp"
#include "platform/win32/http_winhttp.hpp"
#include "platform/win32/system_win32.hpp"

namespace vl::win32 {

namespace {

std::string os_error(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (n > 0 && buffer != nullptr) {
    int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    message.resize(static_cast<size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), message.data(), size, nullptr, nullptr);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
      message.pop_back();
    }
  }
  if (buffer != nullptr) LocalFree(buffer);
  if (message.empty()) message = "Unknown error";
  return message + " (os error " + format_uint(code) + ")";
}

// FileRenameInfoEx and its flags (Windows 10 1607 and later), which the
// headers offer only to programs that require that version.
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;
constexpr int kFileRenameInfoEx = 22;

// Renames through an open handle of `from`: replaces a target that
// MoveFileExW could not (one that another program holds open for deleting).
bool rename_by_handle(const std::wstring& from, const std::wstring& to) {
  HANDLE file =
      CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  size_t name_bytes = to.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  // In the Ex class a DWORD of flags takes the place of ReplaceIfExists.
  const DWORD flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  std::memcpy(buffer.data(), &flags, sizeof(flags));
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name_bytes);
  std::copy(to.begin(), to.end(), info->FileName);
  BOOL ok = SetFileInformationByHandle(file, static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileRenameInfoEx), info,
                                       static_cast<DWORD>(buffer.size()));
  DWORD error = GetLastError();
  CloseHandle(file);
  SetLastError(error);
  return ok != FALSE;
}

// Whether an access denied of `path` is another program's hold: asked for
// delete access, the system names that cause, the sharing violation.
bool held_open_elsewhere(const std::wstring& path) {
  HANDLE probe = CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

unsigned long system_current_process_id() { return GetCurrentProcessId(); }

std::optional<std::filesystem::path> system_executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    if (buffer.size() > 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

Status system_replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::wstring source = std::filesystem::absolute(from, ec).wstring();
  if (ec) source = from.wstring();
  std::wstring target = std::filesystem::absolute(to, ec).wstring();
  if (ec) target = to.wstring();
  // Write-through: the move is on the disk when the call returns.
  if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return ok_status();
  }
  DWORD error = GetLastError();
  if (error == ERROR_ACCESS_DENIED) {
    if (rename_by_handle(source, target)) return ok_status();
    // A target that another program holds open without letting it be
    // deleted is refused as access denied.
    if (held_open_elsewhere(target)) error = ERROR_SHARING_VIOLATION;
    // Otherwise the first failure is the one to report: it names why the plain move failed.
  }
  return make_error(os_error(error));
}

Status system_move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                                     bool* taken) {
  // Without MOVEFILE_REPLACE_EXISTING an existing target is refused.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return ok_status();
  const DWORD error = GetLastError();
  *taken = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ||
           (error == ERROR_ACCESS_DENIED && GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES);
  return make_error(os_error(error));
}

bool is_folder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Creates `folder`, which does not exist, after its missing parents.
Status create_missing_folder(const std::filesystem::path& folder) {
  std::filesystem::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder && GetFileAttributesW(parent.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (Status made = create_missing_folder(parent); !made) return made;
  }
  if (CreateDirectoryW(folder.c_str(), nullptr)) return ok_status();
  DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS && is_folder(folder.wstring())) return ok_status();  // made meanwhile
  return make_error(os_error(error));
}

class FileHandle {
 public:
  explicit FileHandle(HANDLE h) : h_(h) {}
  ~FileHandle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  // Closes now, so that a failure to close is seen.
  bool close() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return CloseHandle(h) != FALSE;
  }

 private:
  HANDLE h_;
};

Status system_create_folders(const std::filesystem::path& folder) {
  DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ok_status();
    return make_error(os_error(ERROR_ALREADY_EXISTS));  // a file holds the name
  }
  return create_missing_folder(folder);
}

Result<std::string> system_read_file_bytes(const std::filesystem::path& path, bool* missing) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    DWORD error = GetLastError();
    if (missing != nullptr) *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    // A hold is no damage, and the caller must be able to tell it from a denial.
    if (error == ERROR_ACCESS_DENIED && held_open_elsewhere(path.wstring())) error = ERROR_SHARING_VIOLATION;
    return make_error(os_error(error));
  }
  std::string out;
  std::vector<char> buffer(65536);
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
      return make_error(os_error(GetLastError()));
    }
    if (read == 0) break;
    out.append(buffer.data(), read);
  }
  return out;
}

Status system_write_file_bytes(const std::filesystem::path& path, std::string_view bytes) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return make_error(os_error(GetLastError()));
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 24));
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr))
      return make_error(os_error(GetLastError()));
    bytes.remove_prefix(written);
  }
  // On the disk before the caller moves it over a target.
  if (!FlushFileBuffers(file.get())) return make_error(os_error(GetLastError()));
  if (!file.close()) return make_error(os_error(GetLastError()));
  return ok_status();
}

std::optional<std::string> system_environment_text(const char* name) {
  std::wstring wide_name(name, name + std::strlen(name));
  const wchar_t* value = _wgetenv(wide_name.c_str());
  if (value == nullptr) return std::nullopt;
  if (*value == L'\0') return std::string();
  // An unpaired surrogate fails the conversion instead of being replaced.
  int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();  // the terminating NUL
  return out;
}

std::optional<std::filesystem::path> system_environment_path(const char* name) {
  std::wstring wide_name(name, name + std::strlen(name));
  const wchar_t* value = _wgetenv(wide_name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::filesystem::path(std::wstring(value));
}

WriteFault system_write_fault(long code) {
  switch (code) {
    case 39:    // ERROR_HANDLE_DISK_FULL
    case 112:   // ERROR_DISK_FULL
    case 1295:  // ERROR_DISK_QUOTA_EXCEEDED
      return WriteFault::DiskFull;
    case 5:  // ERROR_ACCESS_DENIED
      return WriteFault::Denied;
    case 19:  // ERROR_WRITE_PROTECT
      return WriteFault::ReadOnly;
    case 80:   // ERROR_FILE_EXISTS
    case 183:  // ERROR_ALREADY_EXISTS
    case 267:  // ERROR_DIRECTORY
      return WriteFault::FileInTheWay;
    case 2:   // ERROR_FILE_NOT_FOUND
    case 3:   // ERROR_PATH_NOT_FOUND
    case 15:  // ERROR_INVALID_DRIVE
      return WriteFault::NotFound;
    case 32:  // ERROR_SHARING_VIOLATION
    case 33:  // ERROR_LOCK_VIOLATION
      return WriteFault::InUse;
    case 23:    // ERROR_CRC
    case 1117:  // ERROR_IO_DEVICE
      return WriteFault::DiskError;
    default:
      return WriteFault::Other;
  }
}

std::optional<std::string> utf8_name(const wchar_t* name) {
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();  // the terminating NUL
  return out;
}

// The listing carries each size and time, so no file is opened. A link's
// own entry says nothing of its target, which std::filesystem measures.
std::optional<FolderListing> system_list_files(const std::filesystem::path& folder, std::string_view prefix) {
  WIN32_FIND_DATAW data;
  const std::wstring pattern = (folder / L"*").wstring();
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return std::nullopt;
  FolderListing listing;
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    std::optional<std::string> name = utf8_name(data.cFileName);
    if (!name || !name->starts_with(prefix)) continue;
    ListedFile file;
    file.name = std::move(*name);
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      std::error_code ec;
      const std::filesystem::path path = folder / data.cFileName;
      file.size = std::filesystem::file_size(path, ec);
      if (!ec) file.written = std::filesystem::last_write_time(path, ec);
      file.known = !ec;
    } else {
      using namespace std::chrono;
      // 100-nanosecond ticks since 1601.
      const std::uint64_t ticks =
          (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
      constexpr std::uint64_t kTicksTo1970 = 116444736000000000ULL;
      const sys_time<nanoseconds> written{
          nanoseconds((static_cast<std::int64_t>(ticks) - static_cast<std::int64_t>(kTicksTo1970)) * 100)};
      file.size = (std::uintmax_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
      file.written = file_clock::from_sys(written);
      file.known = true;
    }
    listing.files.push_back(std::move(file));
  } while (FindNextFileW(find, &data));
  listing.complete = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(find);
  return listing;
}

// The folder itself, whatever names it (a short name, a link, another
// drive letter, "\\?\"): its volume and file ID, read through a handle.
// Nothing when it cannot be opened or its file system gives no ID. (Wine
// gives a folder the volume of the drive letter that reaches it deepest:
// one for every spelling, while no drive letter is added or removed.)
std::optional<std::wstring> folder_identity(const std::filesystem::path& folder) {
  FileHandle handle(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return std::nullopt;
  std::uint64_t volume = 0;
  unsigned char id[16] = {};
  FILE_ID_INFO info;
  if (GetFileInformationByHandleEx(handle.get(), FileIdInfo, &info, sizeof(info))) {
    volume = info.VolumeSerialNumber;
    std::memcpy(id, info.FileId.Identifier, sizeof(id));
  } else {
    // Before Windows 8 a 64-bit index only.
    BY_HANDLE_FILE_INFORMATION by_handle;
    if (!GetFileInformationByHandle(handle.get(), &by_handle)) return std::nullopt;
    volume = by_handle.dwVolumeSerialNumber;
    const std::uint64_t index = (std::uint64_t{by_handle.nFileIndexHigh} << 32) | by_handle.nFileIndexLow;
    std::memcpy(id, &index, sizeof(index));
  }
  if (std::all_of(std::begin(id), std::end(id), [](unsigned char b) { return b == 0; })) return std::nullopt;
  std::wstring identity = L"?";
  for (int shift = 60; shift >= 0; shift -= 4) identity += L"0123456789ABCDEF"[(volume >> shift) & 0xF];
  identity += L'.';
  for (unsigned char b : id) {
    identity += L"0123456789ABCDEF"[b >> 4];
    identity += L"0123456789ABCDEF"[b & 0xF];
  }
  return identity;
}

// What a lock is keyed on: its folder's identity and its own name; when the
// folder has none, the full path with its case folded, as Windows compares
// paths.
std::wstring lock_key(const std::filesystem::path& lock) {
  std::wstring key;
  if (std::optional<std::wstring> folder =
          folder_identity(lock.has_parent_path() ? lock.parent_path() : L".")) {
    key = *folder + L"\\" + lock.filename().wstring();
  } else {
    key = lock.wstring();
    std::wstring full(GetFullPathNameW(key.c_str(), 0, nullptr, nullptr), L'\0');
    const DWORD n = GetFullPathNameW(key.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n > 0 && n < full.size()) key = full.substr(0, n);
  }
  if (!key.empty()) CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
  return key;
}

// A lock's names: its key hashed, so that any length fits a kernel
// object's name.
std::wstring lock_name(std::wstring_view kind, std::wstring_view key) {
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (wchar_t c : key) {
    hash ^= static_cast<std::uint16_t>(c);
    hash *= 1099511628211ULL;
  }
  wchar_t hex[17];
  for (int i = 15; i >= 0; --i) {
    hex[i] = L"0123456789ABCDEF"[hash & 0xF];
    hash >>= 4;
  }
  hex[16] = L'\0';
  return L"Local\\Vanterlook." + std::wstring(kind) + L"." + hex;
}

// A mutex is owned by a thread and may be taken again by it: the locks this
// process holds are kept here too, so that a second hold by the same thread
// is refused as another process's would be.
std::mutex& held_here_guard() {
  static auto& guard = *new std::mutex;
  return guard;
}
std::set<std::wstring>& held_here() {
  static auto& names = *new std::set<std::wstring>;
  return names;
}

class MutexLock : public HeldLock {
 public:
  MutexLock(std::wstring name, HANDLE mutex, HANDLE holder)
      : name_(std::move(name)), mutex_(mutex), holder_(holder) {}
  ~MutexLock() override {
    {
      std::lock_guard lock(held_here_guard());
      held_here().erase(name_);
    }
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
    if (holder_ != nullptr) CloseHandle(holder_);
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  std::wstring name_;
  HANDLE mutex_;
  HANDLE holder_;
};

// The holder's process id, for a copy that finds the lock taken to find
// its window.
HANDLE publish_holder(std::wstring_view key) {
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD),
                                      lock_name(L"holder", key).c_str());
  if (mapping == nullptr) return nullptr;
  if (void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(DWORD))) {
    const DWORD id = GetCurrentProcessId();
    std::memcpy(view, &id, sizeof(id));
    UnmapViewOfFile(view);
  }
  return mapping;
}

LockAttempt system_take_lock(const std::filesystem::path& lock, std::chrono::milliseconds wait) {
  LockAttempt attempt;
  // A missing folder is made first, so that it has its identity; nothing
  // is written in it. When it cannot be made, the path stands for it.
  if (lock.has_parent_path()) (void)system_create_folders(lock.parent_path());
  const std::wstring key = lock_key(lock);
  const std::wstring name = lock_name(L"lock", key);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) {
    attempt.error = os_error(GetLastError());
    return attempt;
  }
  // Waiters of other threads and processes are served in turn by the system.
  const DWORD waited = WaitForSingleObject(mutex, static_cast<DWORD>(wait.count()));
  // An abandoned mutex was let go by a process that ended holding it.
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    std::lock_guard guard(held_here_guard());
    if (held_here().insert(name).second) {
      attempt.held = std::make_unique<MutexLock>(name, mutex, publish_holder(key));
      return attempt;
    }
    // This thread holds it already: waiting for itself would never end.
    ReleaseMutex(mutex);
  } else if (waited == WAIT_FAILED) {
    attempt.error = os_error(GetLastError());
    CloseHandle(mutex);
    return attempt;
  }
  CloseHandle(mutex);
  attempt.held_elsewhere = true;
  attempt.error = os_error(ERROR_SHARING_VIOLATION);
  return attempt;
}

struct WindowSearch {
  DWORD process = 0;
  HWND found = nullptr;
};

BOOL CALLBACK find_main_window(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != search->process || !IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr)
    return TRUE;
  search->found = window;
  return FALSE;
}

bool system_show_lock_holder(const std::filesystem::path& lock) {
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, lock_name(L"holder", lock_key(lock)).c_str());
  if (mapping == nullptr) return false;
  WindowSearch search;
  if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(DWORD))) {
    std::memcpy(&search.process, view, sizeof(search.process));
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
  if (search.process == 0) return false;
  // The other copy may be starting still: its window comes within moments.
  for (int tries = 0; tries < 60 && search.found == nullptr; ++tries) {
    if (tries > 0) Sleep(50);
    EnumWindows(find_main_window, reinterpret_cast<LPARAM>(&search));
  }
  if (search.found == nullptr) return false;
  if (IsIconic(search.found)) ShowWindow(search.found, SW_RESTORE);
  SetForegroundWindow(search.found);
  return true;
}

}  // namespace

const SystemServices& win32_system() {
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
      .path_style = PathStyle::Windows,
      .list_files = system_list_files,
      .take_lock = system_take_lock,
      .show_lock_holder = system_show_lock_holder,
      .http_transport = make_winhttp_transport,
  };
  return services;
}

}  // namespace vl::win32
