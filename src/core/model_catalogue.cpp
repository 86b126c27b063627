/*
 * Holds two tables with one row per model, in model-code order, and answers lookups from them.
 * modelInfo gives a model's links, hardware fields, captions and grouped traits. serviceLayout
 * gives how each option box starts when the model is selected. Both look the row up by its
 * position, using normalizedModel's result, so a row's place in the table decides which model it
 * serves. traitsOf and hasPageOptions read the traits through modelInfo.
 */
#include "core/model_catalogue.h"

namespace kad {
namespace {

using enum EquipmentModel;
using enum OptionState;

constexpr HardwareField kCpu{HardwareSlot::Cpu, "CPU"};
// Unlike the other fields it has no fixed caption, so every battery label comes from the catalog.
constexpr HardwareField kBattery{HardwareSlot::Battery, nullptr};
constexpr HardwareField equip(const char* caption) { return {HardwareSlot::Equip, caption}; }
constexpr HardwareField sliver(const char* caption) { return {HardwareSlot::Sliver, caption}; }
constexpr HardwareField kDisplay{HardwareSlot::Display, "DISPLAY"};

constexpr unsigned kUsb = OffersUsb;
constexpr auto kSync = TextId::CapSyncDateTime;

//                          image  pages  keepsOpt usbStamp tim    lineTester
constexpr ModelTraits kImage{true, false, false, false, false, false};
// Each traits set is shared by every row of its group, so changing a column here changes all those
// models at once; kSharedFirmware has every rule off.
constexpr ModelTraits kLineTester{false, true, true, true, false, true};
constexpr ModelTraits kTim{false, true, true, true, true, false};
constexpr ModelTraits kDsl2{false, true, true, false, false, false};
constexpr ModelTraits kTp{false, false, true, false, false, false};
constexpr ModelTraits kSharedFirmware{false, false, false, false, false, false};

// Indexed by the model's code.
const ModelInfo kModels[kModelCount] = {
    {OPM, kUsb, LinkMode::USB, {equip("LPC")}, 1, 13, kSync, true, kImage},
    {OTDR, kUsb, LinkMode::USB, {equip("LPC"), sliver("OTDR")}, 2, 13, kSync, true, kImage},
    {OTDR160, kUsb, LinkMode::USB, {equip("LPC"), sliver("OTDR")}, 2, 13, kSync, true, kImage},
    {OTDR170, kUsb, LinkMode::USB, {equip("LPC"), sliver("OTDR")}, 2, 13, kSync, true, kImage},
    {E1, OffersSerial | OffersEthernet | OffersUsb, LinkMode::USB, {kCpu, equip("TSET"), kBattery}, 3, 16, kSync,
     false, kLineTester},
    {T1, OffersSerial | OffersEthernet, LinkMode::Serial, {kCpu, equip("TSET"), kBattery}, 3, 16, kSync, false, kLineTester},
    {TIM, OffersSerial | OffersUsb, LinkMode::Serial, {kCpu, equip("TIM"), kBattery}, 3, 16, TextId::CapUnlockFlash,
     false, kTim},
    {TIMSK, OffersSerial | OffersUsb, LinkMode::Serial, {kCpu, equip("TIM"), kBattery}, 3, 16,
     TextId::CapUnlockFlash, false, kTim},
    {DSL2, OffersSerial | OffersEthernet, LinkMode::Serial, {kCpu, equip("SLIVER"), kBattery}, 3, 16, kSync, false, kDsl2},
    {CATV, kUsb, LinkMode::USB, {equip("LPC"), sliver("CATV")}, 2, 13, kSync, true, kImage},
    {MEGOMETRO, kUsb, LinkMode::USB, {equip("LPC"), sliver("MEGOHM")}, 2, 13, kSync, true, kImage},
    {TP, OffersEthernet, LinkMode::Ethernet, {kDisplay, equip("BASE"), kCpu, sliver("SLIVER"), kBattery}, 5, 16,
     kSync, false, kTp},
    {CPU206, kUsb, LinkMode::USB, {}, 0, 0, std::nullopt, true, kSharedFirmware},
};

// Bits of the hardware slots.
constexpr unsigned kCpuBit = 1, kEquipBit = 2, kBatBit = 4, kDisplayBit = 8, kSliverBit = 16;
// The bit values follow the HardwareSlot numbering (Cpu 0 is 1, Equip 1 is 2, Battery 2 is 4,
// Display 3 is 8, Sliver 4 is 16), so slot i is tested with 1 << i; kThreeEdits is 7, and TP's row
// adds Display and Sliver for 31, all five edits.
constexpr unsigned kThreeEdits = kCpuBit | kEquipBit | kBatBit;
constexpr unsigned kEquipSliver = kEquipBit | kSliverBit;

// Columns: EditTipoHard, hardware edits, client fields, botaoZ, chkApagar, chkAllPages, chkPageX,
// chkLoader, chkGravComPagCalib, chkDataHora.
const ServiceLayout kServiceLayouts[kModelCount] = {
    /* OPM */ {On, kEquipBit, false, Off, OffClear, Off, OffClear, OffClear, On, OffClear},
    /* OTDR */ {On, kEquipSliver, false, Off, OffClear, Off, OffClear, OffClear, On, OffClear},
    /* OTDR160 */ {On, kEquipSliver, false, Off, OffClear, Off, OffClear, OffClear, On, OffClear},
    /* OTDR170 */ {On, kEquipSliver, false, Off, OffClear, Off, OffClear, OffClear, On, OffClear},
    /* E1 */ {OffClear, kThreeEdits, false, ShownOn, OffClear, On, On, On, OffClear, On},
    /* T1 */ {OffClear, kThreeEdits, false, Off, OffClear, On, On, Keep, OffClear, On},
    /* TIM */ {OffClear, kThreeEdits, true, ShownOn, ShownOffClear, On, ShownOn, ShownOn, ShownOn, ShownOn},
    /* TIMSK */ {OffClear, kThreeEdits, true, Off, ShownOffClear, On, On, On, On, On},
    /* DSL2 */ {OffClear, kThreeEdits, false, Off, OffClear, On, On, On, OffClear, OffClear},
    /* CATV */ {On, kEquipSliver, false, Off, OffClear, Off, OffClear, OffClear, On, OffClear},
    /* MEGOMETRO */ {On, kEquipSliver, false, Off, OffClear, Off, OffClear, OffClear, On, OffClear},
    /* TP */ {OffClear, kThreeEdits | kDisplayBit | kSliverBit, false, Off, OffClear, OffChecked, OffClear, OffClear,
              OffClear, OffClear},
    /* CPU206 */ {Keep, 0, false, Off, OffClear, Off, OffClear, OffClear, OffClear, OffClear},
};

}  // namespace

// kModels must stay in model-code order and hold kModelCount rows. In each row only the first
// fieldCount entries of fields are listed (OPM 1, OTDR 2, E1 3, TP 5), and the rest keep
// HardwareField's defaults.
const ModelInfo& modelInfo(EquipmentModel model) {
  return kModels[static_cast<std::size_t>(normalizedModel(model))];
}

const ModelTraits& traitsOf(EquipmentModel model) { return modelInfo(model).traits; }

// The engineering build qualifies for every model, and the RG build only when the normalized model
// is TIM; every other profile never does.
bool operatorWorksByHand(ProfileKind profile, EquipmentModel model) {
  return profile == ProfileEngineering || (profile == ProfileRG && normalizedModel(model) == TIM);
}

// The row is found by position as in modelInfo, so kServiceLayouts must list the models in the
// same order as kModels.
const ServiceLayout& serviceLayout(EquipmentModel model) {
  return kServiceLayouts[static_cast<std::size_t>(normalizedModel(model))];
}

// When no zero byte is present, find returns npos and substr(0, npos) keeps the whole field. For
// example, "AB\0\0" gives "AB", and an empty field gives an empty string.
std::string codeFieldText(const std::string& field) { return field.substr(0, field.find('\0')); }

// The raw code is range-checked before traitsOf is reached, so -1 or kModelCount itself answers
// false without indexing the table.
bool hasPageOptions(EquipmentModel model) {
  const int code = static_cast<int>(model);
  return code >= 0 && code < kModelCount && traitsOf(model).pageModel;
}

}  // namespace kad
