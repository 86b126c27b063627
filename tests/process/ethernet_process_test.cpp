// kad-cli against kad-unitsim on the Ethernet link: the unit connects to the uploader's server,
// on ports of the test's own so that other runs on the machine keep theirs.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>

#include "demo_data.h"
#include "pagesets/page_file.h"
#include "platform/ini_file.h"
#include "process/x_session.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"
#include "unit_state.h"

namespace kad::test {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kBin = KAD_TEST_BIN_DIR;

struct EthernetRun {
  int cliExit = -1;
  int unitExit = -1;
  std::string cliOutput;
  unitsim::UnitMemory unit;
};

// The exit status of a program that should end by itself; one still running is stopped (-1).
int endOf(pid_t pid, std::chrono::seconds limit) {
  const int status = waitFor(pid, limit);
  if (status == -1) {
    ::kill(pid, SIGKILL);
    waitFor(pid, 10s);
  }
  return status;
}

// A demo program directory with kad-cli in it; the uploader and the unit meet on free ports.
class EthernetUpdate {
 public:
  EthernetUpdate() {
    unitsim::writeDemoProgramDirectory(program());
    std::filesystem::copy_file(kBin / "kad-cli", program() / "kad-cli");
  }
  std::filesystem::path program() const { return dir.path() / "program"; }

  EthernetRun run(const std::vector<std::string>& cliOptions, std::vector<std::string> unitOptions) {
    const std::map<std::string, std::string> ports = {{"KAD_ETHERNET_PORT", std::to_string(port_)},
                                                      {"KAD_WEB_PORT", std::to_string(webPort_)}};
    std::vector<std::string> cliArguments = {"--yes", "--timeout", "60"};
    cliArguments.insert(cliArguments.end(), cliOptions.begin(), cliOptions.end());
    const pid_t cli = startProgram(program() / "kad-cli", cliArguments, ports, dir.path() / "cli.txt");
    // The unit keeps trying until the uploader listens.
    std::vector<std::string> unitArguments = {"ethernet", "--connect", "127.0.0.1:" + std::to_string(port_),
                                              "--http-port", std::to_string(webPort_), "--state", state().string(),
                                              "--connect-seconds", "30"};
    unitArguments.insert(unitArguments.end(), unitOptions.begin(), unitOptions.end());
    const pid_t unit = startProgram(kBin / "kad-unitsim", unitArguments, {}, dir.path() / "unit.txt");

    EthernetRun result;
    result.cliExit = endOf(cli, 90s);
    result.unitExit = endOf(unit, 30s);  // the unit ends once the uploader has ended the connection
    result.cliOutput = readWholeFile(dir.path() / "cli.txt");
    if (auto memory = unitsim::loadState(state())) result.unit = *memory;
    return result;
  }

  TempDir dir;

 private:
  std::filesystem::path state() const { return dir.path() / "unit-state.txt"; }
  std::uint16_t port_ = freePort();
  std::uint16_t webPort_ = freePort();
};

TEST(EthernetProcess, KadCliWritesEveryPageOfAnE1UnitOverEthernet) {
  EthernetUpdate update;
  const auto run = update.run({"--model", "E1", "--link", "ethernet"}, {"--model", "E1", "--hard", "pc"});
  ASSERT_EQ(run.cliExit, 0) << run.cliOutput;
  EXPECT_EQ(run.unitExit, 0);
  EXPECT_NE(run.cliOutput.find("Operation complete."), std::string::npos) << run.cliOutput;
  ASSERT_TRUE(run.unit.finished) << run.cliOutput;

  const unitsim::UnitIdentity unit;
  const auto pageSet = update.program() / "RQV527E1" / "HARD_PF";
  for (int page = 1; page <= 20; ++page) {
    const auto file = readPageFile(pageSet / ("page" + std::to_string(page) + ".tag"));
    ASSERT_TRUE(file.page);
    ASSERT_TRUE(run.unit.flash.count(page)) << "page " << page << " was not written";
    auto expected = file.page->words;
    if (page == 15) expected[16] = unit.moduleWord;  // the unit's module slots
    const auto& held = run.unit.flash.at(page);
    ASSERT_GE(held.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), held.begin())) << "page " << page;
  }
  const auto& zero = run.unit.flash.at(0);
  EXPECT_EQ(zero[184], unit.calibrationWords[0]) << "the unit's calibration stays";
  EXPECT_EQ(zero[185], unit.calibrationWords[1]);
}

