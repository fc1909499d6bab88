// A stand-in for Windows.Devices.Geolocation.Geolocator, for the scenarios
// under Wine, which has no location service: registered as that runtime
// class in the test prefix, it answers from VANTERLOOK_TEST_LOCATION:
// "denied" refuses access, "LAT,LON" allows it and reports that position.
// Every operation is complete when it is handed out.

#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <type_traits>

#include "platform/win32/winrt_geolocation.hpp"

namespace {

namespace geo = vl::win32::geolocation;

bool same(REFIID a, const GUID& b) { return IsEqualGUID(a, b) != 0; }

// Gives an empty string when the variable is unset, empty or too long. For a value that does not
// fit, the call returns the size it needs, which is at least 128, and the buffer must not be read.
std::string setting() {
  wchar_t value[128];
  const DWORD n = GetEnvironmentVariableW(L"VANTERLOOK_TEST_LOCATION", value, 128);
  if (n == 0 || n >= 128) return "";
  std::string out;
  // Keeps the low byte of each unit, which is enough for the ASCII values this variable takes.
  for (DWORD i = 0; i < n; ++i) out += static_cast<char>(value[i]);
  return out;
}

// IUnknown and IInspectable for an object whose first base is `Main`; the
// others it answers for are listed by `find`.
template <typename Self, typename Main>
class Object : public Main {
 public:
  // The three general interfaces all give the same Main pointer, so the object has one COM
  // identity. For the rest, find returns a pointer it has not counted, and the single AddRef below
  // counts it for the caller.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (same(iid, geo::kIUnknown) || same(iid, geo::kIInspectable) || same(iid, geo::kIAgileObject)) {
      *out = static_cast<Main*>(this);
    } else {
      *out = static_cast<Self*>(this)->find(iid);
    }
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied to a local because refs_ no longer exists once the object is deleted.
    const ULONG left = --refs_;
    if (left == 0) delete static_cast<Self*>(this);
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) override {
    *count = 0;
    *iids = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* name) override {
    *name = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* level) override {
    *level = BaseTrust;
    return S_OK;
  }

  virtual ~Object() = default;

 private:
  // Starts at one for whoever calls new, so a new object can be handed out without an AddRef.
  std::atomic<ULONG> refs_{1};
};

// A finished operation with its result.
template <typename T>
class Operation final : public Object<Operation<T>, geo::IAsyncOperation<T>>, public IAsyncInfo {
  using Base = Object<Operation<T>, geo::IAsyncOperation<T>>;

 public:
  // A pointer result is shared: the operation takes its own reference here and gives it up in the
  // destructor. Plain values such as INT32 need neither.
  explicit Operation(T result) : result_(result) {
    if constexpr (std::is_pointer_v<T>) result_->AddRef();
  }
  ~Operation() override {
    if constexpr (std::is_pointer_v<T>) result_->Release();
  }
  // The cast must come before the conversion to void*, because the IAsyncInfo base lies at another
  // address than the first base.
  void* find(REFIID iid) { return same(iid, geo::kIAsyncInfo) ? static_cast<IAsyncInfo*>(this) : nullptr; }

