/*
 * Asks Windows for location access and then for one position, calling the Windows Runtime through
 * functions found in combase.dll at run time. request_access starts the access request and wraps
 * the pending operation in an object; its user calls enter_thread, wait_for_access and
 * take_position on the thread that may block. Both waits poll the operation through wait_for. Each
 * failure travels as an HRESULT until error_text turns it into the message of the returned error.
 */
#include "platform/win32/pc_location.hpp"

#include <cwchar>
#include <string>
#include <utility>

#include "platform/win32/utf16.hpp"
#include "platform/win32/winrt_geolocation.hpp"

namespace vl::win32 {
namespace {

namespace geo = geolocation;

// combase.dll, looked up at run time: the program also starts where the
// Windows Runtime is missing, and then only the location request fails.
struct Runtime {
  using RoInitializeFn = HRESULT(WINAPI*)(int);
  using RoUninitializeFn = void(WINAPI*)();
  using RoGetActivationFactoryFn = HRESULT(WINAPI*)(HSTRING, REFIID, void**);
  using WindowsCreateStringFn = HRESULT(WINAPI*)(LPCWSTR, UINT32, HSTRING*);
  using WindowsDeleteStringFn = HRESULT(WINAPI*)(HSTRING);

  RoInitializeFn ro_initialize = nullptr;
  RoUninitializeFn ro_uninitialize = nullptr;
  RoGetActivationFactoryFn get_activation_factory = nullptr;
  WindowsCreateStringFn create_string = nullptr;
  WindowsDeleteStringFn delete_string = nullptr;
  HRESULT missing = S_OK;  // why a function is absent
};

template <typename Fn>
Fn look_up(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// The lookup runs once, on first use, and the language makes that initialisation thread-safe. The
// module is never freed, so the function pointers stay valid until the program ends.
const Runtime& runtime() {
  static const Runtime loaded = [] {
    Runtime r;
    // Searches the system folder only, so a combase.dll beside the executable is not picked up.
    HMODULE combase = LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    r.ro_initialize = look_up<Runtime::RoInitializeFn>(combase, "RoInitialize");
    r.ro_uninitialize = look_up<Runtime::RoUninitializeFn>(combase, "RoUninitialize");
    r.get_activation_factory = look_up<Runtime::RoGetActivationFactoryFn>(combase, "RoGetActivationFactory");
    r.create_string = look_up<Runtime::WindowsCreateStringFn>(combase, "WindowsCreateString");
    r.delete_string = look_up<Runtime::WindowsDeleteStringFn>(combase, "WindowsDeleteString");
    if (!r.ro_initialize || !r.ro_uninitialize || !r.get_activation_factory || !r.create_string ||
        !r.delete_string) {
      // One absent function marks the whole set as missing. The code tells the causes apart:
      // 0x8007007F when the DLL loaded without the function, 0x8007007E when the DLL itself did
      // not load.
      r.missing = HRESULT_FROM_WIN32(combase ? ERROR_PROC_NOT_FOUND : ERROR_MOD_NOT_FOUND);
    }
    return r;
  }();
  return loaded;
}

std::string error_text(HRESULT code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence the
  // cast of a pointer to a pointer; LocalFree must release it.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message = n > 0 && buffer ? to_utf8(std::wstring_view(buffer, n)) : std::string();
  if (buffer) LocalFree(buffer);
  return ui::system_error_text(message, static_cast<std::uint32_t>(code));
}

// Holds one reference and gives it back.
template <typename T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p) : p_(p) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~Ref() { reset(); }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  // For out parameters: the held reference is released first, because the callee overwrites the
  // pointer and it would otherwise leak.
  T** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }

 private:
  T* p_ = nullptr;
};

HRESULT geolocator_factory(REFIID iid, void** out) {
  const Runtime& rt = runtime();
  if (FAILED(rt.missing)) return rt.missing;
  HSTRING name = nullptr;
  HRESULT hr =
      rt.create_string(geo::kGeolocatorClass, static_cast<UINT32>(std::wcslen(geo::kGeolocatorClass)), &name);
  if (FAILED(hr)) return hr;
  hr = rt.get_activation_factory(name, iid, out);
  // The string is needed only during the call above, so it is deleted whether or not the factory
  // was found.
  rt.delete_string(name);
  return hr;
}

