#pragma once

// Setting and removing environment variables in tests, on both platforms.

#include <cstdlib>
#include <string>

namespace vl::testing {

inline void unset_env(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");  // the CRT has no other way; tests that need "unset" run natively
#else
  unsetenv(name);
#endif
}

inline void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

// A null value removes the variable.
inline void set_env(const char* name, const char* value) {
  if (value) {
    set_env(name, std::string(value));
  } else {
    unset_env(name);
  }
}

}  // namespace vl::testing
