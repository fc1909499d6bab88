// The main of every test binary: the platform's system services, then the tests.

#include <gtest/gtest.h>

#ifdef _WIN32
#include "platform/win32/system_win32.hpp"
#else
#include "platform/native/system_posix.hpp"
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  vl::install_system_services(vl::win32::win32_system());
#else
  vl::install_system_services(vl::native::posix_system());
#endif
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
