/*
 * Turns the arguments after the program name into a Command. The first argument picks the action,
 * and each later argument is either a flag taken alone or an option name followed by its value.
 * Option values pass through small setter closures looked up by name in a table. Each setter
 * writes one field of the Command and reports whether the value was good, and numbers are decimal
 * or 0x-prefixed hexadecimal with a per-option limit. After the loop, each action's required
 * options are checked, and an Ethernet run takes the identity gathered under usb and settles its
 * device type.
 */
#include "command_line.h"

#include <charconv>
#include <functional>
#include <map>

namespace kad::unitsim {
namespace {

// Decimal, or hexadecimal with "0x".
std::optional<unsigned long> parseNumber(std::string_view text, unsigned long maximum) {
  // Hexadecimal only when something follows the prefix: "0x" alone stays decimal, parses as 0 with
  // "x" left over and is refused below, while "0x1F" gives 31.
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  unsigned long value = 0;
  // The whole text must be digits of the base. "12ab" in decimal stops at 'a' and is refused, a
  // sign or space fails in from_chars, and a value past the limit, such as 70000 for a word, is
  // refused too.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > maximum)
    return std::nullopt;
  return value;
}

std::optional<std::uint16_t> parseWord(std::string_view text) {
  const auto value = parseNumber(text, 0xFFFF);
  // The 0xFFFF limit makes this narrowing cast lossless.
  return value ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*value)) : std::nullopt;
}

// "A,B": two words.
std::optional<std::array<std::uint16_t, 2>> parseWordPair(std::string_view text) {
  // Only the first comma splits, so "1,2,3" leaves "2,3" as the second word and fails. A missing
  // half, as in "1,", fails as an empty number.
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto first = parseWord(text.substr(0, comma));
  const auto second = parseWord(text.substr(comma + 1));
  if (!first || !second) return std::nullopt;
  return std::array<std::uint16_t, 2>{*first, *second};
}

}  // namespace

std::string usageText() {
  return "usage:\n"
         "  kad-unitsim usb --drive DIR [--model E1] [--family N] [--revision N] [--hard TEXT|0xWORD]\n"
         "      [--client NAME] [--serial 12.34.567] [--versions 12-34-56] [--sliver TEXT]\n"
         "      [--module-word 0xWORD] [--check-words A,B] [--calibration A,B] [--model-byte N] [--lineup]\n"
         "      [--fault never|late:N[:MS]|vanish:N|wrong-model|wrong-family] [--state FILE]\n"
         "      [--poll-ms MS] [--exit-after-last] [--max-seconds S]\n"
         "  kad-unitsim serial --link PATH [identity options as for usb]\n"
         "      [--fault refuse-handshake|silent-after:N|hang-up-after:N|silent-at-byte:N|\n"
         "               garble-after-byte:N|wrong-echo|wrong-family] [--state FILE]\n"
         "      [--bootloader] [--max-seconds S]   (PATH becomes a link to the program's end of a\n"
         "      pseudo-terminal; --bootloader: the unit is switched on in its boot loader)\n"
         "  kad-unitsim ethernet --connect HOST:PORT [--model E1|T1|DSL2|TP] [the identity options of usb]\n"
         "      [--device-type N] [--protocol N] [--http-port N] [--state FILE] [--connect-seconds S]\n"
         "      [--bank-ms MS]\n"
         "      [--fault refuse-version|wrong-device|corrupt-readback:N|short-read:N|long-read:N|split:N|silent:N|\n"
         "       close-at-read:N|report-failure]\n"
         "  kad-unitsim inspect --state FILE\n"
         "  kad-unitsim demo --program-dir DIR   (writes synthetic test firmware for an E1 unit)\n";
}

