/*
 * Finds the package for a model and hardware code in a fixed table and fetches it from the package
 * server. A zip package is then unpacked into its folder and the archive deleted, and the HTTP and
 * zip results become a PackageOutcome. Fetches wait their turn by taking an exclusive lock on a
 * turn file in the program folder, polled until it is taken or the wait is given up. E1 brings a
 * second, optional archive along. OnlineUpdate::downloadPackage runs the fetch through
 * runTransfer, drives the progress bar and cancel flag, and tells of an unreachable server.
 */
#include "core/text_util.h"
#include "online/package_download.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <initializer_list>
#include <string_view>
#include <thread>
#include <vector>

#include "online/servers.h"
#include "online/version_list.h"
#include "platform/file_access.h"
#include "platform/zip_extract.h"
#include "online/online_update.h"

namespace kad::online {

namespace {

using enum EquipmentModel;
namespace fs = std::filesystem;

// One row of the package table. In the patterns "{c}" stands for the code as requested
// and "{C}" for it in upper case. An empty code list accepts any code.
struct PackageRule {
  EquipmentModel target;
  // Matched exactly against the code, after E1's code has been forced to "pf".
  std::vector<std::string_view> codes;
  std::string_view remotePath;
  std::string_view localFile;
  std::string_view localFolder;
  // True for zip archives, which are unpacked and then removed; false for files kept as they are
  // fetched.
  bool unpack;
};

// Built once, on first use; the first row in table order that accepts a code wins. OPM "a" takes
// the first OPM row and is stored under RQV432PPM. TP codes "a" and "b" fetch the same 183tp.zip,
// as that row's paths hold no placeholder. CPU206's empty list accepts any code.
const std::vector<PackageRule>& packageRules() {
  static const std::vector<PackageRule> rules = {
      {E1, {"pf"}, "/qe01/Software/RQV527E1/qee1pf.zip", "qee1pf.zip", "RQV527E1/HARD_PF/", true},
      {TIM, {"n", "m", "l", "k", "j", "ia", "i", "h", "g", "f", "e", "d", "c"},
       "/qe01/Software/RQV638TIM/qeti6{c}.zip", "qeti6{c}.zip", "RQV638TIM/HARD_{C}/", true},
      {TIMSK, {"a", "b", "c"}, "/qe01/Software/RQV638TIMSK/qetisk{c}.zip", "qetisk{c}.zip", "RQV638TIMSK/HARD_{C}/",
       true},
      {DSL2, {"i", "h", "g", "f", "e", "d"}, "/qe01/Software/RQV749DSL2+/qead2{c}.zip", "qead2{c}.zip",
       "RQV749DSL2+/HARD_{C}/", true},
      {TP, {"a", "b"}, "/qe01/Software/RQV183TP/183tp.zip", "183tp.zip", "RQV183TP/", true},
      {TP, {"UP5v6TP1A"}, "/qe01/Software/RQV183TP/especial/UP5v6TP1A", "RQV183TP/HARD_OLD/UP5v6TP1A",
       "RQV183TP/HARD_OLD/", false},
      {TP, {"v14tp1A"}, "/qe01/Software/RQV183TP/especial/v14tp1A", "RQV183TP/HARD_OLD/v14tp1A", "RQV183TP/HARD_OLD/",
       false},
      {CATV, {"a", "c", "d"}, "/qe01/Software/RQV851CATV/HARD_{C}/programa_principal.bin",
       "RQV851CATV/HARD_{C}/programa_principal.bin", "RQV851CATV/HARD_{C}/", false},
      {MEGOMETRO, {"a"}, "/qe01/Software/RQV962M/HARD_A/programa_principal.bin",
       "RQV962M/HARD_A/programa_principal.bin", "RQV962M/HARD_A/", false},
      {OTDR, {"a", "c", "d"}, "/qe01/Software/RQV465OTDR/HARD_{C}/programa_principal.bin",
       "RQV465OTDR/HARD_{C}/programa_principal.bin", "RQV465OTDR/HARD_{C}/", false},
      {OTDR160, {"a"}, "/qe01/Software/RQV466OTDR/HARD_A/programa_principal.bin",
       "RQV466OTDR/HARD_A/programa_principal.bin", "RQV466OTDR/HARD_A/", false},
      {OTDR170, {"a"}, "/qe01/Software/RQV467OTDR/HARD_A/programa_principal.bin",
       "RQV467OTDR/HARD_A/programa_principal.bin", "RQV467OTDR/HARD_A/", false},
      // The first power-meter package is fetched from the RQV431OPM path but kept under
      // RQV432PPM, where the upload looks for it.
      {OPM, {"a"}, "/qe01/Software/RQV431OPM/HARD_A/programa_principal.bin", "RQV432PPM/HARD_A/programa_principal.bin",
       "RQV432PPM/HARD_A/", false},
      {OPM, {"c", "d"}, "/qe01/Software/RQV431OPM/HARD_{C}/programa_principal.bin",
       "RQV431OPM/HARD_{C}/programa_principal.bin", "RQV431OPM/HARD_{C}/", false},
      {CPU206, {}, "/qe01/Software/FIRMWARE_E1_TIM/programa_principal.bin",
       "FIRMWARE_E1_TIM/HARD_A/programa_principal.bin", "FIRMWARE_E1_TIM/HARD_A/", false},
  };
  return rules;
}

// The optional second E1 archive, given as remote path, local file and folder. findPackage
// attaches it to every E1 entry.
const PackageFile kE1SecondFile = {"/qe01/Software/RQV527E1/tte1pf.zip", "tte1pf.zip", "RQV527E1/HARD_TT_PF/"};

// Replaces each placeholder and copies every other character; i += 2 plus the loop's step skips
// the three characters. With code "ia", "qeti6{c}.zip" gives "qeti6ia.zip" and
// "RQV638TIM/HARD_{C}/" gives "RQV638TIM/HARD_IA/". Near the end, substr yields fewer than three
// characters, which match nothing.
std::string expand(std::string_view pattern, const std::string& code) {
  const std::string upper = asciiUpper(code);
  std::string text;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.substr(i, 3) == "{c}") {
      text += code;
      i += 2;
    } else if (pattern.substr(i, 3) == "{C}") {
      text += upper;
      i += 2;
    } else {
      text += pattern[i];
    }
  }
  return text;
}