  // Both bases declare the IUnknown and IInspectable methods. Overriding them here sends calls
  // through either base to the same implementation and the same count.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return Base::QueryInterface(iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return Base::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return Base::Release(); }
  HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) override { return Base::GetIids(count, iids); }
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* name) override {
    return Base::GetRuntimeClassName(name);
  }
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* level) override { return Base::GetTrustLevel(level); }

  // No completion handler is accepted, so a caller has to learn of completion from get_Status.
  HRESULT STDMETHODCALLTYPE put_Completed(IUnknown*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Completed(IUnknown** handler) override {
    *handler = nullptr;
    return S_OK;
  }
  // Each call hands out a further reference, which the caller releases; the operation keeps its
  // own, so results can be fetched more than once.
  HRESULT STDMETHODCALLTYPE GetResults(T* results) override {
    *results = result_;
    if constexpr (std::is_pointer_v<T>) result_->AddRef();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_Id(unsigned* id) override {
    *id = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Status(AsyncStatus* status) override {
    *status = AsyncStatus::Completed;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* code) override {
    *code = S_OK;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Cancel() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }

 private:
  T result_;
};

class Coordinate final : public Object<Coordinate, geo::IGeocoordinate> {
 public:
  Coordinate(double lat, double lon) : lat_(lat), lon_(lon) {}
  // Adds no interface of its own to QueryInterface; callers get the typed pointer from
  // get_Coordinate.
  void* find(REFIID) { return nullptr; }
  HRESULT STDMETHODCALLTYPE get_Latitude(DOUBLE* degrees) override {
    *degrees = lat_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Longitude(DOUBLE* degrees) override {
    *degrees = lon_;
    return S_OK;
  }

 private:
  double lat_;
  double lon_;
};

class Position final : public Object<Position, geo::IGeoposition> {
 public:
  Position(double lat, double lon) : lat_(lat), lon_(lon) {}
  void* find(REFIID) { return nullptr; }
  // Makes a new object on each call, and its first reference goes to the caller.
  HRESULT STDMETHODCALLTYPE get_Coordinate(geo::IGeocoordinate** coordinate) override {
    *coordinate = new Coordinate(lat_, lon_);
    return S_OK;
  }

 private:
  double lat_;
  double lon_;
};

class Locator final : public Object<Locator, geo::IGeolocator> {
 public:
  void* find(REFIID iid) {
    return same(iid, geo::kIGeolocator) ? static_cast<geo::IGeolocator*>(this) : nullptr;
  }
  HRESULT STDMETHODCALLTYPE get_DesiredAccuracy(INT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_DesiredAccuracy(INT32) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_MovementThreshold(DOUBLE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_MovementThreshold(DOUBLE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ReportInterval(UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ReportInterval(UINT32) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LocationStatus(INT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE
  GetGeopositionAsync(geo::IAsyncOperation<geo::IGeoposition*>** operation) override {
    // For "52.5,13.4" the first number stops at the comma and the second starts right after it.
    // With "denied" or an empty setting no number is read, so end stays at the start and access is
    // refused.
    const std::string value = setting();
    char* end = nullptr;
    const double lat = std::strtod(value.c_str(), &end);
    if (end == value.c_str() || *end != ',') return E_ACCESSDENIED;
    const double lon = std::strtod(end + 1, nullptr);
    auto* position = new Position(lat, lon);
    *operation = new Operation<geo::IGeoposition*>(position);
    // The operation took its own reference, so this drops the one from new and leaves the
    // operation as sole owner.
    position->Release();
    return S_OK;
  }
};

class Factory final : public Object<Factory, IActivationFactory>, public geo::IGeolocatorStatics {
  using Base = Object<Factory, IActivationFactory>;

 public:
  // The two interfaces sit at different addresses in the object, so each needs its own cast.
  void* find(REFIID iid) {
    if (same(iid, geo::kIActivationFactory)) return static_cast<IActivationFactory*>(this);
    if (same(iid, geo::kIGeolocatorStatics)) return static_cast<geo::IGeolocatorStatics*>(this);
    return nullptr;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return Base::QueryInterface(iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return Base::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return Base::Release(); }
  HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) override { return Base::GetIids(count, iids); }
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* name) override {
    return Base::GetRuntimeClassName(name);
  }
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* level) override { return Base::GetTrustLevel(level); }

  HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) override {
    *instance = new Locator();
    return S_OK;
  }
  // Only the exact word "denied" refuses here. An unset variable is allowed at this step and is
  // then refused by GetGeopositionAsync, which finds no number.
  HRESULT STDMETHODCALLTYPE RequestAccessAsync(geo::IAsyncOperation<INT32>** operation) override {
    *operation = new Operation<INT32>(setting() == "denied" ? geo::kAccessDenied : geo::kAccessAllowed);
    return S_OK;
  }
};

}  // namespace

extern "C" {

// The class name is ignored: any request gets a new factory, whose first reference belongs to the
// caller.
__declspec(dllexport) HRESULT WINAPI DllGetActivationFactory(HSTRING, IActivationFactory** factory) {
  *factory = new Factory();
  return S_OK;
}

// Live objects are not counted across the library, so it always asks to stay loaded.
__declspec(dllexport) HRESULT WINAPI DllCanUnloadNow() { return S_FALSE; }

}  // extern "C"
