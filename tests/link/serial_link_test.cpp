// The serial link: opening the port on a real pseudo-terminal, and the monitor's and the boot
// loader's commands byte for byte against the simulated unit's engine on an in-memory line.
#include "link/serial_link.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/environment.h"
#include "support/in_memory_unit_line.h"
#include "support/kad_harness.h"
#include "support/pty_pair.h"

namespace kad {
namespace {

using test::InMemorySerial;
using test::monitorCommands;
using Commands = std::vector<std::string>;

// Points COMn at a device for the length of a test.
struct ComPortVariable {
  // Sets KAD_COMn for the given port number so the program's COMn maps to the device. The
  // destructor unsets it so that later tests see no mapping.
  ComPortVariable(int port, const std::string& device) : name("KAD_COM" + std::to_string(port)) {
    test::setEnvironment(name, device);
  }
  ~ComPortVariable() { test::unsetEnvironment(name); }
  std::string name;
};

// Returns the log lines from index from onward. A from past the end is clamped, which gives an
// empty list instead of an invalid iterator.
std::vector<std::string> linesAfter(const std::vector<std::string>& log, std::size_t from) {
  return {log.begin() + static_cast<std::ptrdiff_t>(std::min(from, log.size())), log.end()};
}

TEST(SerialPortOpening, OpensTheChosenPortWithItsThreeLinesAndTheSpeedOfTheTask) {
  struct Case {
    bool loader;
    speed_t speed;
  };
  // Monitor connections open at 115200 baud and loader ones at 57600. The speed is read back from
  // the terminal settings the program left on the line.
  for (const Case c : {Case{false, B115200}, Case{true, B57600}}) {
    SCOPED_TRACE(c.loader);
    test::PtyPair unitSide;
    ComPortVariable variable(2, unitSide.devicePath().string());
    test::KadHarness h("Engenharia");
    auto& m = h.startIdle();
    m.links().RadioCOMClick(2);
    const auto before = h.log().size();
    // A good open logs exactly three lines, in this order.
    ASSERT_TRUE(m.serial().OpenSerialPort(m.links().serialDevice(), m.links().comPortName(), c.loader));
    EXPECT_EQ(linesAfter(h.log(), before),
              (std::vector<std::string>{"COM2 opened successfully.", "COM2 configured successfully.", "COM2 initialized."}));
    const termios line = unitSide.programLineSettings();
    EXPECT_EQ(cfgetospeed(&line), c.speed);
    // A byte the unit side sent first is read as the reply to the next ExchangeByte, and the
    // program's own byte reaches the unit side.
    unitSide.send({0x5A});
    EXPECT_FALSE(m.serial().lineLost());
    m.serial().ExchangeByte(0x00);
    EXPECT_EQ(m.serial().reply(), 0x5A);
    EXPECT_EQ(unitSide.receive(1), std::vector<std::uint8_t>{0x00});
  }
}

TEST(SerialPortOpening, AMissingPortLogsTheOpenErrorAndTheConnectionEnds) {
  // The path does not exist, so the open fails and the connection started by ButIniciar ends at
  // once.
  ComPortVariable variable(3, "/nonexistent/ttyKAD3");
  test::KadHarness h;
  auto& m = h.startIdle();
  m["RadioSerial"].setChecked(true);
  m.links().RadioCOMClick(3);
  m["ButIniciar"].click();
  const auto log = h.log();
  // The close line must come after the open error, so the second search starts from that position.
  const auto at = std::find(log.begin(), log.end(), "Error! Could not open a connection on COM3.");
  ASSERT_NE(at, log.end());
  EXPECT_NE(std::find(at, log.end(), "Serial connection closed."), log.end());
  EXPECT_TRUE(m["ButIniciar"].enabled());
  EXPECT_TRUE(m.connectionFlags().closed());
}

// Another uploader on the same port (a second kad-cli, even run by the superuser) is told
// as on USB, and the connection ends before a byte is sent.
TEST(SerialPortOpening, APortHeldByAnotherUploaderIsRefusedAsTheUsbDriveIs) {
  test::PtyPair unitSide;
  ComPortVariable variable(2, unitSide.devicePath().string());
  // A second SerialPort on the same device stands for the other uploader. It stays open for the
  // whole test, and that is what makes the program's open fail.
  platform::SerialPort otherUploader;
  ASSERT_TRUE(otherUploader.open(unitSide.devicePath()));
  test::KadHarness h;
  auto& m = h.startIdle();
  m["RadioSerial"].setChecked(true);
  m.links().RadioCOMClick(2);
  h.dialogs.expectMessage("The unit is being updated by another uploader.\nNothing was changed.");
  m["ButIniciar"].click();
  const auto log = h.log();
  const auto at = std::find(log.begin(), log.end(), "Error! Could not open a connection on COM2.");
  ASSERT_NE(at, log.end());
  EXPECT_NE(std::find(at, log.end(), "Serial connection closed."), log.end());
  EXPECT_TRUE(m.connectionFlags().closed());
  // The unit side receives nothing, so not one byte went out before the refusal.
  EXPECT_TRUE(unitSide.receive(1, 0).empty());
}

// The line after the open error names the device and why it could not be opened, with what to do.
TEST(SerialPortOpening, TheOpenErrorIsFollowedByTheDeviceAndItsCause) {
  // Kept open through every case so that heldDevice stays busy.
  test::PtyPair held;
  platform::SerialPort otherProgram;
  ASSERT_TRUE(otherProgram.open(held.devicePath()));
  const std::string heldDevice = held.devicePath().string();
  struct Case {
    std::string device;
    std::string language;
    std::string expected;
  };
  for (const Case& c : {
           Case{"/nonexistent/ttyKAD3", "English",
                "/nonexistent/ttyKAD3 could not be opened: No such file or directory. There is no such device; check "
                "that the adapter is plugged in and that the right port is chosen."},
           Case{heldDevice, "English",
                heldDevice + " could not be opened: Device or resource busy. Another program is using it; close that "
                             "program (or the other uploader) and try again."},
           Case{"/nonexistent/ttyKAD3", "Portuguese",
                "/nonexistent/ttyKAD3 não pôde ser aberto: No such file or directory. O dispositivo não existe; "
                "verifique se o adaptador está conectado e se a porta certa foi escolhida."},
           Case{"/dev/null", "English", "/dev/null could not be opened: Inappropriate ioctl for device."},
           // No KAD_COM3, and no serial device of the PC took the number.
           Case{"", "English",
                "No serial device of this PC is COM3; plug the adapter in or choose a port whose button is enabled "
                "(kad-cli --list shows the ports)."},
           Case{"", "Portuguese",
                "Nenhum dispositivo serial deste PC é a COM3; conecte o adaptador ou escolha uma porta cujo botão "
                "esteja habilitado (kad-cli --list mostra as portas)."},
       }) {
    SCOPED_TRACE(c.device + " " + c.language);
    ComPortVariable variable(3, c.device);
    test::KadHarness h;
    auto& m = h.startIdle(c.language);
    m.links().RadioCOMClick(3);
    // Only the held device also brings up the other-uploader dialog.
    if (c.device == heldDevice) h.dialogs.expectMessage("The unit is being updated by another uploader.");
    ASSERT_FALSE(m.serial().OpenSerialPort(m.links().serialDevice(), m.links().comPortName(), false));
    const auto log = h.log();
    ASSERT_GE(log.size(), 2u);
    // The last two log lines are the open error, which names COM3, followed by the cause line
    // checked next.
    EXPECT_NE(log[log.size() - 2].find("COM3."), std::string::npos) << "the open error comes first: " << log[log.size() - 2];
    EXPECT_EQ(log.back(), c.expected);
  }
}

#ifndef _WIN32
// A user who may not open the device is told the group whose members may, and to log in again
// after joining it; where no group may open it either, to ask for access. Run as the superuser
// (CI) the open runs in a child that has become nobody; run as another user, the device's owner
// is shut out by its mode.
TEST(SerialPortOpening, APortTheUserMayNotOpenSaysWhatToDo) {
  // The superuser would pass any permission check, so as the superuser the open runs in a child
  // that becomes nobody. As another user, the owner's bits are cleared instead.
  const bool superuser = ::geteuid() == 0;
  const passwd* nobody = ::getpwnam("nobody");
  if (superuser && !nobody) GTEST_SKIP() << "no unprivileged user to become";
  struct Case {
    mode_t mode;  // as the superuser; another user's device has its owner's bits cleared
    bool groupMayOpen;
  };
  for (const Case c : {Case{0660, true}, Case{0600, false}}) {
    SCOPED_TRACE(c.mode);
    test::PtyPair unitSide;
    const std::string device = unitSide.devicePath().string();
    // dialout is looked up only as the superuser, who may chown. The group named in the expected
    // message is whichever group owns the device after this step.
    const group* dialout = superuser ? ::getgrnam("dialout") : nullptr;
    if (dialout) {
      ASSERT_EQ(::chown(device.c_str(), 0, dialout->gr_gid), 0);
    }
    // 0660 stays 0660 as the superuser but becomes 0060 for another user, who can then open it
    // only through the group. 0600 becomes 0, which no group may open.
    ASSERT_EQ(::chmod(device.c_str(), superuser ? c.mode : c.mode & 0077), 0);
    struct stat status {};
    ASSERT_EQ(::stat(device.c_str(), &status), 0);
    const group* owner = ::getgrgid(status.st_gid);
    ASSERT_NE(owner, nullptr);
    const std::string groupName = owner->gr_name;

    ComPortVariable variable(2, device);
    test::KadHarness h;
    auto& m = h.startIdle();
    m.links().RadioCOMClick(2);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // The open runs in a forked child so that dropping privileges leaves the test process as it
    // was. The child returns its last log line through the pipe and its verdict through the exit
    // status.
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipeEnds[0]);
      // setgroups and setgid come before setuid, because after setuid the process could no longer
      // change its groups. Any failure here exits with 2.
      if (superuser &&
          (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)) {
        ::_exit(2);
      }
      // After fork the child works on its own copy of the harness, so its log is seen only through
      // the pipe.
      const bool opened = m.serial().OpenSerialPort(m.links().serialDevice(), m.links().comPortName(), false);
      const std::string last = h.log().back();
      [[maybe_unused]] const auto written = ::write(pipeEnds[1], last.data(), last.size());
      ::_exit(opened ? 1 : 0);
    }
    ::close(pipeEnds[1]);
    std::string told;
    char buffer[512];
    // Reads until the child's end closes on exit, so the whole line is collected however the reads
    // split it.
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
      told.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int exitStatus = -1;
    ASSERT_EQ(::waitpid(child, &exitStatus, 0), child);
    ASSERT_TRUE(WIFEXITED(exitStatus));
    // Exit status 0 means the open failed, which is what the test wants.
    ASSERT_EQ(WEXITSTATUS(exitStatus), 0) << "1: the device was opened, 2: could not become nobody";
    const std::string opening = device + " could not be opened: Permission denied. Your user may not use it";
    EXPECT_EQ(told, c.groupMayOpen ? opening + ": join the group \"" + groupName + "\" that owns it (sudo usermod -aG " +
                                         groupName + " $USER), then log out and log in again."
                                   : opening + "; ask for access to it.");
  }
}
#endif