// Any result not listed, a cancelled transfer among them, counts as NoServer.
PackageOutcome outcomeOf(platform::HttpResult result) {
  switch (result) {
    case platform::HttpResult::Ok: return PackageOutcome::Done;
    case platform::HttpResult::NoHandle: return PackageOutcome::NoInternet;
    case platform::HttpResult::LocalFileFailed: return PackageOutcome::NotStored;
    case platform::HttpResult::TooLarge: return PackageOutcome::Refused;
    default: return PackageOutcome::NoServer;
  }
}

// An archive the report blames is Refused; any other failure to unpack is NotStored.
PackageOutcome outcomeOf(const platform::ZipReport& report) {
  if (report.ok()) return PackageOutcome::Done;
  return report.archiveAtFault() ? PackageOutcome::Refused : PackageOutcome::NotStored;
}

}  // namespace

// Polls every 100 ms until the exclusive lock on the turn file is taken, and the returned turn
// holds it. announce runs once, after the first failed try. giveUp is asked each round after that,
// so the wait ends as GivenUp only between tries. A turn file that cannot be made gives
// NoTurnFile.
PackageTurn PackageTurn::wait(const fs::path& programDirectory, const Waiting& waiting) {
  constexpr auto kPollInterval = std::chrono::milliseconds(100);
  const fs::path turnFile = programDirectory / kTurnFile;
  for (bool firstLook = true;; firstLook = false) {
    // Made when missing, also when deleted meanwhile. One made by another user may be read-only
    // to this one, which is enough for the lock.
    std::error_code error;
    if (!fs::exists(turnFile, error)) {
      const int created = platform::file_access::openForAppending(turnFile);
      if (created < 0) return PackageTurn(Refusal::NoTurnFile);
      platform::file_access::closeFile(created);
    }
    if (auto lock = platform::ExclusiveLock::tryTake(turnFile)) return PackageTurn(std::move(*lock));
    if (firstLook && waiting.announce) waiting.announce();
    if (waiting.giveUp && waiting.giveUp()) return PackageTurn(Refusal::GivenUp);
    std::this_thread::sleep_for(kPollInterval);
  }
}

// E1 always looks for "pf", whatever code is asked for. A code that no row lists, such as "b" for
// TIM, gives no entry.
std::optional<PackageEntry> findPackage(EquipmentModel target, const std::string& requested) {
  const std::string code = target == E1 ? "pf" : requested;
  for (const auto& rule : packageRules()) {
    if (rule.target != target) continue;
    if (!rule.codes.empty() && std::find(rule.codes.begin(), rule.codes.end(), code) == rule.codes.end()) continue;
    PackageEntry entry;
    entry.file = {expand(rule.remotePath, code), expand(rule.localFile, code), expand(rule.localFolder, code)};
    entry.unpack = rule.unpack;
    if (target == E1) entry.second = kE1SecondFile;
    return entry;
  }
  return std::nullopt;
}