TEST(EthernetProcess, KadCliUpdatesATpThatFetchesItsPackagesOverHttp) {
  EthernetUpdate update;
  {
    platform::IniFile brand(update.program() / "DORN.ini");
    brand.writeString("Version", "VER_TP", "1");
    brand.writeString("Equipment", "HARD_TP", "$0b.0a.");
  }
  const auto pageSet = update.program() / "RQV183TP";
  std::filesystem::create_directories(pageSet);
  std::ofstream(pageSet / "packages.repository") << "1,app_main\n2,app_web\n";
  std::ofstream(pageSet / "app_main.package") << "MAIN-PACKAGE";
  std::ofstream(pageSet / "app_web.package") << std::string(300000, 'W');

  const auto run = update.run({"--model", "TP"}, {"--model", "TP", "--protocol", "4", "--hard", "1A"});
  ASSERT_EQ(run.cliExit, 0) << run.cliOutput;
  EXPECT_EQ(run.unitExit, 0);
  EXPECT_NE(run.cliOutput.find("Operation complete."), std::string::npos) << run.cliOutput;
  EXPECT_EQ(run.unit.tpReceived, (std::vector<std::uint8_t>{0, 0, 1, 1})) << "customer build, server started";
  ASSERT_EQ(run.unit.images.size(), 2u);
  const auto& main = run.unit.images.begin()->second;
  EXPECT_EQ(std::string(main.begin(), main.end()), "MAIN-PACKAGE");
  EXPECT_EQ(run.unit.images.rbegin()->second, std::vector<std::uint8_t>(300000, 'W'));
  EXPECT_FALSE(std::filesystem::exists(update.program() / "mongoose.conf")) << "gone with the connection";
}

// "Sinc. Data/Hora" of a TP: the model selection enables the box although its group is hidden,
// and the date and time go to the unit ahead of the packages, in place of the zero word.
TEST(EthernetProcess, KadCliSendsATpTheDateAndTimeBeforeItsPackagesWhenAsked) {
  EthernetUpdate update;
  {
    platform::IniFile brand(update.program() / "DORN.ini");
    brand.writeString("Version", "VER_TP", "1");
    brand.writeString("Equipment", "HARD_TP", "$0b.0a.");
  }
  const auto pageSet = update.program() / "RQV183TP";
  std::filesystem::create_directories(pageSet);
  std::ofstream(pageSet / "packages.repository") << "1,app_main\n";
  std::ofstream(pageSet / "app_main.package") << "MAIN-PACKAGE";

  const auto run = update.run({"--model", "TP", "--sync-time"}, {"--model", "TP", "--protocol", "4", "--hard", "1A"});
  ASSERT_EQ(run.cliExit, 0) << run.cliOutput;
  EXPECT_NE(run.cliOutput.find("Syncing Date and Time..."), std::string::npos) << run.cliOutput;
  ASSERT_EQ(run.unit.dateTimePackets.size(), 1u) << run.cliOutput;
  EXPECT_EQ(run.unit.dateTimePackets[0].size(), 10u);
  // The unit took the packet where it looks for it, then the profile byte and the server's byte.
  EXPECT_EQ(run.unit.tpReceived, (std::vector<std::uint8_t>{1, 1}));
  ASSERT_EQ(run.unit.images.size(), 1u);
  const auto& main = run.unit.images.begin()->second;
  EXPECT_EQ(std::string(main.begin(), main.end()), "MAIN-PACKAGE");
}

// The TP fetches its packages but answers 0 as its result: the update failed, whatever the
// unit took from the web server, and kad-cli says so in its exit code.
TEST(EthernetProcess, KadCliFailsTheUpdateOfATpThatReportsItsPackagesFailed) {
  EthernetUpdate update;
  {
    platform::IniFile brand(update.program() / "DORN.ini");
    brand.writeString("Version", "VER_TP", "1");
    brand.writeString("Equipment", "HARD_TP", "$0b.0a.");
  }
  const auto pageSet = update.program() / "RQV183TP";
  std::filesystem::create_directories(pageSet);
  std::ofstream(pageSet / "packages.repository") << "1,app_main\n";
  std::ofstream(pageSet / "app_main.package") << "MAIN-PACKAGE";

  const auto run =
      update.run({"--model", "TP"}, {"--model", "TP", "--protocol", "4", "--hard", "1A", "--fault", "report-failure"});
  EXPECT_NE(run.cliExit, 0) << run.cliOutput;
  EXPECT_NE(run.cliExit, -1) << "kad-cli ended by itself: " << run.cliOutput;
  EXPECT_EQ(run.cliOutput.find("Operation complete."), std::string::npos) << run.cliOutput;
  EXPECT_NE(run.cliOutput.find("Error while uploading the unit!"), std::string::npos) << run.cliOutput;
  ASSERT_EQ(run.unit.images.size(), 1u) << "the unit did fetch its package";
}

}  // namespace
}  // namespace kad::test
