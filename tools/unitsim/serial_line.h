#pragma once
// The serial unit on a pseudo-terminal: the program opens the device the link path names, as it
// would a COM port, and the unit answers on the other end byte by byte.
#include <functional>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "serial_unit.h"

namespace kad::unitsim {

struct SerialUnitOptions {
  UnitIdentity identity;
  SerialFault fault;
  bool inBootLoader = false;        // switched on in the boot loader (for the loader upload)
  std::filesystem::path link;       // made a symbolic link to the program's end of the line
  std::filesystem::path stateFile;  // empty: no state file
  // While it waits for the PC, the unit repeats its ready byte this often.
  std::chrono::milliseconds readyInterval{500};
};

class SerialLineUnit {
 public:
  explicit SerialLineUnit(const SerialUnitOptions& options);
  ~SerialLineUnit();
  SerialLineUnit(const SerialLineUnit&) = delete;
  SerialLineUnit& operator=(const SerialLineUnit&) = delete;

  // Opens the pseudo-terminal and makes the link path point at the program's end.
  bool plugIn(std::string& error);
  // Answers the program until `stop` is set (or the time runs out).
  void run(const std::function<bool()>& stopRequested,
           std::optional<std::chrono::steady_clock::time_point> until = {});
  const SerialUnit& unit() const { return unit_; }

 private:
  void send(std::uint8_t byte);
  void save();

  SerialUnitOptions options_;
  SerialUnit unit_;
  int master_ = -1;
};

}  // namespace kad::unitsim
