/*
 * Compares the online version list with the brand file's local versions and fetches what is newer.
 * Atualiz_AgoraClick arms updateCheck_ and calls funcaoAtualizaSoftware, which loads the list, may
 * hand the program to the updater, then walks kModelUpdates in order. For each model it fetches
 * every code that parseEquipmentList reads from its [Equipment] entry, and it records the new
 * version only once all of them are in place.
 */
#include "online/update_check.h"

#include <array>

#include "online/version_list.h"
#include "core/config_keys.h"
#include "online/online_update.h"

namespace kad::online {

// Each code is the text before a dot, with the first character after the previous dot dropped; the
// first code starts after the "0" of "$0", or after the list's first character when there is no
// "$0". For "x$0ab.;cd.e" the codes are "ab" and "cd". Text after the last dot is ignored, and two
// dots in a row give an empty code.
std::vector<std::string> parseEquipmentList(std::string_view list) {
  std::vector<std::string> types;
  const auto marker = list.find("$0");
  std::size_t entry = marker == std::string_view::npos ? 0 : marker + 1;
  while (entry < list.size()) {
    const auto dot = list.find('.', entry);
    if (dot == std::string_view::npos) break;
    types.emplace_back(list.substr(entry + 1, dot > entry ? dot - entry - 1 : 0));
    entry = dot + 1;
  }
  return types;
}

}  // namespace kad::online