// Waits for an operation without a time limit, blocking only this thread.
template <typename T>
HRESULT wait_for(geo::IAsyncOperation<T>* operation, T* result) {
  // Status and error code belong to IAsyncInfo, a second interface of the same operation object;
  // only the results come from the operation itself.
  Ref<IAsyncInfo> info;
  HRESULT hr = operation->QueryInterface(geo::kIAsyncInfo, info.put_void());
  if (FAILED(hr)) return hr;
  for (;;) {
    AsyncStatus status = AsyncStatus::Started;
    if (FAILED(hr = info->get_Status(&status))) return hr;
    if (status == AsyncStatus::Completed) return operation->GetResults(result);
    if (status == AsyncStatus::Error) {
      // Two failures are kept apart: hr says whether the code could be read, code says why the
      // operation failed.
      HRESULT code = E_FAIL;
      if (FAILED(hr = info->get_ErrorCode(&code))) return hr;
      return code;
    }
    if (status == AsyncStatus::Canceled) return HRESULT_FROM_WIN32(ERROR_CANCELLED);
    // Polls about twenty times a second instead of registering a completion handler.
    Sleep(50);
  }
}

class Win32PendingPcLocation final : public ui::PendingPcLocation {
 public:
  explicit Win32PendingPcLocation(geo::IAsyncOperation<INT32>* access) : access_(access) {}
  ~Win32PendingPcLocation() override {
    // The operation must be released before the runtime is uninitialised, and a member's own
    // destructor would run only after this body. RoUninitialize acts on the calling thread, so
    // destruction belongs on the thread that called enter_thread.
    access_.reset();
    if (initialised_) runtime().ro_uninitialize();
  }

  void enter_thread() override {
    constexpr int kMultithreaded = 1;
    // The pointer needs no null check: request_access creates this object only after
    // geolocator_factory found every function. A thread already initialised the same way returns
    // S_FALSE, which counts as success and must be balanced too; a failed call must not be.
    initialised_ = SUCCEEDED(runtime().ro_initialize(kMultithreaded));
  }

  Result<bool> wait_for_access() override {
    INT32 status = 0;
    if (HRESULT hr = wait_for(access_.get(), &status); FAILED(hr)) return make_error(error_text(hr));
    return status == geo::kAccessAllowed;
  }

  Result<Point> take_position() override {
    // Each step runs only if hr is still a success, so the first failure skips the rest and is the
    // one reported. The references are locals, released on return and so before the destructor
    // leaves the runtime.
    Ref<IActivationFactory> factory;
    HRESULT hr = geolocator_factory(geo::kIActivationFactory, factory.put_void());
    Ref<IInspectable> instance;
    if (SUCCEEDED(hr)) hr = factory->ActivateInstance(instance.put());
    Ref<geo::IGeolocator> locator;
    if (SUCCEEDED(hr)) hr = instance->QueryInterface(geo::kIGeolocator, locator.put_void());
    Ref<geo::IAsyncOperation<geo::IGeoposition*>> operation;
    if (SUCCEEDED(hr)) hr = locator->GetGeopositionAsync(operation.put());
    Ref<geo::IGeoposition> position;
    if (SUCCEEDED(hr)) hr = wait_for(operation.get(), position.put());
    Ref<geo::IGeocoordinate> coordinate;
    if (SUCCEEDED(hr)) hr = position->get_Coordinate(coordinate.put());
    Point point;
    if (SUCCEEDED(hr)) hr = coordinate->get_Latitude(&point.lat);
    if (SUCCEEDED(hr)) hr = coordinate->get_Longitude(&point.lon);
    if (FAILED(hr)) return make_error(error_text(hr));
    return point;
  }

 private:
  Ref<geo::IAsyncOperation<INT32>> access_;
  bool initialised_ = false;
};

}  // namespace

Result<std::unique_ptr<ui::PendingPcLocation>> Win32PcLocationService::request_access() {
  Ref<geo::IGeolocatorStatics> statics;
  HRESULT hr = geolocator_factory(geo::kIGeolocatorStatics, statics.put_void());
  geo::IAsyncOperation<INT32>* access = nullptr;
  if (SUCCEEDED(hr)) hr = statics->RequestAccessAsync(&access);
  if (FAILED(hr)) return make_error(error_text(hr));
  // The new object takes over the reference that RequestAccessAsync returned, so it is not
  // released here.
  return std::unique_ptr<ui::PendingPcLocation>(std::make_unique<Win32PendingPcLocation>(access));
}

}  // namespace vl::win32