PackageOutcome fetchPackage(platform::HttpClient& http, const std::string& packageServer,
                            const fs::path& programDirectory, EquipmentModel target, const std::string& code,
                            const platform::HttpTransfer& transfer, const PackageTurn::Waiting& waiting) {
  const auto entry = findPackage(target, code);
  if (!entry) return PackageOutcome::NoEntry;
  // The wait also ends when the transfer's cancel flag is set. The references the lambda captures
  // outlive the wait, which ends inside this call.
  const auto turn = PackageTurn::wait(programDirectory, {waiting.announce, [&] {
                                        return (transfer.cancel && transfer.cancel->load()) ||
                                               (waiting.giveUp && waiting.giveUp());
                                      }});
  // A given-up wait goes through outcomeOf's default and becomes NoServer, as an interrupted
  // transfer does.
  if (turn.refusal() == PackageTurn::Refusal::GivenUp) return outcomeOf(platform::HttpResult::Cancelled);
  if (turn.refusal() == PackageTurn::Refusal::NoTurnFile) return PackageOutcome::NotStored;

  // The folders are made once the server has said yes, so a refused request leaves the
  // disk as it was.
  platform::HttpTransfer first = transfer;
  // Only the first download gets this hook. It makes both folders, so the second archive's folder
  // is there before that download writes.
  first.beforeFirstWrite = [&] {
    std::error_code error;
    fs::create_directories(programDirectory / entry->file.localFolder, error);
    if (entry->second) fs::create_directories(programDirectory / entry->second->localFolder, error);
    return !error;
  };
  const fs::path localFile = programDirectory / entry->file.localFile;
  const auto outcome = outcomeOf(http.download(platform::joinUrl(packageServer, entry->file.remotePath), localFile, first));
  if (outcome != PackageOutcome::Done) return outcome;

  // The second E1 file is optional: when it cannot be fetched nothing of it is stored.
  bool secondStored = false;
  fs::path secondFile;
  // A failed second download only leaves secondStored false; its result is never returned.
  if (entry->second) {
    secondFile = programDirectory / entry->second->localFile;
    secondStored = http.download(platform::joinUrl(packageServer, entry->second->remotePath), secondFile, transfer) ==
                   platform::HttpResult::Ok;
  }
  // A plain file is the package itself and is kept; only archives go on to be unpacked and
  // removed.
  if (!entry->unpack) return PackageOutcome::Done;

  // A failure of the first archive wins, and the second's outcome counts only when the first
  // unpacked. Both archives are removed afterwards whatever the result, a failed second file
  // included.
  auto unpacked = outcomeOf(platform::extractZip(localFile, programDirectory / entry->file.localFolder));
  if (secondStored) {
    const auto second = outcomeOf(platform::extractZip(secondFile, programDirectory / entry->second->localFolder));
    if (unpacked == PackageOutcome::Done) unpacked = second;
  }
  std::error_code ignored;
  fs::remove(localFile, ignored);
  if (!secondFile.empty()) fs::remove(secondFile, ignored);
  return unpacked;
}

}  // namespace kad::online

namespace kad {

TextId failedUpdateMessage(online::PackageOutcome outcome) {
  switch (outcome) {
    case online::PackageOutcome::Refused: return TextId::MsgPackageRefused;
    // A disk that is full or a folder that cannot be written is no fault of the connection.
    case online::PackageOutcome::NotStored: return TextId::MsgPackageNotStored;
    default: return TextId::MsgUpdateFailedInternet;
  }
}

online::PackageOutcome OnlineUpdate::downloadPackage(EquipmentModel target, const std::string& code) {
  // Checking the table first means an unknown pair returns NoEntry without reading the brand file
  // or starting a transfer.
  if (!online::findPackage(target, code)) return online::PackageOutcome::NoEntry;
  const auto servers = online::serversFromBrandFile(s_.brandIni());

  // The bar follows the bytes received against the announced length.
  platform::HttpTransfer transfer;
  transfer.cancel = &transferCancel;
  // Reports the percent of the announced length, capped at 100, so 512 KiB of 2048 KiB gives 25. A
  // server that announces no length leaves the bar as it is.
  transfer.progress = [this](std::uint64_t received, std::uint64_t announced) {
    if (announced == 0) return;
    s_.progress.setCurrent(static_cast<int>(std::min<std::uint64_t>(received * 100 / announced, 100)), 100);
  };
  // A fetch for a connected unit waits for another uploader's no longer than the connection lasts.
  const bool forAConnection = !s_.connection.closed();
  const online::PackageTurn::Waiting waiting{
      [this] { s_.log.append(s_.text(TextId::MsgWaitingForPackageFetch)); },
      [this, forAConnection] { return forAConnection && s_.connection.closed(); }};
  // Starts as NoInternet and is overwritten by the fetch's result.
  auto outcome = online::PackageOutcome::NoInternet;
  ui::runWork(runTransfer, [&] {
    platform::HttpClient http{std::string(online::kOnlineAgent)};
    outcome = online::fetchPackage(http, servers.package, s_.files.written(), target, code, transfer, waiting);
  });

  // No entry, a package that could not be stored whole or one refused: the caller's box says it.
  if (outcome == online::PackageOutcome::NoInternet) {
    // Only the two unreachable outcomes are told here. A given-up wait or a cancelled transfer
    // arrives as NoServer and is told as a server connection error.
    tellUnreachable(TextId::MsgOnlineSearchError);
  } else if (outcome == online::PackageOutcome::NoServer) {
    tellUnreachable(TextId::MsgServerConnectError);
  }
  return outcome;
}

}  // namespace kad
