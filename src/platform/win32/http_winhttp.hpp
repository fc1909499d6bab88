#pragma once

// The HTTP transport of the Windows program, over WinHTTP.

#include <memory>

#include "common/result.hpp"
#include "data/http.hpp"

namespace vl::win32 {

Result<std::shared_ptr<HttpTransport>> make_winhttp_transport(const HttpClientSettings& settings);

}  // namespace vl::win32
