#include "cli_write_options.h"

#include "core/link_table.h"
#include "core/profile.h"

namespace kad::cli {
namespace {

// A box the operator can tick: enabled, and every group around it enabled too.
bool operable(const ui::Control& control) {
  for (const ui::Control* c = &control; c; c = c->parent()) {
    if (!c->enabled()) return false;
  }
  return true;
}

std::string linkName(LinkMode link) {
  const LinkRow* row = linkRow(link);
  return row ? std::string(row->title) : "selected";
}

}  // namespace

std::optional<std::string> tickWriteOptions(TKadMain& main, const WriteChoices& write) {
  auto refused = [&](const char* option, const ui::Control& box) {
    return std::string(option) + ": \"" + box.caption() + "\" is disabled for " +
           main.text(modelCaptionId(main.models().currentModel())) + " on the " + linkName(main.links().linkMode()) +
           " link in this build (profile " + KAD_CLI_PROFILE + ") with the options ticked before it";
  };
  const auto& v = main.view();
  auto tick = [&](bool wanted, const char* option, ui::Control& box) -> std::optional<std::string> {
    if (!wanted) return std::nullopt;
    if (!operable(box)) return refused(option, box);
    if (!box.checked()) box.click();
    return std::nullopt;
  };

  // Only the engineering builds let an operator erase a unit's calibration, and they ask first:
  // no window of the other builds reaches the box, so neither does the console.
  if (write.eraseCalibration && main.profile() != ProfileEngineering) {
    return "--erase-calibration: \"" + v.chkApagar.caption() + "\" is offered only by the engineering builds, not " +
           "by this one (profile " + KAD_CLI_PROFILE + "); the unit's calibration is kept";
  }
  if (auto error = tick(write.loader, "--loader", v.chkLoader)) return error;
  if (auto error = tick(write.allPages, "--all-pages", v.chkAllPages)) return error;
  if (write.onlyPage) {
    if (auto error = tick(true, "--only-page", v.chkPageX)) return error;
    ui::Control& page = v.EditPag;
    const std::string number = std::to_string(*write.onlyPage);
    if (page.text() != number) {
      if (!operable(page)) return "--only-page: the page number of \"" + v.chkPageX.caption() + "\" stays " +
                                  page.text() + " in this build (profile " + KAD_CLI_PROFILE + ")";
      page.userSetText(number);
      page.userExit();
    }
  }
  if (auto error = tick(write.calibrationPage, "--calibration-page", v.chkGravComPagCalib)) return error;
  if (auto error = tick(write.eraseCalibration, "--erase-calibration", v.chkApagar)) return error;
  if (auto error = tick(write.selectModules, "--select-modules", v.chkSelModulos)) return error;
  if (main.links().linkMode() != LinkMode::Ethernet) return tick(write.syncTime, "--sync-time", v.chkDataHora);
  // The extras group is disabled in every build only because no build shows it; the model and
  // link selection keep its date-and-time box enabled where the box means something, and the
  // connection and "Gravar páginas" read the box whatever its group.
  if (!write.syncTime) return std::nullopt;
  ui::Control& extrasBox = v.chkSincDataHora;
  if (!extrasBox.enabled()) return refused("--sync-time", extrasBox);
  if (!extrasBox.checked()) extrasBox.click();
  return std::nullopt;
}

}  // namespace kad::cli