namespace kad {

namespace {

using enum EquipmentModel;
using online::VersionRow;

// The models the check compares, in this order.
struct ModelUpdate {
  VersionRow row;  // online text and local [Version] key
  TextId question;
  TextId logLine;
  // The key in the brand file's [Equipment] section; the three OTDR rows share one key, so each
  // fetches the same codes for its own target.
  const char* equipmentKey;
  EquipmentModel target;
};

constexpr std::array<ModelUpdate, 12> kModelUpdates = {{
    {online::RowE1, TextId::MsgAskNewSoftwareE1, TextId::MsgUpdatingFilesE1, config::kHardE1, E1},
    {online::RowTIM, TextId::MsgAskNewSoftwareTIM, TextId::MsgUpdatingFilesTIM, config::kHardTim, TIM},
    {online::RowTIMSK, TextId::MsgAskNewSoftwareTIMSK, TextId::MsgUpdatingFilesTIMSK, config::kHardTimsk, TIMSK},
    {online::RowDSL2, TextId::MsgAskNewSoftwareDSL2, TextId::MsgUpdatingFilesDSL2, config::kHardDsl2, DSL2},
    {online::RowTP, TextId::MsgAskNewSoftwareTP, TextId::MsgUpdatingFilesTP, config::kHardTp, TP},
    {online::RowCATV, TextId::MsgAskNewSoftwareCATV, TextId::MsgUpdatingFilesCATV, config::kHardCatv, CATV},
    {online::RowMegometro, TextId::MsgAskNewSoftwareMeg, TextId::MsgUpdatingFilesMeg, config::kHardMegometro,
     MEGOMETRO},
    {online::RowOTDR, TextId::MsgAskNewSoftwareOTDR150, TextId::MsgUpdatingFilesOTDR150, config::kHardOtdr, OTDR},
    {online::RowOTDR160, TextId::MsgAskNewSoftwareOTDR160, TextId::MsgUpdatingFilesOTDR160, config::kHardOtdr,
     OTDR160},
    {online::RowOTDR170, TextId::MsgAskNewSoftwareOTDR170, TextId::MsgUpdatingFilesOTDR170, config::kHardOtdr,
     OTDR170},
    {online::RowOPM, TextId::MsgAskNewSoftwareOPM, TextId::MsgUpdatingFilesOPM, config::kHardOpm, OPM},
    {online::RowFirmware, TextId::MsgAskNewSoftwareFirmware, TextId::MsgUpdatingFilesFirmware, config::kFirmCpu206,
     CPU206},
}};

constexpr const char* kUpdaterProgram = "kad-updater";

}  // namespace

// A menu call forgets that an unreachable server was already reported, so the operator sees the
// error again. Other calls clear reportResult and stay silent unless a model is actually
// downloaded.
void OnlineUpdate::Atualiz_AgoraClick(bool fromMenu) {
  if (fromMenu) unreachableTold_ = false;  // asked for: the operator hears the answer
  updateCheck_.programCheckArmed = true;
  if (!fromMenu) updateCheck_.reportResult = false;
  funcaoAtualizaSoftware();
}

// Returns false only when a model's download failed or its equipment list was empty; a check that
// finds nothing, or cannot load the list, returns true. differs ignores rows that are empty on
// either side, and confirmed asks only when askBeforeDownload is set.
bool OnlineUpdate::funcaoAtualizaSoftware() {
  auto& state = updateCheck_;
  const auto& online = versions_.online;
  const auto& local = versions_.local;
  const auto differs = [&](int row) { return online[row] != local[row] && !local[row].empty() && !online[row].empty(); };
  const auto confirmed = [&](TextId question) {
    return !state.askBeforeDownload ||
           s_.dialogs.messageBox(s_.text(TextId::TitleInformation), s_.text(question), ui::Buttons::YesNo,
                                ui::Icon::Information) == ui::Answer::Yes;
  };

  // Without the list there is nothing to compare: the server message is all the operator sees.
  if (!versoesEquipamentosOnline()) {
    state = online::UpdateCheckState{};
    return true;
  }

  bool success = true;
  // Kept when a model's equipment list is empty: nothing was fetched, yet the run still counts as
  // failed.
  TextId failureMessage = TextId::MsgUpdateFailedInternet;
  // A version whose package held no program for this system is not offered again.
  const bool programRefused =
      !online[online::RowProgram].empty() &&
      online[online::RowProgram] == s_.brandIni().readString(config::kVersion, config::kRefusedProgramVersion, "");
  // The "no updates" box needs a reported check, an empty KAD row, and a program that is either
  // current or refused; the loop below also requires every model to be current or absent locally.
  bool nothingToDo = state.reportResult && online[online::RowKad].empty() &&
                     (online[online::RowProgram] == local[online::RowProgram] || programRefused);
  for (const auto& model : kModelUpdates) {
    nothingToDo = nothingToDo && (online[model.row] == local[model.row] || local[model.row].empty());
  }
  if (nothingToDo) {
    s_.dialogs.messageBox(s_.text(TextId::TitleInformation), s_.text(TextId::MsgNoUpdates), ui::Buttons::Ok,
                         ui::Icon::Information);
  } else {
    // The program itself: the updater replaces it; this run still goes on meanwhile.
    if (state.programCheckArmed && differs(online::RowProgram) && !programRefused &&
        confirmed(TextId::MsgAskNewProgram)) {
      s_.loop.quit();
      s_.processes.start(s_.programDir / kUpdaterProgram, {}, s_.programDir);
    }

    // The first failed model ends the loop; later models are neither asked about nor fetched, and
    // they keep their old local versions.
    for (const auto& model : kModelUpdates) {
      if (!success) break;
      if (!differs(model.row) || !confirmed(model.question)) continue;
      success = false;
      state.reportResult = true;
      const auto list = s_.brandIni().readString(config::kEquipment, model.equipmentKey, "");
      if (!list.empty()) {
        s_.log.append(s_.text(model.logLine));
        // A list with no complete entry downloads nothing and leaves the run failed.
        for (const auto& type : online::parseEquipmentList(list)) {
          const auto outcome = downloadPackage(model.target, type);
          success = outcome == online::PackageOutcome::Done;
          if (!success) {
            failureMessage = failedUpdateMessage(outcome);
            break;
          }
        }
      }
      if (success) {
        s_.log.append(s_.text(TextId::MsgUpdateFinished));
        // The version is written only after every package of the model arrived, so a failed model
        // still differs on the next check and is offered again.
        s_.brandIni().writeString(config::kVersion, online::kVersionEntries[model.row].localKey, online[model.row]);
      }
    }

    if (state.reportResult) {
      if (success) {
        s_.dialogs.messageBox(s_.text(TextId::TitleInformation), s_.text(TextId::MsgLocalFilesUpdated), ui::Buttons::Ok,
                             ui::Icon::Information);
      } else {
        s_.log.append(s_.text(TextId::MsgUpdateFailed));
        s_.dialogs.messageBox(s_.text(TextId::TitleError), s_.text(failureMessage), ui::Buttons::Ok,
                             ui::Icon::Information);
      }
    }
  }
  state = online::UpdateCheckState{};
  return success;
}

}  // namespace kad
