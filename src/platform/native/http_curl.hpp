#pragma once

// The HTTP transport of the native build, over libcurl.

#include <memory>

#include "common/result.hpp"
#include "data/http.hpp"

namespace vl::native {

Result<std::shared_ptr<HttpTransport>> make_curl_transport(const HttpClientSettings& settings);

}  // namespace vl::native
