#include <gtest/gtest.h>

#include "platform/serial_port.h"

namespace kad::platform {

// The device namespace form: without it Windows opens COM10 and above as files.
TEST(SerialDeviceName, ComNIsTheWindowsPortItself) {
  EXPECT_EQ(systemSerialDevice(1), L"\\\\.\\COM1");
  EXPECT_EQ(systemSerialDevice(12), L"\\\\.\\COM12");
}

}  // namespace kad::platform