TEST(MonitorCommands, WordsGoLowByteFirstAndReadsAreUnsigned) {
  InMemorySerial s;
  auto& link = s.connected();
  // Each word goes low byte first: the address 0x8010 as 0x10 0x80, 0x4567 as 0x67 0x45, and
  // 0xBEEF as 0xEF 0xBE. Each write is led by its own command byte.
  link.WriteWord(0x8010, 0x4567);
  link.WriteNextWord(0xBEEF);
  EXPECT_EQ(s.trace->fromPc, (std::vector<std::uint8_t>{0x00, 0x10, 0x80, 0x67, 0x45, 0xAB, 0xEF, 0xBE}));
  EXPECT_EQ(s.unit.word(0x8010), 0x4567);
  EXPECT_EQ(s.unit.word(0x8011), 0xBEEF) << "the next word lands after the last one written";

  // The low byte 0xF0 would change the result if read as signed; the read must still return
  // 0x12F0.
  link.WriteWord(0x8000, 0x12F0);
  EXPECT_EQ(link.ReadWord(0x8000), 0x12F0) << "a low byte of 0x80 or more stays unsigned";
  // CallRoutine shows as the monitor command C with a four-digit hex address, and its last byte
  // sent is 0xFF.
  link.CallRoutine(0x0040);
  EXPECT_EQ(s.commandsSince(0).back(), "C 0040");
  EXPECT_EQ(s.trace->fromPc.back(), 0xFF);
}

