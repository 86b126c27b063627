/*
 * Reads the server's version list into the online column of the version table and the brand file's
 * [Version] entries into the local column. loadVersionList fetches the text, refuses it unless it
 * names the program row, and parses it with parseVersionList. versoesEquipamentosOnline runs that
 * fetch as cancellable work and tells the operator of a failure once.
 */
#include "online/version_list.h"

#include "online/servers.h"
#include "platform/ini_file.h"
#include "online/online_update.h"

namespace kad::online {

// Indexed by VersionRow: the entry at RowE1 must be the E1 row, and so on for every row.
const std::array<VersionEntry, kVersionRowCount> kVersionEntries = {{
    {"KAD_RQV527E1PU", "VER_KAD_RQV527E1PU"},
    {"KAD", ""},
    {"RQV527E1", "VER_E1"},
    {"RQV638TIM", "VER_TIM"},
    {"RQV638TIMSK", "VER_TIMSK"},
    {"RQV749DSL2+", "VER_DSL2"},
    {"RQV183TP", "VER_TP"},
    {"RQV851CATV", "VER_CATV"},
    {"RQV962M", "VER_MEGOMETRO"},
    {"RQV465OTDR", "VER_OTDR"},
    {"RQV466OTDR", "VER_160_OTDR"},
    {"RQV467OTDR", "VER_170_OTDR"},
    {"RQV431-OPM", "VER_OPM"},
    {"Firmware E1/TIM", "HARD_CPU206"},
}};

std::string takeEntryValue(std::string_view& cursor, std::string_view entryName) {
  const auto found = cursor.find(entryName);
  if (found != std::string_view::npos) cursor.remove_prefix(found);
  const auto nameLineEnd = cursor.find('\n');
  // For the text "A\n1\nB\n2\n" and the name "B", the cursor moves to "B" and then past its line
  // end, and "2" is returned with the cursor left at "2\n".
  cursor.remove_prefix(nameLineEnd == std::string_view::npos ? cursor.size() : nameLineEnd + 1);
  const auto valueEnd = cursor.find('\n');
  if (valueEnd == std::string_view::npos) return {};
  std::string_view value = cursor.substr(0, valueEnd);
  value = value.substr(0, value.find('\r'));
  return std::string(value);
}

std::string normalizeLineEnds(std::string_view content) {
  std::string text;
  text.reserve(content.size());
  for (std::size_t at = 0; at < content.size(); ++at) {
    if (content[at] != '\r') {
      text += content[at];
    } else if (at + 1 >= content.size() || content[at + 1] != '\n') {
      text += '\n';
    }
  }
  return text;
}

std::array<std::string, kVersionRowCount> parseVersionList(std::string_view content) {
  std::array<std::string, kVersionRowCount> values;
  const std::string text = normalizeLineEnds(content);
  std::string_view cursor = text;
  for (int row = 0; row < kVersionRowCount; ++row) values[row] = takeEntryValue(cursor, kVersionEntries[row].entryName);
  return values;
}

VersionListOutcome loadVersionList(platform::HttpClient& http, const std::string& updateServer,
                                   const platform::IniFile& brandIni, VersionTable& table,
                                   const platform::HttpTransfer& transfer) {
  std::string content;
  const auto result = http.fetchText(platform::joinUrl(updateServer, std::string(kVersionListPath)), content,
                                     kMaxVersionListBytes, transfer);
  // No handle means the client could not be set up; every other failure is put down to the server.
  if (result == platform::HttpResult::NoHandle) return VersionListOutcome::NoInternet;
  if (result != platform::HttpResult::Ok) return VersionListOutcome::NoServer;
  // A text that does not name the program's own row (an error page, a binary) is no version
  // list: refused as an unreachable list is, so no empty version is ever taken from it.
  if (content.find(kVersionEntries[RowProgram].entryName) == std::string::npos) return VersionListOutcome::NoServer;

  // The table changes only after every check has passed, so a failed fetch keeps the last values.
  // The KAD row has no local key, so its local text is left as it was.
  table.online = parseVersionList(content);
  for (int row = 0; row < kVersionRowCount; ++row) {
    const auto key = kVersionEntries[row].localKey;
    if (!key.empty()) table.local[row] = brandIni.readString("Version", key, "");
  }
  return VersionListOutcome::Loaded;
}

}  // namespace kad::online

namespace kad {

bool OnlineUpdate::versoesEquipamentosOnline() {
  const auto servers = online::serversFromBrandFile(s_.brandIni());
  auto outcome = online::VersionListOutcome::NoInternet;
  platform::HttpTransfer transfer;
  transfer.cancel = &transferCancel;
  ui::runWork(runTransfer, [&] {
    platform::HttpClient http{std::string(online::kOnlineAgent)};
    outcome = online::loadVersionList(http, servers.update, s_.brandIni(), versions_, transfer);
  });
  if (outcome == online::VersionListOutcome::NoInternet) {
    tellUnreachable(TextId::MsgOnlineSearchError);
  } else if (outcome == online::VersionListOutcome::NoServer) {
    tellUnreachable(TextId::MsgServerConnectError);
  }
  return outcome == online::VersionListOutcome::Loaded;
}

void OnlineUpdate::tellUnreachable(TextId message) {
  // Only the first unreachable-server error is shown; later ones stay silent until a menu check
  // clears unreachableTold_.
  if (unreachableTold_) return;
  unreachableTold_ = true;
  s_.dialogs.messageBox(s_.text(TextId::TitleError), s_.text(message), ui::Buttons::Ok, ui::Icon::Error);
}

}  // namespace kad
