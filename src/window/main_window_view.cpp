/*
 * Binds the typed view structs to a built form by looking up each control by its name once, when
 * the view is constructed. The control macro expands to one reference member per name, and the
 * grouped arrays hold the addresses of those members, so the arrays must stay declared after the
 * macro's members. The link radios follow the rows of the link table.
 */
#include "window/main_window_view.h"

namespace kad {
namespace {

std::vector<ui::Control*> radiosOf(ui::Form& built, std::span<const LinkRow> links) {
  std::vector<ui::Control*> radios;
  // One radio per link row, in table order, so linkRadios[i] belongs to linkTable()[i].
  for (const LinkRow& row : links) radios.push_back(&built[row.radioName]);
  return radios;
}

}  // namespace

// The one place where the main window's controls are found by their names.
MainWindowView::MainWindowView(ui::Form& built)
    : form(built),
#define KAD_BIND_CONTROL(name) name(built[#name]),
      KAD_MAIN_WINDOW_CONTROLS(KAD_BIND_CONTROL)
#undef KAD_BIND_CONTROL
      operatorFields{&EditNomeCliente, &MaskNSerie, &EditTipoHard, &EditCPU,
                     &EditEquip,       &EditBateria, &EditDisplay, &EditSliver},
      hardwareEdits{&EditCPU, &EditEquip, &EditBateria, &EditDisplay, &EditSliver},
      hardwareLabels{&lblCPU, &lblEQUIP, &lblBAT, &lblDISPLAY, &lblSLIVER},
      comRadios{&RadioCOM1, &RadioCOM2, &RadioCOM3, &RadioCOM4, &RadioCOM5, &RadioCOM6, &RadioCOM7, &RadioCOM8},
      modelRadios{&RadioOPM,  &RadioOTDR, &Radio160OTDR, &Radio170OTDR, &RadioE1,        &RadioT1, &RadioTIM,
                  &RadioTIMSK, &RadioDSL2, &RadioCATV,   &RadioMEGOMETRO, &RadioTP, &RadioFirmCpu206},
      linkRadios(radiosOf(built, linkTable())) {}

ui::Control* MainWindowView::linkRadio(LinkMode mode) const {
  const LinkRow* row = linkRow(mode);
  // A mode with no row gives nullptr; a mode with a row looks up its radio by name in the form on
  // every call.
  return row ? &form[row->radioName] : nullptr;
}

LanguageView::LanguageView(ui::Form& built)
    : form(built),
      RadioPTBR(built["RadioPTBR"]),
      RadioEnglish(built["RadioEnglish"]),
      ButOK(built["ButOK"]),
      ButCancelar(built["ButCancelar"]) {}

}  // namespace kad
