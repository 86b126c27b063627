#include <gtest/gtest.h>

#include "platform/serial_port.h"

namespace kad::platform {

TEST(SerialDeviceName, ComNIsTheNthUartOfLinux) {
  EXPECT_EQ(systemSerialDevice(1), "/dev/ttyS0");
  EXPECT_EQ(systemSerialDevice(8), "/dev/ttyS7");
}

}  // namespace kad::platform
