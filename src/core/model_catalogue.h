#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/link_mode.h"
#include "core/equipment_model.h"
#include "core/catalog.h"
#include "core/profile.h"

namespace kad {

// What the connected unit said about itself, as the connection judges it against the model.
struct UnitIdentity {
  static constexpr std::uint16_t kOldFirmware = 31104;  // a unit whose firmware reports no identity

  std::uint16_t UnitFamilyCode = 0;  // 200 E1, 201 T1, 202 E1 of the TT line, 300 TIM, 301 TIMSK, 400 DSL2+
  std::uint16_t UnitRevision = 0;    // the E1/T1 distinction is only made from revision 2 on
  bool FamilyCode202 = false;        // selects the "HARD_TT_" page-set folders
  int usbModelByte = 0;              // model byte of a USB unit's "firmware.bin"
  std::string usbCodeField;          // its four-byte code field, as read (may hold zero bytes)
  std::array<std::uint16_t, 2> checkWords{};  // parameters 154 and 155: equal when writing is allowed
  std::uint16_t hardwareType = 0;    // the hardware-type word as the unit reported it
  std::string hardwareTypeText;      // its text form, "???" when it cannot be shown
  // The client name and serial number the unit holds (UTF-8), whatever the operator typed.
  std::string clientName;
  std::string serialNumber;
};

// The link modes a model offers, as a set.
enum LinkSet : unsigned { OffersEthernet = 1, OffersSerial = 2, OffersUsb = 4 };
inline unsigned linkBit(LinkMode mode) { return 1u << static_cast<unsigned>(mode); }

// The five hardware-version edits of the window (with their labels), in form order.
enum class HardwareSlot : int { Cpu = 0, Equip, Battery, Display, Sliver };
inline constexpr int kHardwareSlotCount = 5;

// A hardware-version field as a model shows it: its slot and the label's text (a fixed text,
// or the catalog's battery caption when `literal` is null).
struct HardwareField {
  HardwareSlot slot = HardwareSlot::Cpu;
  const char* literal = nullptr;
};

// The rules that treat groups of models alike, one column per rule.
struct ModelTraits {
  bool writtenAsImage;     // one program image over USB (OPM, OTDRs, CATV, megohmmeter); keeps the
                           // unit's preserved area and takes a calibration file
  bool pageModel;          // written page by page, with the page options (E1, T1, TIM, TIMSK, DSL2+)
  bool keepsPageOptions;   // the page options come back when a connection ends (page models and TP)
  bool usbTimeStamp;       // date and time go into the USB records (E1, T1, TIM, TIMSK)
  bool timFamily;          // TIM and TIMSK: their own RAM writer and page numbering
  bool lineTester;         // E1 and T1: extra modules, calibration erase
};

// One row of the model catalogue.
struct ModelInfo {
  EquipmentModel model;
  unsigned links;     // LinkSet bits offered
  LinkMode forced;    // selected when the current mode is not offered
  std::array<HardwareField, 5> fields;  // top to bottom; unused slots have a null edit
  int fieldCount;
  int clientNameLength;                  // 0: the client fields are hidden
  std::optional<TextId> especialCaption;  // caption of ButEspecial; none leaves it
  bool checksAllPages;                    // models written as one image always write everything
  ModelTraits traits;
};

const ModelInfo& modelInfo(EquipmentModel model);

// The engineering build, and the repair shop's build for TIM: the operator types the unit's
// fields and picks the page options by hand, and they stay across connections.
bool operatorWorksByHand(ProfileKind profile, EquipmentModel model);
const ModelTraits& traitsOf(EquipmentModel model);
// Written page by page with the page options; a code outside the model range has none.
bool hasPageOptions(EquipmentModel model);

// How the engineering build (and the repair-shop build for TIM, TIMSK and OPM) sets an option
// box or field when a model is selected.
enum class OptionState : std::uint8_t {
  Keep,           // as the interlocks leave it
  On,             // enabled
  Off,            // disabled
  OffClear,       // disabled and unchecked
  OffChecked,     // disabled and checked
  ShownOn,        // shown and enabled
  ShownOffClear,  // shown, disabled and unchecked
};

struct ServiceLayout {
  OptionState tipoHard;  // EditTipoHard; OffClear also clears its text
  unsigned hardwareEdits;  // bit i enables hardware slot i, the others are disabled
  bool clientFieldsOn;     // client name and serial number enabled
  OptionState botaoZ;      // ShownOn or hidden (Off)
  OptionState chkApagar, chkAllPages, chkPageX, chkLoader, chkGravComPagCalib, chkDataHora;
};

const ServiceLayout& serviceLayout(EquipmentModel model);

// The text of a fixed-size code field: its bytes up to the first zero byte.
std::string codeFieldText(const std::string& field);

}  // namespace kad
