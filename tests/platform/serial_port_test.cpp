// The serial port over a real pseudo-terminal pair: line settings, single bytes both ways,
// and waits that a close from another thread or a hung-up line releases at once.
#include "platform/serial_port.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "support/pty_pair.h"

namespace kad::platform {
namespace {

using test::PtyPair;

struct LineCase {
  int baud;
  bool rts;
  speed_t expectedSpeed;
};

TEST(SerialPortTest, ConfiguresARawEightNOneLineAtTheAskedSpeed) {
  for (const LineCase& c : {LineCase{115200, false, B115200}, LineCase{57600, true, B57600}}) {
    SCOPED_TRACE(c.baud);
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.open(pty.devicePath()));
    ASSERT_TRUE(port.configureLine(c.baud, c.rts));  // the pty refuses the modem lines: no error
    ASSERT_TRUE(port.setReadReturnsAtOnce());
    const termios line = pty.programLineSettings();
    EXPECT_EQ(cfgetospeed(&line), c.expectedSpeed);
    EXPECT_EQ(cfgetispeed(&line), c.expectedSpeed);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(line.c_cc[VMIN], 0);
    EXPECT_EQ(line.c_cc[VTIME], 0);
    EXPECT_EQ(port.rtsAsked(), c.rts);
    EXPECT_TRUE(port.dtrAsked());
  }
}

TEST(SerialPortTest, MovesSingleBytesUnchangedBothWays) {
  PtyPair pty;
  SerialPort port;
  ASSERT_TRUE(port.open(pty.devicePath()));
  ASSERT_TRUE(port.configureLine(115200, false));
  ASSERT_TRUE(port.setReadReturnsAtOnce());

  std::uint8_t buffer[5] = {0x99};
  EXPECT_EQ(port.readAvailable(buffer, 1), 0u) << "nothing has arrived: the read returns at once";
  EXPECT_EQ(buffer[0], 0x99);

  for (std::uint8_t byte : {0x00, 0x0A, 0x0D, 0x11, 0x13, 0xAA, 0xFF}) ASSERT_TRUE(port.writeByte(byte));
  ASSERT_TRUE(port.drain());
  EXPECT_EQ(pty.receive(7), (std::vector<std::uint8_t>{0x00, 0x0A, 0x0D, 0x11, 0x13, 0xAA, 0xFF}));

  pty.send({0x0D, 0x03, 0x11});
  ASSERT_TRUE(port.waitForByte());
  std::vector<std::uint8_t> got;
  while (got.size() < 3) {
    ASSERT_TRUE(port.waitForByte());
    const std::size_t n = port.readAvailable(buffer, sizeof buffer);
    got.insert(got.end(), buffer, buffer + n);
  }
  EXPECT_EQ(got, (std::vector<std::uint8_t>{0x0D, 0x03, 0x11}));
}

TEST(SerialPortTest, BytesSentBeforeTheLineOpenedAreDropped) {
  PtyPair pty;
  pty.send(std::vector<std::uint8_t>(20, 0xAA));  // a unit repeating its ready byte before the program came
  SerialPort port;
  ASSERT_TRUE(port.open(pty.devicePath()));
  ASSERT_TRUE(port.configureLine(115200, false));
  ASSERT_TRUE(port.setReadReturnsAtOnce());
  pty.send({0x07});
  ASSERT_TRUE(port.waitForByte());
  std::uint8_t first = 0;
  ASSERT_EQ(port.readAvailable(&first, 1), 1u);
  EXPECT_EQ(first, 0x07) << "the first byte read is the first sent after the open";
}

TEST(SerialPortTest, ACloseFromAnotherThreadReleasesAWaitAtOnce) {
  PtyPair pty;
  SerialPort port;
  ASSERT_TRUE(port.open(pty.devicePath()));
  ASSERT_TRUE(port.configureLine(115200, false));
  std::atomic<bool> waiting{false};
  std::atomic<bool> result{true};
  std::thread worker([&] {
    waiting = true;
    result = port.waitForByte();
  });
  while (!waiting) std::this_thread::yield();
  port.close();  // returns only once the wait has let go of the port
  worker.join();
  EXPECT_FALSE(result);
  EXPECT_FALSE(port.waitForByte()) << "a closed port never waits";
  EXPECT_FALSE(port.writeByte(0x06));

  // The same object opens the line again, uninterrupted.
  ASSERT_TRUE(port.open(pty.devicePath()));
  pty.send({0xAA});
  EXPECT_TRUE(port.waitForByte());
}

TEST(SerialPortTest, ALineWhoseOtherEndHungUpEndsTheWait) {
  PtyPair pty;
  SerialPort port;
  ASSERT_TRUE(port.open(pty.devicePath()));
  ASSERT_TRUE(port.configureLine(115200, false));
  pty.hangUp();
  EXPECT_FALSE(port.waitForByte());
}

TEST(SerialPortTest, MissingDevicesAndOtherFilesAreRefused) {
  SerialPort port;
  EXPECT_FALSE(port.open("/nonexistent/ttyKAD"));
  EXPECT_EQ(port.lastError(), ENOENT);
  EXPECT_EQ(port.openFailure().cause, SerialOpenCause::Absent);
  EXPECT_EQ(port.openFailure().systemText, "No such file or directory");
  EXPECT_FALSE(port.open("/dev/null")) << "not a terminal";
  EXPECT_FALSE(port.configureLine(115200, false));
  EXPECT_FALSE(port.waitForByte());
}

// The exclusive line stops other users but not the superuser, as production lines and CI
// run; the lock on the device stops everyone. Both say "busy".
TEST(SerialPortTest, ASecondOpenOfAHeldLineIsRefusedEvenForTheSuperuser) {
  PtyPair pty;
  SerialPort first, second;
  ASSERT_TRUE(first.open(pty.devicePath()));
  EXPECT_FALSE(second.open(pty.devicePath())) << "running as user " << ::geteuid();
  EXPECT_EQ(second.lastError(), EBUSY);
  EXPECT_EQ(second.openFailure().cause, SerialOpenCause::InUse);

  // Another process asks for the line while this one holds it, and again once it has let go.
  const auto openInChild = [&] {
    const pid_t child = ::fork();
    if (child == 0) {
      SerialPort port;
      ::_exit(port.open(pty.devicePath()) ? 0 : port.lastError() == EBUSY ? 1 : 2);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(openInChild(), 1) << "another process is told the line is busy";
  first.close();
  EXPECT_EQ(openInChild(), 0) << "the line is free once its holder has closed it";
  EXPECT_TRUE(second.open(pty.devicePath()));
}

}  // namespace
}  // namespace kad::platform
