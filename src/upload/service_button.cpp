#include "upload/service_button.h"

#include "core/config_keys.h"

namespace kad {

namespace {
// The TIM units' refusal on USB, in the words the window has always used.
constexpr const char* kSerialOnly = "Dispon?vel apenas via serial!";
// The program that unlocks a TIM unit's FLASH writing, and where it runs in the unit's RAM.
constexpr const char* kUnlockProgram = "gravafla.tag";
constexpr std::uint16_t kUnlockAddress = 0xC100;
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
      unlockFlashWriting();
      break;
    case TP:
      s_.log.append(s_.text(TextId::MsgDateTimeWillUpdate));
      sub_.tp.state().timeSyncRequested = true;
      break;
    default:
      break;
  }
}

void ServiceButton::unlockFlashWriting() {
  s_.view.EditPag.setText("0");
  sub_.pages.pageSet().currentPage = 0;
  // The engineering build writes from the chosen firmware folder, so one must be chosen and known.
  if (s_.profile == ProfileEngineering && !sub_.folders.chosenFolder()) return;

  UploadPlan plan;
  plan.model = sub_.models.currentModel();
  plan.link = sub_.links.linkMode();
  plan.profile = s_.profile;
  plan.programDir = s_.programDir;
  // A file that cannot be loaded has been reported, and the connection ended, by the loader.
  if (!sub_.pages.LoadPageFile(s_.programDir / kUnlockProgram, plan)) return;
  const PageSetState& pageSet = sub_.pages.pageSet();
  const BlockPageFlags flags{.x50rLoaded = pageSet.x50rLoaded,
                             .secondHalfPending = pageSet.halfPending,
                             .loaderChecked = s_.view.chkLoader.checked(),
                             .timFamily = traitsOf(plan.model).timFamily};
  const auto& words = sub_.pages.image().words;
  // A line lost on the way leaves the program incomplete in the unit: that is no unlock.
  if (sub_.serial.WriteBlock(words, kUnlockAddress, 0, 0, words.size(), flags) && !sub_.serial.lineLost()) {
    s_.log.append(s_.text(TextId::MsgGravaFlaLoaded));
    return;
  }
  s_.connection.end();
  if (s_.connection.userCancelled.exchange(false)) {
    s_.dialogs.showOk(s_.text(TextId::TitleWarning), s_.text(TextId::MsgOperationAborted), ui::Icon::Warning);
  } else {
    s_.showError(FailureReason::TransferFailed, TextId::MsgGravaFlaError);
  }
  s_.log.append(s_.text(TextId::MsgGravaFlaError));
}

}  // namespace kad
