/*
 * On POSIX builds, systemSerialDevice gives an empty name for a COM port number, as the checks
 * with 1 and 8 show.
 */
#include <gtest/gtest.h>

#include "platform/serial_port.h"

namespace kad::platform {

TEST(SerialDeviceName, LinuxNamesNoComPortItself) {
  EXPECT_EQ(systemSerialDevice(1), "");
  EXPECT_EQ(systemSerialDevice(8), "");
}

}  // namespace kad::platform