TEST(MonitorCommands, HandshakeCountsOnlyAReadThatStartsWithTheReadyByte) {
  InMemorySerial s;
  auto& link = s.open();
  s.line->arriving = {0x55, 0xAA};  // one read of two bytes: its 0xAA is not the first
  ASSERT_TRUE(link.Handshake());
  // The first read (0x55 0xAA) did not count; the unit's next ready byte did.
  EXPECT_EQ(s.trace->fromPc, std::vector<std::uint8_t>{0x06});
  EXPECT_EQ(s.h.log().back(), "Communication established.");
}

// A unit switched on before the connection repeats its ready byte into the line; none of those
// bytes is its answer to the acknowledgement.
TEST(MonitorCommands, ReadyBytesFromBeforeTheAcknowledgementAreNoAnswer) {
  struct Case {
    const char* what;
    std::size_t queuedBeforeOpen;
    std::size_t onTheWire;
    bool established;
  };
  for (const Case& c : {
           Case{"ten seconds of ready bytes at the unit's pace", 20, 0, true},
           Case{"a full driver buffer of them", 4096, 0, true},
           Case{"three still on their way when the acknowledgement arrives", 0, 3, true},
           Case{"the unit goes on sending them past the handshake's wait", 0, 10, false},
       }) {
    SCOPED_TRACE(c.what);
    InMemorySerial s;
    // Ready bytes queued before the port opens must be discarded, however many there are. A few
    // still on the wire are waited out, but ten on the wire run past the handshake's wait.
    s.line->toPc.assign(c.queuedBeforeOpen, 0xAA);
    s.line->readyBytesOnTheWire = c.onTheWire;
    // readyPaceClock ties the pace of the bytes on the wire to the harness clock.
    s.line->readyPaceClock = &s.h.clock;
    EXPECT_EQ(s.open().Handshake(), c.established);
    // In every case exactly one acknowledgement byte leaves the PC.
    EXPECT_EQ(s.trace->fromPc, std::vector<std::uint8_t>{0x06}) << "one acknowledgement";
    EXPECT_EQ(s.h.log().back(), c.established
                                    ? "Communication established."
                                    : "Communication failed! Check if the KAD version is compatible with your unit.");
  }
}

