// The default output device through WASAPI: shared mode on the default render
// endpoint in the endpoint's own mix format, fed from the mixer by the
// output's thread whenever the endpoint signals that it wants more. Windows
// tells the endpoint when another device becomes the default, and the
// output then moves to it.

#include <windows.h>
// After windows.h.
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include <atomic>
#include <string>

#include "platform/win32/audio_wasapi.hpp"

namespace vl::win32 {
namespace {

using namespace audio;

// Documented identifiers, declared here so that no GUID library is needed.
constexpr GUID kMMDeviceEnumerator = {
    0xbcde0395, 0xe52f, 0x467c, {0x8e, 0x3d, 0xc4, 0x57, 0x92, 0x91, 0x69, 0x2e}};
constexpr GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr DWORD kEventCallback = 0x00040000;        // AUDCLNT_STREAMFLAGS_EVENTCALLBACK
constexpr REFERENCE_TIME kBufferDuration = 400000;  // 40 ms, in 100 ns units
constexpr DWORD kWaitMs = 200;
// How often the default device is compared with ours when Windows does not
// tell of changes.
constexpr ULONGLONG kDefaultCheckMs = 1000;

template <typename T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p_ != nullptr) p_->Release();
  }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  void** out() { return reinterpret_cast<void**>(&p_); }
  T** typed_out() { return &p_; }

 private:
  T* p_ = nullptr;
};

// COM for this thread, for as long as the endpoint lives.
class Apartment {
 public:
  Apartment() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
  ~Apartment() {
    if (ok_) CoUninitialize();
  }

 private:
  bool ok_;
};

