// The interruption record of a serial upload and the offer to resume from it.
#include "upload/interruption_record.h"

#include "core/config_keys.h"

namespace kad {

bool InterruptionRecord::present() const { return s_.programIni().sectionExists(config::kErroSerial); }

void InterruptionRecord::OfferResume(const UploadPlan& plan) {
  if (plan.link != LinkMode::Serial || !keptFor(plan.options) || !present()) return;
  if (s_.dialogs.askYesNo(s_.text(TextId::TitleInformation), s_.text(TextId::MsgAskResume), ui::Icon::Information)) {
    s_.connection.resumeRequested = true;
  } else {
    ClearInterruptionRecord();
  }
}

int InterruptionRecord::ResumeStartPage(int defaultPage) const {
  return s_.programIni().readInteger(config::kErroSerial, config::kPagina, defaultPage);
}

void InterruptionRecord::ClearInterruptionRecord() {
  s_.connection.resumeRequested = false;
  s_.programIni().eraseSection(config::kErroSerial);
}

void InterruptionRecord::write(int page) { s_.programIni().writeInteger(config::kErroSerial, config::kPagina, page); }

}  // namespace kad