TEST(MonitorCommands, ARefusedHandshakeLogsTheVersionMessage) {
  // A refused handshake logs the same version hint as ready bytes that never stop.
  InMemorySerial s({unitsim::SerialFault::Kind::RefuseHandshake});
  EXPECT_FALSE(s.open().Handshake());
  EXPECT_EQ(s.h.log().back(),
            "Communication failed! Check if the KAD version is compatible with your unit.");
}

TEST(MonitorCommands, AHandshakeOnAClosedLineStopsAtOnce) {
  InMemorySerial s;
  auto& link = s.open();
  // Once the connection has ended, Handshake must return false without sending the
  // acknowledgement.
  s.h.main->connection().EndConnection();
  EXPECT_FALSE(link.Handshake());
  EXPECT_TRUE(s.trace->closed);
  EXPECT_TRUE(s.trace->fromPc.empty());
}

TEST(MonitorCommands, WriteBlockSelectsTheBankByItsFlags) {
  struct Case {
    const char* name;
    std::size_t start;
    BlockPageFlags flags;
    Commands selection;  // the words before the first data word
  };
  // Without flags the selection follows the start: start 0 writes 0006 and start 0x8000 writes
  // 0007. A pending second half also selects 0007. A ticked loader, or a flag on a second-half
  // start, writes no selection. TIM adds a second word after 0006.
  const std::vector<Case> cases = {
      {"first half", 0, {}, {"W 007D=0006"}},
      {"second half", 0x8000, {}, {"W 007D=0007"}},
      {"X.50 first half", 0, {.x50rLoaded = true}, {"W 007D=0006"}},
      {"pending second half", 0, {.secondHalfPending = true}, {"W 007D=0007"}},
      {"X.50 with the loader ticked", 0, {.x50rLoaded = true, .loaderChecked = true}, {}},
      {"pending half with the loader ticked", 0, {.secondHalfPending = true, .loaderChecked = true}, {}},
      {"second half with a flag", 0x8000, {.secondHalfPending = true}, {}},
      {"TIM", 0, {.timFamily = true}, {"W 007D=0006", "W 0079=4321"}},
  };
  // 0x8003 words let a block of three starting at index 0x8000 still fit. Each word holds 0x1000
  // plus its index, so a wrong start shows up in the data.
  std::vector<std::uint16_t> page(0x8000 + 3);
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint16_t>(0x1000 + i);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InMemorySerial s;
    auto& link = s.connected();
    // Three words from the case's start go to address 0x8000. The first goes by a W command and
    // the rest by N commands, each writing the next address.
    ASSERT_TRUE(link.WriteBlock(page, 0x8000, c.start, 3, 3, c.flags));
    Commands expected = c.selection;
    const auto data = [&](std::size_t i) {
      char text[8];
      std::snprintf(text, sizeof text, "%04X", page[c.start + i]);
      return std::string(text);
    };
    expected.push_back("W 8000=" + data(0));
    expected.push_back("N " + data(1));
    expected.push_back("N " + data(2));
    EXPECT_EQ(s.commandsSince(0), expected);
    // The third word lands at 0x8002, so each N moved the address on by one.
    EXPECT_EQ(s.unit.word(0x8002), page[c.start + 2]);
    EXPECT_EQ(s.h.log().back(), "Data successfully uploaded!");
  }
}