class Event {
 public:
  Event() : h_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event() {
    if (h_ != nullptr) CloseHandle(h_);
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

bool same_guid(const GUID& a, const GUID& b) { return IsEqualGUID(a, b) != 0; }

// The endpoint ID of a device, empty when it has none.
std::wstring device_id(IMMDevice& device) {
  LPWSTR id = nullptr;
  if (FAILED(device.GetId(&id)) || id == nullptr) return {};
  std::wstring copy(id);
  CoTaskMemFree(id);
  return copy;
}

// Told by Windows, on a thread of its own, when the default output changes:
// once it is another device than ours, it says so and wakes our thread. It
// keeps its own handle of the wake event, so a late call finds it open.
class DefaultDeviceWatch final : public IMMNotificationClient {
 public:
  DefaultDeviceWatch(std::wstring ours, HANDLE wake) : ours_(std::move(ours)) {
    if (!DuplicateHandle(GetCurrentProcess(), wake, GetCurrentProcess(), &wake_, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      wake_ = nullptr;
    }
  }
  DefaultDeviceWatch(const DefaultDeviceWatch&) = delete;
  DefaultDeviceWatch& operator=(const DefaultDeviceWatch&) = delete;

  bool moved() const { return moved_.load(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (same_guid(iid, __uuidof(IUnknown)) || same_guid(iid, __uuidof(IMMNotificationClient))) {
      *out = static_cast<IMMNotificationClient*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) override {
    // NULL: no device is the default any more.
    if (flow == eRender && role == eConsole && (id == nullptr || ours_ != id) && !moved_.exchange(true) &&
        wake_ != nullptr) {
      SetEvent(wake_);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }

 private:
  ~DefaultDeviceWatch() {
    if (wake_ != nullptr) CloseHandle(wake_);
  }

  const std::wstring ours_;
  HANDLE wake_ = nullptr;
  std::atomic<ULONG> references_{1};
  std::atomic<bool> moved_{false};
};

Result<DeviceFormat> device_format(const WAVEFORMATEX& f) {
  GUID subtype = f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? kSubtypeFloat : kSubtypePcm;
  if (f.wFormatTag == WAVE_FORMAT_EXTENSIBLE && f.cbSize >= 22) {
    subtype = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(f).SubFormat;
  } else if (f.wFormatTag != WAVE_FORMAT_PCM && f.wFormatTag != WAVE_FORMAT_IEEE_FLOAT) {
    return make_error("The audio device's format is not supported.");
  }
  DeviceFormat d;
  d.sample_rate = f.nSamplesPerSec;
  d.channels = f.nChannels;
  if (same_guid(subtype, kSubtypeFloat) && f.wBitsPerSample == 32) {
    d.type = SampleType::Float32;
  } else if (same_guid(subtype, kSubtypePcm) && f.wBitsPerSample == 16) {
    d.type = SampleType::Int16;
  } else if (same_guid(subtype, kSubtypePcm) && f.wBitsPerSample == 24) {
    d.type = SampleType::Int24;
  } else if (same_guid(subtype, kSubtypePcm) && f.wBitsPerSample == 32) {
    d.type = SampleType::Int32;
  } else {
    return make_error("The audio device's format is not supported.");
  }
  if (d.sample_rate == 0 || d.channels == 0 || f.nBlockAlign != d.channels * bytes_per_sample(d.type)) {
    return make_error("The audio device's format is not supported.");
  }
  return d;
}

// Lives on the output's thread, from opening to closing: COM is initialised
// there for it.
class WasapiEndpoint final : public RenderEndpoint {
 public:
  ~WasapiEndpoint() override {
    if (started_) client_->Stop();
    if (watch_ != nullptr) {
      devices_->UnregisterEndpointNotificationCallback(watch_);
      watch_->Release();
    }
  }

  vl::Status open() {
    if (ready_.get() == nullptr || wake_.get() == nullptr) {
      return make_error("The audio output device could not be opened.");
    }
    if (FAILED(CoCreateInstance(kMMDeviceEnumerator, nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                devices_.out()))) {
      return make_error("Windows audio is not available.");
    }
    Com<IMMDevice> device;
    if (FAILED(devices_->GetDefaultAudioEndpoint(eRender, eConsole, device.typed_out()))) {
      return make_error("There is no default audio output device.");
    }
    id_ = device_id(*device.get());
    watch_ = new DefaultDeviceWatch(id_, wake_.get());
    if (FAILED(devices_->RegisterEndpointNotificationCallback(watch_))) {
      // Then our thread compares the default with ours now and then.
      watch_->Release();
      watch_ = nullptr;
      checked_at_ = GetTickCount64();
    }
    if (FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client_.out()))) {
      return make_error("The audio output device could not be opened.");
    }
    WAVEFORMATEX* mix = nullptr;
    if (FAILED(client_->GetMixFormat(&mix)) || mix == nullptr) {
      return make_error("The audio output device has no format.");
    }
    Result<DeviceFormat> format = device_format(*mix);
    const HRESULT init = format ? client_->Initialize(AUDCLNT_SHAREMODE_SHARED, kEventCallback,
                                                      kBufferDuration, 0, mix, nullptr)
                                : E_FAIL;
    CoTaskMemFree(mix);
    if (!format) return make_error(format.error());
    if (FAILED(init)) return make_error("The audio output device could not be started.");
    format_ = *format;
    UINT32 frames = 0;
    if (FAILED(client_->SetEventHandle(ready_.get())) || FAILED(client_->GetBufferSize(&frames)) ||
        frames == 0 || FAILED(client_->GetService(__uuidof(IAudioRenderClient), render_.out()))) {
      return make_error("The audio output device could not be started.");
    }
    buffer_frames_ = frames;
    return ok_status();
  }

  DeviceFormat format() const override { return format_; }
  std::uint32_t buffer_frames() const override { return buffer_frames_; }
  Status start() override {
    if (FAILED(client_->Start())) return Status::Lost;
    started_ = true;
    return Status::Ok;
  }
  void wait() override {
    const HANDLE handles[] = {ready_.get(), wake_.get()};
    WaitForMultipleObjects(2, handles, FALSE, kWaitMs);
  }
  void wake() override { SetEvent(wake_.get()); }
  // Any failure, above all AUDCLNT_E_DEVICE_INVALIDATED (the device was
  // unplugged, disabled or changed), ends the stream.
  Status writable(std::uint32_t& frames) override {
    UINT32 queued = 0;
    if (FAILED(client_->GetCurrentPadding(&queued))) return Status::Lost;
    frames = queued < buffer_frames_ ? buffer_frames_ - queued : 0;
    return Status::Ok;
  }
  bool moved() override {
    if (watch_ != nullptr) return watch_->moved();
    const ULONGLONG now = GetTickCount64();
    if (moved_ || now - checked_at_ < kDefaultCheckMs) return moved_;
    checked_at_ = now;
    Com<IMMDevice> device;
    moved_ = FAILED(devices_->GetDefaultAudioEndpoint(eRender, eConsole, device.typed_out())) ||
             device_id(*device.get()) != id_;
    return moved_;
  }
  Status buffer(std::uint32_t frames, unsigned char*& data) override {
    BYTE* p = nullptr;
    if (FAILED(render_->GetBuffer(frames, &p)) || p == nullptr) return Status::Lost;
    data = p;
    return Status::Ok;
  }
  Status commit(std::uint32_t frames) override {
    return FAILED(render_->ReleaseBuffer(frames, 0)) ? Status::Lost : Status::Ok;
  }

 private:
  // Declared in the order they are needed, so they go in the reverse one.
  Apartment com_;
  Event ready_, wake_;
  Com<IMMDeviceEnumerator> devices_;
  std::wstring id_;
  DefaultDeviceWatch* watch_ = nullptr;  // one reference, while registered
  ULONGLONG checked_at_ = 0;
  bool moved_ = false;
  bool started_ = false;
  Com<IAudioClient> client_;
  Com<IAudioRenderClient> render_;
  DeviceFormat format_;
  std::uint32_t buffer_frames_ = 0;
};

}  // namespace

Result<std::unique_ptr<audio::AudioOutput>> open_wasapi_output() {
  return start_streaming_output([]() -> Result<std::unique_ptr<RenderEndpoint>> {
    auto endpoint = std::make_unique<WasapiEndpoint>();
    vl::Status opened = endpoint->open();
    if (!opened) return make_error(opened.error());
    return std::unique_ptr<RenderEndpoint>(std::move(endpoint));
  });
}

}  // namespace vl::win32
