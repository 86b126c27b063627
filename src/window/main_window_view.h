#pragma once
#include <array>
#include <vector>

#include "core/equipment_model.h"
#include "core/link_mode.h"
#include "core/link_table.h"
#include "ui/form.h"

namespace kad {

// Every control of the main window, by the name the window gives it.
#define KAD_MAIN_WINDOW_CONTROLS(X)                                                                            \
  X(MainMenu1) X(Configura) X(Ver_atualiz) X(Atualiz_Agora) X(Atualiz_sempre) X(Servico1) X(Historico1) X(Lingua1) X(Ajuda1) \
  X(AjudadoKAD1) X(Sobre1) X(GroupGeral) X(Label1) X(ComboDir) X(ButAdicionar) X(ButRemover) X(lblAtual)       \
  X(ProgressAtual) X(lblPorcAtual) X(lblTotal) X(ProgressTotal) X(lblPorcTotal) X(GroupStatus) X(ListStatus)  \
  X(ButSalvar) X(ButLimpar) X(ButIniciar) X(ButCancelar) X(ButApagaCampos) X(ButPaginas) X(LabelStatus)       \
  X(GroupCliente) X(Label4) X(EditNomeCliente) X(Label5) X(MaskNSerie) X(lblTipoHard) X(EditTipoHard)         \
  X(GroupHardware) X(lblCPU) X(lblEQUIP) X(lblBAT) X(lblDISPLAY) X(lblSLIVER) X(EditCPU) X(EditEquip)         \
  X(EditBateria) X(EditDisplay) X(EditSliver) X(botaoZ) X(GroupModulos) X(Label2) X(Label3) X(StringGrid)     \
  X(GroupEquip) X(RadioE1) X(RadioT1) X(RadioTIM) X(RadioTIMSK) X(RadioDSL2) X(RadioTP) X(RadioCATV)          \
  X(RadioOPM) X(RadioMEGOMETRO) X(RadioOTDR) X(Radio160OTDR) X(Radio170OTDR) X(RadioFirmCpu206)               \
  X(RadioButton1) X(GroupModo) X(RadioSerial) X(RadioEthernet) X(RadioUSB) X(GroupCOM) X(RadioCOM1)           \
  X(RadioCOM2) X(RadioCOM3) X(RadioCOM4) X(RadioCOM5) X(RadioCOM6) X(RadioCOM7) X(RadioCOM8) X(GroupOpcoes)   \
  X(chkAllPages) X(chkPageX) X(EditPag) X(chkLoader) X(chkApagar) X(chkGravComPagCalib) X(chkDataHora)        \
  X(ButEspecial) X(GroupBoxExtras) X(chkSincDataHora) X(chkSelModulos) X(DornLogo) X(NebLogo) X(Conta_Tempo)  \
  X(portWatch)

using ControlList = std::initializer_list<ui::Control*>;

// The main window's controls as typed members, bound once to a built form: the engine reaches
// every control through here, so a misspelt control does not compile.
struct MainWindowView {
  explicit MainWindowView(ui::Form& form);
  MainWindowView(const MainWindowView&) = delete;
  MainWindowView& operator=(const MainWindowView&) = delete;

  ui::Form& form;
#define KAD_DECLARE_CONTROL(name) ui::Control& name;
  KAD_MAIN_WINDOW_CONTROLS(KAD_DECLARE_CONTROL)
#undef KAD_DECLARE_CONTROL

  // The eight operator fields, in the order the window lists them.
  std::array<ui::Control*, 8> operatorFields;
  // The five hardware-version edits and their labels, top to bottom as built.
  std::array<ui::Control*, 5> hardwareEdits;
  std::array<ui::Control*, 5> hardwareLabels;
  std::array<ui::Control*, 8> comRadios;  // COM1 to COM8
  std::array<ui::Control*, kModelCount> modelRadios;  // by model code
  std::vector<ui::Control*> linkRadios;               // in the link table's order

  ui::Control& modelRadio(EquipmentModel model) const { return *modelRadios[static_cast<int>(normalizedModel(model))]; }
  // The radio button of a shipped link; nullptr for a link the window shows none for.
  ui::Control* linkRadio(LinkMode mode) const;
  ui::Control& comRadio(int port) const { return *comRadios[static_cast<std::size_t>(port - 1)]; }
};

// The language dialog's controls.
struct LanguageView {
  explicit LanguageView(ui::Form& form);
  ui::Form& form;
  ui::Control& RadioPTBR;
  ui::Control& RadioEnglish;
  ui::Control& ButOK;
  ui::Control& ButCancelar;
};

}  // namespace kad