TEST(MonitorCommands, WriteBlockOfOneWordAndBlocksItCannotSend) {
  InMemorySerial s;
  auto& link = s.connected();
  const std::vector<std::uint16_t> page = {0xAAAA, 0xBBBB};
  // A single word needs no N command, and here the selection written is 0000.
  ASSERT_TRUE(link.WriteBlock(page, 0x8046, 0, 0, 1, {}));
  EXPECT_EQ(s.commandsSince(0), (Commands{"W 007D=0000", "W 8046=AAAA"}));

  const auto mark = s.trace->fromPc.size();
  // Start 1 with two words would reach past the end of a two-word page, and a count of zero has
  // nothing to send. Both calls fail before any byte is sent.
  EXPECT_FALSE(link.WriteBlock(page, 0x8000, 1, 0, 2, {})) << "words past the end of the page";
  EXPECT_FALSE(link.WriteBlock(page, 0x8000, 0, 0, 0, {}));
  // With connectionClosed set, even a valid block is refused. The trace size then shows that none
  // of the three calls sent anything.
  s.h.main->connectionFlags().connectionClosed = true;
  EXPECT_FALSE(link.WriteBlock(page, 0x8000, 0, 0, 2, {})) << "the connection has ended";
  EXPECT_EQ(s.trace->fromPc.size(), mark);
}

