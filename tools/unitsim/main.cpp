// kad-unitsim: a simulated unit for the uploader's tests and demo.
#include <csignal>
#include <iostream>
#include <thread>

#include "command_line.h"
#include "demo_data.h"
#include "unit_state.h"

namespace {

// Set only by the handler; volatile sig_atomic_t lets the loop in runUsb and the stop callback in
// runSerial see the handler's write.
volatile std::sig_atomic_t stopSignal = 0;
void onStopSignal(int) { stopSignal = 1; }

// Returns 2 if the drive cannot be plugged in; otherwise it polls at the unit's interval until a
// signal, the drive vanishing, the last transfer (with exitAfterLast) or maxTime, and returns 0.
int runUsb(const kad::unitsim::Command& command) {
  kad::unitsim::UsbDriveUnit unit(command.usb);
  std::string error;
  if (!unit.plugIn(error)) {
    std::cerr << "kad-unitsim: " << error << '\n';
    return 2;
  }
  // From here SIGINT and SIGTERM only set the flag, so the loop ends normally and the summary is
  // still printed.
  std::signal(SIGINT, onStopSignal);
  std::signal(SIGTERM, onStopSignal);
  std::cout << "kad-unitsim: unit " << kad::unitsim::modelName(command.usb.identity.model) << " ready on "
            << command.usb.drive.string() << std::endl;

  // maxTime counts from after plug-in; with 5 s the loop leaves at the first poll at least 5 s
  // later.
  const auto started = std::chrono::steady_clock::now();
  while (stopSignal == 0) {
    const auto now = std::chrono::steady_clock::now();
    unit.poll(now);
    if (unit.vanished()) break;
    if (command.exitAfterLast && unit.finished()) break;
    if (command.maxTime && now - started >= *command.maxTime) break;
    std::this_thread::sleep_for(command.usb.pollInterval);
  }
  const auto memory = unit.memory();
  std::cout << "kad-unitsim: " << memory.events.size() << " taken" << (memory.vanished ? ", drive removed" : "")
            << std::endl;
  return 0;
}

// Identity and state file come from the USB part of the command; the serial options take the
// default ready interval.
int runSerial(const kad::unitsim::Command& command) {
  kad::unitsim::SerialLineUnit unit(
      {.identity = command.usb.identity,
       .fault = command.serialFault,
       .inBootLoader = command.serialInBootLoader,
       .link = command.serialLink,
       .stateFile = command.usb.stateFile});
  std::string error;
  if (!unit.plugIn(error)) {
    std::cerr << "kad-unitsim: " << error << '\n';
    return 2;
  }
  std::signal(SIGINT, onStopSignal);
  std::signal(SIGTERM, onStopSignal);
  std::cout << "kad-unitsim: unit " << kad::unitsim::modelName(command.usb.identity.model) << " ready on "
            << command.serialLink.string() << std::endl;
  // An empty deadline means no time limit.
  std::optional<std::chrono::steady_clock::time_point> until;
  if (command.maxTime) until = std::chrono::steady_clock::now() + *command.maxTime;
  unit.run([] { return stopSignal != 0; }, until);  // a signal ends the unit's wait at once
  // Each bank programmed counts once per time, so a bank programmed twice counts twice.
  std::cout << "kad-unitsim: " << unit.unit().record().banks.size() << " banks written" << std::endl;
  return 0;
}

// run() blocks this thread until the uploader ends the connection; no handlers are installed, so
// SIGINT keeps its default action.
int runEthernet(const kad::unitsim::Command& command) {
  kad::unitsim::EthernetUnit unit(command.ethernet);
  std::cout << "kad-unitsim: unit " << kad::unitsim::modelName(command.ethernet.identity.model) << " connecting to "
            << command.ethernet.host << ':' << command.ethernet.port << std::endl;
  std::string error;
  if (!unit.run(error)) {
    std::cerr << "kad-unitsim: " << error << '\n';
    return 2;
  }
  const auto memory = unit.memory();
  std::cout << "kad-unitsim: " << memory.events.size() << " banks programmed, connection ended" << std::endl;
  return 0;
}

// A file in the serial text format is printed as it stands; any other file must load as unit
// memory, or the exit status is 2.
int inspect(const kad::unitsim::Command& command) {
  if (const auto serial = kad::unitsim::describeSerialState(command.stateFile)) {
    std::cout << *serial;
    return 0;
  }
  const auto memory = kad::unitsim::loadState(command.stateFile);
  if (!memory) {
    std::cerr << "kad-unitsim: cannot read the state " << command.stateFile.string() << '\n';
    return 2;
  }
  std::cout << kad::unitsim::describeMemory(*memory);
  return 0;
}

}  // namespace

// argv[0] is skipped; a parse failure prints the reason and the usage text with status 2.
int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string error;
  const auto command = kad::unitsim::parseCommandLine(arguments, error);
  if (!command) {
    std::cerr << "kad-unitsim: " << error << '\n' << kad::unitsim::usageText();
    return 2;
  }
  switch (command->action) {
    case kad::unitsim::Command::Action::Usb: return runUsb(*command);
    case kad::unitsim::Command::Action::Serial: return runSerial(*command);
    case kad::unitsim::Command::Action::Ethernet: return runEthernet(*command);
    case kad::unitsim::Command::Action::Inspect: return inspect(*command);
    case kad::unitsim::Command::Action::Demo:
      kad::unitsim::writeDemoProgramDirectory(command->programDir);
      std::cout << "kad-unitsim: test firmware written to " << command->programDir.string() << std::endl;
      return 0;
    // Help leaves the switch so the usage text below is printed with status 0.
    case kad::unitsim::Command::Action::Help: break;
  }
  std::cout << kad::unitsim::usageText();
  return 0;
}