std::optional<Command> parseCommandLine(std::span<const std::string> arguments, std::string& error) {
  Command command;
  // No arguments, --help or help return a Command left at Action::Help with no error, so the
  // caller tells help from a run by the action.
  if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "help") return command;
  if (arguments[0] == "usb") {
    command.action = Command::Action::Usb;
  } else if (arguments[0] == "serial") {
    command.action = Command::Action::Serial;
  } else if (arguments[0] == "ethernet") {
    command.action = Command::Action::Ethernet;
  } else if (arguments[0] == "inspect") {
    command.action = Command::Action::Inspect;
  } else if (arguments[0] == "demo") {
    command.action = Command::Action::Demo;
    // demo takes exactly its one option, so anything after the directory, or any other option, is
    // refused.
    if (arguments.size() != 3 || arguments[1] != "--program-dir") {
      error = "demo needs --program-dir DIR";
      return std::nullopt;
    }
    command.programDir = arguments[2];
    return command;
  } else {
    error = "unknown command \"" + arguments[0] + "\"";
    return std::nullopt;
  }

  auto& usb = command.usb;
  auto& id = usb.identity;
  bool connectGiven = false;
  // "refuse-version" answers the version packet with 0x1234, "wrong-device" as the other kind of
  // unit (a TP for an E1-family unit, and the other way round); the rest are the link's faults.
  bool wrongDevice = false;
  // Used for --fault under Ethernet. refuse-version only sets the device type. wrong-device is
  // only remembered here and becomes a device type after the loop, once the model is known. Any
  // other text must parse as a link fault.
  auto ethernetFault = [&command, &wrongDevice](const std::string& text) {
    if (text == "refuse-version") {
      command.ethernet.deviceType = 0x1234;
      return true;
    }
    wrongDevice = text == "wrong-device";
    const auto fault = parseEthernetFault(text);
    if (fault) command.ethernet.fault = *fault;
    return wrongDevice || fault.has_value();
  };
  using Setter = std::function<bool(const std::string&)>;
  // Each factory binds a setter to one field by reference. The setter returns false for a bad
  // value so the loop can report it, and word and pair leave the field unchanged on failure.
  auto word = [](std::uint16_t& target) {
    return Setter([&target](const std::string& v) {
      const auto w = parseWord(v);
      if (w) target = *w;
      return w.has_value();
    });
  };
  auto optionalWord = [](std::optional<std::uint16_t>& target) {
    return Setter([&target](const std::string& v) {
      target = parseWord(v);
      return target.has_value();
    });
  };
  auto pair = [](std::array<std::uint16_t, 2>& target) {
    return Setter([&target](const std::string& v) {
      const auto p = parseWordPair(v);
      if (p) target = *p;
      return p.has_value();
    });
  };
  auto text = [](std::string& target) {
    return Setter([&target](const std::string& v) {
      target = v;
      return true;
    });
  };
  // An empty path counts as a bad value, so the required-option checks after the loop cannot be
  // met with an empty argument.
  auto path = [](std::filesystem::path& target) {
    return Setter([&target](const std::string& v) {
      target = v;
      return !v.empty();
    });
  };
  // The table is built after the action is set, and that order is what lets --state bind here to
  // the state file of inspect, ethernet or the usb options.
  const std::map<std::string, Setter, std::less<>> withValue = {
      {"--drive", path(usb.drive)},
      {"--state", path(command.action == Command::Action::Inspect    ? command.stateFile
                       : command.action == Command::Action::Ethernet ? command.ethernet.stateFile
                                                                     : usb.stateFile)},
      {"--link", path(command.serialLink)},
      {"--connect", [&command, &connectGiven](const std::string& v) {
         const auto colon = v.rfind(':');
         const auto port = colon == std::string::npos ? std::nullopt : parseNumber(v.substr(colon + 1), 0xFFFF);
         if (!port || colon == 0) return false;
         command.ethernet.host = v.substr(0, colon);
         command.ethernet.port = static_cast<std::uint16_t>(*port);
         connectGiven = true;
         return true;
       }},
      {"--device-type", optionalWord(command.ethernet.deviceType)},
      {"--protocol", word(command.ethernet.protocol)},
      {"--http-port", word(command.ethernet.httpPort)},
      {"--bank-ms", [&command](const std::string& v) {
         const auto ms = parseNumber(v, 60000);
         if (ms) command.ethernet.bankTime = std::chrono::milliseconds(*ms);
         return ms.has_value();
       }},
      {"--connect-seconds", [&command](const std::string& v) {
         const auto s = parseNumber(v, 3600);
         if (s) command.ethernet.connectFor = std::chrono::seconds(*s);
         return s.has_value();
       }},
      {"--model", [&id](const std::string& v) {
         const auto model = modelFromName(v);
         if (model) id.model = *model;
         return model.has_value();
       }},
      {"--family", optionalWord(id.familyCode)},
      {"--revision", word(id.revision)},
      {"--hard", [&id](const std::string& v) {
         // A 0x prefix means a raw hardware word. Any other text, even an empty one, is kept as
         // the hardware type.
         if (v.starts_with("0x") || v.starts_with("0X")) {
           id.hardwareWord = parseWord(v);
           return id.hardwareWord.has_value();
         }
         id.hardwareType = v;
         return true;
       }},
      {"--client", text(id.client)},
      {"--serial", text(id.serial)},
      {"--versions", text(id.versions)},
      {"--sliver", text(id.sliver)},
      {"--module-word", word(id.moduleWord)},
      {"--check-words", pair(id.checkWords)},
      {"--calibration", pair(id.calibrationWords)},
      {"--model-byte", [&id](const std::string& v) {
         const auto value = parseNumber(v, 0xFF);
         if (value) id.modelByte = static_cast<std::uint8_t>(*value);
         return value.has_value();
       }},
      {"--fault", [&usb, &command, &ethernetFault](const std::string& v) {
         // The action decides which fault names apply. Usb, and also Inspect, fall through to the
         // USB faults.
         if (command.action == Command::Action::Ethernet) return ethernetFault(v);
         if (command.action == Command::Action::Serial) {
           const auto fault = parseSerialFault(v);
           if (fault) command.serialFault = *fault;
           return fault.has_value();
         }
         const auto fault = parseUsbFault(v);
         if (fault) usb.fault = *fault;
         return fault.has_value();
       }},
      {"--poll-ms", [&usb](const std::string& v) {
         // Unlike --bank-ms, whose 0 is accepted and skips the unit's pause, a zero poll interval
         // is refused.
         const auto ms = parseNumber(v, 10000);
         if (ms && *ms > 0) usb.pollInterval = std::chrono::milliseconds(*ms);
         return ms && *ms > 0;
       }},
      {"--max-seconds", [&command](const std::string& v) {
         const auto s = parseNumber(v, 24 * 3600);
         if (s) command.maxTime = std::chrono::seconds(*s);
         return s.has_value();
       }},
  };

  // Flags without a value are matched before the table. --bootloader is a flag only for serial;
  // for other actions it is looked up in the table, not found, and reported as unknown.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const auto& name = arguments[i];
    if (name == "--lineup") {
      id.lineup = true;
      continue;
    }
    if (name == "--bootloader" && command.action == Command::Action::Serial) {
      command.serialInBootLoader = true;
      continue;
    }
    if (name == "--exit-after-last") {
      command.exitAfterLast = true;
      continue;
    }
    const auto setter = withValue.find(name);
    if (setter == withValue.end()) {
      error = "unknown option \"" + name + "\"";
      return std::nullopt;
    }
    // A missing value and a refused one give the same message. On success the loop skips past the
    // consumed value.
    if (i + 1 >= arguments.size() || !setter->second(arguments[i + 1])) {
      error = "bad or missing value for " + name;
      return std::nullopt;
    }
    ++i;
  }
  // Required options are checked only after all arguments are read, so they may appear in any
  // order.
  if (command.action == Command::Action::Usb && usb.drive.empty()) {
    error = "usb needs --drive";
    return std::nullopt;
  }
  if (command.action == Command::Action::Serial && command.serialLink.empty()) {
    error = "serial needs --link";
    return std::nullopt;
  }
  if (command.action == Command::Action::Ethernet) {
    if (!connectGiven) {
      error = "ethernet needs --connect HOST:PORT";
      return std::nullopt;
    }
    // The identity is taken only here, after every identity option has been read.
    command.ethernet.identity = id;
    // This overrides any --device-type or refuse-version given in the loop: a TP model gets 0, and
    // any other model gets 836.
    if (wrongDevice) command.ethernet.deviceType = normalizedModel(id.model) == EquipmentModel::TP ? 0 : 836;
  }
  if (command.action == Command::Action::Inspect && command.stateFile.empty()) {
    error = "inspect needs --state";
    return std::nullopt;
  }
  return command;
}

}  // namespace kad::unitsim
