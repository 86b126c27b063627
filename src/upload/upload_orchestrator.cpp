// The upload of one connected unit, from the page-set check to "Operation complete.".
#include "upload/upload_orchestrator.h"

namespace kad {

bool UploadOrchestrator::checkPageSetBeforeUpload(const UploadPlan& plan) {
  // The TP needs no page-set check here on any link. The other cases depend on the link.
  if (normalizedModel(plan.model) == EquipmentModel::TP) return true;
  // On USB the unit's own file is the check: it must still be there and readable.
  if (plan.link == LinkMode::USB) return usb_.ReadUnitFile(plan.model, plan.options.selectModules);
  return pages_.CheckPageSetForUnit(plan);
}

UploadOutcome UploadOrchestrator::RunUpload(const UploadPlan& plan) {
  // When a link routine returns false, the upload returns Failed with no further message here.
  if (!checkPageSetBeforeUpload(plan)) {
    s_.showError(FailureReason::PageFileRefused, TextId::MsgFolderLacksFiles);
    return UploadOutcome::Failed;
  }
  switch (plan.link) {
    case LinkMode::USB:
      if (!usb_.RunUsbUpload(plan)) return UploadOutcome::Failed;
      // `uploadFinished` is set before the end of the connection on USB, Ethernet and serial. The
      // TP path ends the connection without setting it.
      s_.connection.uploadFinished = true;
      s_.connection.end();
      s_.log.append(s_.text(TextId::MsgOperationComplete));
      s_.log.append(s_.text(TextId::MsgUnitDisconnected));
      s_.dialogs.messageBox(s_.text(TextId::TitleInformation), s_.text(TextId::MsgOperationComplete), ui::Buttons::Ok,
                            ui::Icon::Information);
      return UploadOutcome::Completed;
    case LinkMode::Ethernet:
      if (plan.model == EquipmentModel::TP) {
        if (!tpUpdate_.RunPackageUpdate(plan)) return UploadOutcome::Failed;
        s_.connection.end();
        s_.log.append(s_.text(TextId::MsgOperationComplete));
        s_.dialogs.messageBox(s_.text(TextId::TitleInformation), s_.text(TextId::MsgOperationComplete),
                              ui::Buttons::Ok, ui::Icon::Information);
        return UploadOutcome::Completed;
      }
      if (!ethernet_.RunEthernetUpload(plan)) return UploadOutcome::Failed;
      s_.progress.fillBoth();
      s_.connection.uploadFinished = true;
      s_.connection.end();
      s_.log.append(s_.text(TextId::MsgFlashWritten));
      s_.log.append(s_.text(TextId::MsgOperationComplete));
      s_.dialogs.messageBox(s_.text(TextId::TitleInformation), s_.text(TextId::MsgOperationComplete), ui::Buttons::Ok,
                            ui::Icon::Information);
      return UploadOutcome::Completed;
    case LinkMode::Serial:
      if (!serial_.RunSerialUpload(plan)) return UploadOutcome::Failed;
      // Page 0 is written: nothing is left to resume.
      if (InterruptionRecord::keptFor(plan.options)) record_.ClearInterruptionRecord();
      s_.progress.fillBoth();
      s_.connection.uploadFinished = true;
      s_.log.append(s_.text(TextId::MsgFlashWritten));
      s_.connection.end();
      s_.log.append(s_.text(TextId::MsgOperationComplete));
      s_.dialogs.messageBox(s_.text(TextId::TitleInformation), s_.text(TextId::MsgOperationComplete), ui::Buttons::Ok,
                            ui::Icon::Information);
      return UploadOutcome::Completed;
  }
  // Reached only for a link value outside the three cases.
  return UploadOutcome::Failed;
}

}  // namespace kad