TEST(MonitorCommands, ProgrammedBanksFollowThePageSelectWord) {
  InMemorySerial s;
  auto& link = s.connected();
  // 0x10000 words cover both halves. Each block of 0x8000 words is followed by a routine call, and
  // the unit records the first half in bank 8 and the second in bank 9.
  const std::vector<std::uint16_t> page(0x10000, 0x5A5A);
  for (std::size_t start : {std::size_t{0}, std::size_t{0x8000}}) {
    ASSERT_TRUE(link.WriteBlock(page, 0x8000, start, 4, 0x8000, {}));
    link.CallRoutine(0x8002);
  }
  EXPECT_EQ(s.unit.record().banks, (std::vector<int>{8, 9}));
  ASSERT_NE(s.unit.bank(9), nullptr);
  EXPECT_EQ(s.unit.bank(9)->back(), 0x5A5A);
}

// Wraps a fixed word list as the loader source that BootLoaderStart calls. The words are copied
// into the lambda, so they outlive the call that built it.
std::function<std::optional<std::vector<std::uint16_t>>()> loaderOf(std::vector<std::uint16_t> words) {
  return [words] { return std::optional(words); };
}

TEST(BootLoader, SendsTheWordCountFirstAndStartsTheLoader) {
  InMemorySerial s;
  s.h.main->programIni().writeString("Config", "Unit", "RQV527E1");
  // The confirmation names the unit and hardware passed to BootLoaderStart, and it must be
  // answered Yes before anything is sent.
  s.h.dialogs.expectMessage("UNIT: RQV527E1\nHARDWARE: pc\n\nIf these settings are right", ui::Answer::Yes);
  auto& link = s.open();
  ASSERT_TRUE(link.BootLoaderStart("RQV527E1", "pc", loaderOf({0x1122, 0x3344, 0x5566})));
  // The count word goes first, 0x0002 for three words, which is the number of words minus one.
  EXPECT_EQ(s.unit.record().loaderWords, (std::vector<std::uint16_t>{0x0002, 0x1122, 0x3344, 0x5566}));
  EXPECT_TRUE(s.unit.record().loaderStarted);
  // 'a', 0x80 0x00, then each word high byte first, then 0x00 0x00.
  const std::vector<std::uint8_t> expected = {'a',  0x80, 0x00, 0x00, 0x02, 0x11, 0x22, 0x33,
                                              0x44, 0x55, 0x66, 0x00, 0x00};
  EXPECT_EQ(s.trace->fromPc, expected);
  EXPECT_FALSE(s.trace->rts) << "RTS goes off once the loader runs";
  EXPECT_EQ(s.h.log().back(), "The file user.tag  was loaded successfully.");
  EXPECT_TRUE(s.h.main->view().Conta_Tempo.enabled());
}

TEST(BootLoader, AWrongEchoBlamesTheJumperAndEndsTheConnection) {
  // With the unit's echo wrong, the start fails after logging the jumper message and closing the
  // connection.
  InMemorySerial s({unitsim::SerialFault::Kind::WrongEcho});
  s.h.dialogs.expectMessage("If these settings are right", ui::Answer::Yes);
  auto& link = s.open();
  EXPECT_FALSE(link.BootLoaderStart("RQV527E1", "pc", loaderOf({0x1122})));
  const auto log = s.h.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "Error sending data to the TMS. Check LOADER's jumper."), log.end());
  EXPECT_TRUE(s.h.main->connectionFlags().closed());
  EXPECT_EQ(log.back(), "Serial connection closed.");
}

TEST(BootLoader, NoMeansNothingIsSent) {
  InMemorySerial s;
  s.h.dialogs.expectMessage("If these settings are right", ui::Answer::No);
  auto& link = s.open();
  // Answering No returns false before any byte reaches the line.
  EXPECT_FALSE(link.BootLoaderStart("RQV527E1", "pc", loaderOf({0x1122})));
  EXPECT_TRUE(s.trace->fromPc.empty());
}

}  // namespace
}  // namespace kad
