// The interruption record of a serial upload and the offer to resume from it.
#include "upload/interruption_record.h"

#include <charconv>
#include <cstdio>

#include "core/config_keys.h"
#include "core/text_util.h"

namespace kad {

namespace {

// A piece of a key as the configuration file takes it whatever the unit holds: every byte but
// letters, digits, '.', '-' and '_' as %XX, so that no two units share a key.
std::string keyPiece(const std::string& text) {
  std::string piece;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || c == '.' ||
        c == '-' || c == '_') {
      piece += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      piece += escaped;
    }
  }
  return piece;
}

}  // namespace

std::string InterruptionRecord::unitKey() const {
  const UnitIdentity unit = unit_.identity();
  // The serial and Ethernet links read the client name with a blank after each word, the USB
  // link without: the key takes it without blanks at its ends, so that each link finds the record.
  const std::string& name = unit.clientName;
  const auto first = name.find_first_not_of(' ');
  const auto last = name.find_last_not_of(' ');
  const std::string client = first == std::string::npos ? "" : name.substr(first, last - first + 1);
  return std::to_string(unit.UnitFamilyCode) + "/" + keyPiece(unit.serialNumber) + "/" + keyPiece(client);
}

bool InterruptionRecord::present() const { return s_.programIni().keyExists(config::kErroSerial, unitKey()); }

std::optional<InterruptionRecord::Stop> InterruptionRecord::recorded() const {
  const std::string value = s_.programIni().readString(config::kErroSerial, unitKey(), "");
  const char* const end = value.data() + value.size();
  Stop stop;
  const auto [afterPage, pageError] = std::from_chars(value.data(), end, stop.page);
  if (pageError != std::errc() || value.empty()) return std::nullopt;
  std::uint64_t pageSet = 0;
  if (afterPage != end && *afterPage == '/') {
    const auto [afterSet, setError] = std::from_chars(afterPage + 1, end, pageSet, 16);
    if (setError == std::errc() && afterSet == end) stop.pageSet = pageSet;
  }
  return stop;
}

void InterruptionRecord::OfferResume(const UploadPlan& plan, std::optional<std::uint64_t> pageSet) {
  if (plan.link != LinkMode::Serial || !keptFor(plan.options) || !present()) return;
  const std::optional<Stop> stop = recorded();
  if (!stop) return ClearInterruptionRecord();  // no page in it: nothing to go on from
  const bool samePageSet = stop->pageSet && stop->pageSet == pageSet;
  std::string stoppedAt = s_.text(samePageSet ? TextId::MsgResumeFromPage : TextId::MsgResumeOtherPageSet);
  replaceAll(stoppedAt, "{page}", std::to_string(stop->page));
  s_.log.append(stoppedAt);
  if (samePageSet &&
      s_.dialogs.askYesNo(s_.text(TextId::TitleInformation), s_.text(TextId::MsgAskResume), ui::Icon::Information)) {
    s_.connection.resumeRequested = true;
  } else {
    ClearInterruptionRecord();
  }
}

int InterruptionRecord::ResumeStartPage(int defaultPage) const {
  const std::optional<Stop> stop = recorded();
  return stop ? stop->page : defaultPage;
}

void InterruptionRecord::ClearInterruptionRecord() {
  s_.connection.resumeRequested = false;
  auto& ini = s_.programIni();
  if (!ini.sectionExists(config::kErroSerial)) return;
  ini.eraseKey(config::kErroSerial, unitKey());
  if (ini.keyExists(config::kErroSerial, config::kPagina)) ini.eraseKey(config::kErroSerial, config::kPagina);
}

void InterruptionRecord::write(int page, std::optional<std::uint64_t> pageSet) {
  std::string value = std::to_string(page);
  if (pageSet) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(*pageSet));
    value += std::string("/") + hex;
  }
  s_.programIni().writeString(config::kErroSerial, unitKey(), value);
}

}  // namespace kad
