#pragma once

// The Windows Runtime interfaces of Windows.Devices.Geolocation that the PC
// location uses, declared from their documentation: mingw-w64 has no header
// for them. An interface is declared up to the last member called; the
// members after it keep their slots in the real objects and are never
// reached through these declarations.

#include <windows.h>

#include <activation.h>
#include <asyncinfo.h>
#include <inspectable.h>

namespace vl::win32::geolocation {

inline constexpr wchar_t kGeolocatorClass[] = L"Windows.Devices.Geolocation.Geolocator";

// {9A8E7571-2DF5-4591-9F87-EB5FD894E9B7}
inline constexpr GUID kIGeolocatorStatics = {
    0x9a8e7571, 0x2df5, 0x4591, {0x9f, 0x87, 0xeb, 0x5f, 0xd8, 0x94, 0xe9, 0xb7}};
// {A9C3BF62-4524-4989-8AA9-DE019D2E551F}
inline constexpr GUID kIGeolocator = {
    0xa9c3bf62, 0x4524, 0x4989, {0x8a, 0xa9, 0xde, 0x01, 0x9d, 0x2e, 0x55, 0x1f}};
inline constexpr GUID kIUnknown = {
    0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID kIInspectable = {
    0xaf86e2e0, 0xb12d, 0x4c6a, {0x9c, 0x5a, 0xd7, 0xaa, 0x65, 0x10, 0x1e, 0x90}};
inline constexpr GUID kIActivationFactory = {
    0x00000035, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID kIAsyncInfo = {
    0x00000036, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID kIAgileObject = {
    0x94ea2b94, 0xe9cc, 0x49e0, {0xc0, 0xff, 0xee, 0x64, 0xca, 0x8f, 0x5b, 0x90}};

// GeolocationAccessStatus
inline constexpr INT32 kAccessAllowed = 1;
inline constexpr INT32 kAccessDenied = 2;

// Windows.Foundation.IAsyncOperation<T>; its status and error code come
// from IAsyncInfo, which every operation also implements.
template <typename T>
struct IAsyncOperation : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE put_Completed(IUnknown* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Completed(IUnknown** handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResults(T* results) = 0;
};

struct IGeocoordinate : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Latitude(DOUBLE* degrees) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Longitude(DOUBLE* degrees) = 0;
};

struct IGeoposition : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Coordinate(IGeocoordinate** coordinate) = 0;
};

struct IGeolocator : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_DesiredAccuracy(INT32* accuracy) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DesiredAccuracy(INT32 accuracy) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MovementThreshold(DOUBLE* metres) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_MovementThreshold(DOUBLE metres) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ReportInterval(UINT32* milliseconds) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ReportInterval(UINT32 milliseconds) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LocationStatus(INT32* status) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetGeopositionAsync(IAsyncOperation<IGeoposition*>** operation) = 0;
};

struct IGeolocatorStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE RequestAccessAsync(IAsyncOperation<INT32>** operation) = 0;
};

}  // namespace vl::win32::geolocation
