// The interruption record of a serial upload and the offer to resume from it.
#include "upload/interruption_record.h"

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
  return std::to_string(unit.UnitFamilyCode) + "/" + keyPiece(unit.serialNumber) + "/" + keyPiece(unit.clientName);
}

bool InterruptionRecord::present() const { return s_.programIni().keyExists(config::kErroSerial, unitKey()); }

void InterruptionRecord::OfferResume(const UploadPlan& plan) {
  if (plan.link != LinkMode::Serial || !keptFor(plan.options) || !present()) return;
  std::string stoppedAt = s_.text(TextId::MsgResumeFromPage);
  replaceAll(stoppedAt, "{page}", std::to_string(ResumeStartPage(0)));
  s_.log.append(stoppedAt);
  if (s_.dialogs.askYesNo(s_.text(TextId::TitleInformation), s_.text(TextId::MsgAskResume), ui::Icon::Information)) {
    s_.connection.resumeRequested = true;
  } else {
    ClearInterruptionRecord();
  }
}

int InterruptionRecord::ResumeStartPage(int defaultPage) const {
  return s_.programIni().readInteger(config::kErroSerial, unitKey(), defaultPage);
}

void InterruptionRecord::ClearInterruptionRecord() {
  s_.connection.resumeRequested = false;
  auto& ini = s_.programIni();
  if (!ini.sectionExists(config::kErroSerial)) return;
  ini.eraseKey(config::kErroSerial, unitKey());
  if (ini.keyExists(config::kErroSerial, config::kPagina)) ini.eraseKey(config::kErroSerial, config::kPagina);
}

void InterruptionRecord::write(int page) { s_.programIni().writeInteger(config::kErroSerial, unitKey(), page); }

}  // namespace kad
