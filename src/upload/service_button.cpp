#include "upload/service_button.h"

namespace kad {

namespace {
// The TIM units' refusal on USB, in the words the window has always used.
constexpr const char* kSerialOnly = "Dispon?vel apenas via serial!";
}  // namespace

void ServiceButton::ButEspecialClick() {
  using enum EquipmentModel;
  const EquipmentModel model = normalizedModel(sub_.models.currentModel());
  const LinkMode link = sub_.links.linkMode();
  switch (model) {
    case E1:
    case T1:
    case DSL2:
      if (link == LinkMode::Ethernet && sub_.unit.identity().UnitRevision > 1 && sub_.preparation.sendDateTime) {
        sub_.preparation.sendDateTime();
      }
      break;
    case TIM:
    case TIMSK:
      if (link == LinkMode::USB) {
        s_.dialogs.showOk(s_.text(TextId::TitleError), kSerialOnly, ui::Icon::Error);
        return;
      }
      if (unlockFlashWriting) unlockFlashWriting();
      break;
    case TP:
      s_.log.append(s_.text(TextId::MsgDateTimeWillUpdate));
      sub_.tp.state().timeSyncRequested = true;
      break;
    default:
      break;
  }
}

}  // namespace kad
