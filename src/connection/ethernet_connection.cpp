// A unit that connects over Ethernet: the server start, the identification on the listening
// thread and the unit's data read with block reads.
#include "connection/ethernet_connection.h"

#include <algorithm>

#include "connection/unit_data.h"
#include "core/text_util.h"
#include "pagesets/page_file.h"
#include "window/main_window_form.h"

namespace kad {
namespace {

using enum EquipmentModel;

constexpr std::uint16_t kOldFirmwareFamily = UnitIdentity::kOldFirmware;
// Length of the TP identity record; parseTpIdentityRecord reads up to byte 41 of it.
constexpr std::size_t kTpRecordBytes = 73;

// Page-0 words read in one block: 70 to 137.
constexpr std::uint16_t kIdentityFirstWord = 70;
// Words 70 through 137 inclusive, 68 in all.
constexpr std::size_t kIdentityWords = 68;
// Index of a page-0 word in the identity block, so at(112) is 42; the subtraction is unsigned, so
// unitWord must be at least 70.
constexpr std::size_t at(std::size_t unitWord) { return unitWord - kIdentityFirstWord; }

// Low bytes of `count` words from `first`, as the unit's 8-bit text; a zero byte ends it, as it
// ends the text of a window field.
std::string lowBytes(const std::vector<std::uint16_t>& words, std::size_t first, std::size_t count) {
  std::string text;
  // Stops at count words, at the end of the block or at a zero low byte, and drops every high
  // byte: 0x3141, 0x0042, 0x0000 give "AB".
  for (std::size_t i = first; i < first + count && i < words.size() && (words[i] & 0xFF) != 0; ++i) {
    text += static_cast<char>(words[i] & 0xFF);
  }
  return text;
}

// Bytes of the TP record up to the first zero byte.
std::string recordText(std::span<const std::uint8_t> record, std::size_t offset, std::size_t size) {
  std::string text;
  // offset + size must lie within the record, since only the zero byte and that bound end the
  // loop; the Latin-1 bytes then become UTF-8.
  for (std::size_t i = offset; i < offset + size && record[i] != 0; ++i) text += static_cast<char>(record[i]);
  return utf8FromLatin1(text);
}

// The hardware type as the window shows it; "???" where it cannot be shown.
std::string shownHardwareType(std::uint16_t word) {
  if (word == kOldHardwareType || (word & 0xFF) == ' ') return "???";
  return hardwareTypeText(word);
}

bool isEthernetE1Family(EquipmentModel model) { return model == E1 || model == T1 || model == DSL2; }

}  // namespace

// Fixed layout: 16 bytes of name, 9 of serial, five 3-byte fields ending before byte 40, then the
// hardware pair; bytes '2','B' give generation '2' and type 'B', a lone 'B' gives '1' and 'B',
// anything else '1' and 'A'.
TpIdentityRecord parseTpIdentityRecord(std::span<const std::uint8_t, 73> record) {
  TpIdentityRecord tp;
  tp.clientName = recordText(record, 0, 16);
  tp.serialNumber = recordText(record, 16, 9);
  tp.cpu = recordText(record, 25, 3);
  tp.equip = recordText(record, 28, 3);
  tp.battery = recordText(record, 31, 3);
  tp.display = recordText(record, 34, 3);
  tp.sliver = recordText(record, 37, 3);
  const char first = static_cast<char>(record[40]);
  if (first == '1' || first == '2') {
    tp.hardwareGeneration = first;
    tp.hardwareType = static_cast<char>(record[41]);
  } else {
    tp.hardwareGeneration = '1';
    tp.hardwareType = first == 'A' || first == 'B' ? first : 'A';
  }
  return tp;
}

EthernetConnection::EthernetConnection(WindowServices& services, Subsystems subsystems)
    : s_(services), v_(services.view), sub_(subsystems) {
  // Each accepted unit runs TcpServerAccept on the link's listening thread.
  sub_.link.setAcceptHandler([this] { TcpServerAccept(); });
}

void EthernetConnection::CloseEthernet() {
  sub_.link.CloseEthernet();
  v_.chkLoader.setEnabled(false);
  v_.chkDataHora.setEnabled(false);
  v_.chkDataHora.setChecked(false);
  if (normalizedModel(sub_.models.currentModel()) == TP) sub_.tpUpdate.stopWebServer();
}

bool EthernetConnection::startServer() {
  // A failed start changes neither the controls nor the log.
  if (!sub_.link.startServer()) return false;
  for (ui::Control* option : {&v_.chkPageX, &v_.chkAllPages, &v_.chkLoader, &v_.chkApagar}) option->setEnabled(false);
  s_.log.append(s_.text(TextId::MsgServerStarted));
  // The unit is set to the PC's address by hand: name the ones it can be given.
  const std::vector<std::string> addresses = sub_.link.localAddresses();
  // The message's {port} and {addresses} placeholders take the listening port and the addresses
  // joined by commas, such as "first, second" for two.
  std::string where = s_.text(addresses.empty() ? TextId::MsgEthNoAddress : TextId::MsgEthReachableAt);
  std::string list;
  for (const std::string& address : addresses) list += (list.empty() ? "" : ", ") + address;
  replaceAll(where, "{port}", std::to_string(sub_.link.listeningPort()));
  replaceAll(where, "{addresses}", list);
  s_.log.append(where);
  v_.ButIniciar.setEnabled(false);
  v_.ButCancelar.setEnabled(true);
  return true;
}

void EthernetConnection::connect(ConnectionSteps& connection, EquipmentModel) {
  // Stored before the server starts so the listening thread finds it in unitIdentified.
  connection_ = &connection;
  if (!startServer()) connection.EndConnection();
}

void EthernetConnection::unitIdentified() {
  if (connection_) connection_->unitIdentified();
}

bool EthernetConnection::checkBeforeUpload(const UploadPlan& plan) {
  // A TP fetches its own packages and checks them itself.
  if (normalizedModel(plan.model) == TP) return true;
  return sub_.pages.CheckPageSetForUnit(plan);
}

bool EthernetConnection::upload(const UploadPlan& plan) {
  // A TP ends the connection after its package update without the interruption-record clearing,
  // the progress fill and the uploadFinished flag of page uploads.
  if (plan.model == TP) {
    if (!sub_.tpUpdate.RunPackageUpdate(plan)) return false;
    s_.connection.end();
    s_.log.append(s_.text(TextId::MsgOperationComplete));
    return true;
  }
  if (!sub_.upload.RunEthernetUpload(plan)) return false;
  // The unit holds every page of this set now: a serial record of it has nothing left to resume.
  if (InterruptionRecord::keptFor(plan.options)) sub_.interruption.ClearInterruptionRecord();
  s_.progress.fillBoth();
  s_.connection.uploadFinished = true;
  s_.connection.end();
  s_.log.append(s_.text(TextId::MsgFlashWritten));
  s_.log.append(s_.text(TextId::MsgOperationComplete));
  return true;
}

void EthernetConnection::failUnitData() { s_.failConnection(FailureReason::UnitUnreadable, s_.text(TextId::MsgUnitDataError)); }

void EthernetConnection::TcpServerAccept() {
  const IdentificationPacket identification = sub_.link.identification();
  // A device type that checkTpDeviceType rejects ends the accept here, with nothing logged by this
  // method.
  if (!sub_.unit.checkTpDeviceType(identification.deviceType)) return;
  const EquipmentModel model = normalizedModel(sub_.models.currentModel());

  // For TP and TP Plus the protocol version goes into the TP state; then engineering only focuses
  // Pages while other builds open them at once.
  if (identification.deviceType == eth::kDeviceTp || identification.deviceType == eth::kDeviceTpPlus) {
    sub_.tp.state().unitProtocolVersion = identification.protocolVersion;
    const bool plus = identification.deviceType == eth::kDeviceTpPlus;
    s_.log.append(s_.text(plus ? TextId::CapModelTPPlus : TextId::CapModelTP) + s_.text(TextId::MsgOkSuffix));
    if (!ReadUnitDataEthernet()) return failUnitData();
    v_.ButPaginas.setEnabled(true);
    unitIdentified();
    if (s_.profile == ProfileEngineering) {
      v_.ButPaginas.setFocus();
    } else {
      v_.ButPaginas.click();
    }
    sub_.modules.ReadInstalledModules();
    v_.StringGrid.setEnabled(true);
    return;
  }

  s_.log.append(s_.text(TextId::MsgVersionOk));
  if (!ReadUnitDataEthernet()) return failUnitData();
  sub_.modules.ReadInstalledModules();
  if (model == E1) v_.StringGrid.setEnabled(true);
  v_.ButPaginas.setEnabled(true);
  v_.ButPaginas.setFocus();
  unitIdentified();
  // The engineering build stops at the focused Pages button and sends no date or time.
  if (s_.profile == ProfileEngineering) return;
  // Date and time go only to E1, T1 or DSL2 units of revision 3 or above, and only with the sync
  // box ticked.
  if (isEthernetE1Family(model) && sub_.unit.identity().UnitRevision >= 3 && v_.chkSincDataHora.checked()) {
    sub_.link.EthSendDateTime();
  }
  // With module selection ticked the operator opens the pages by hand.
  if (v_.chkSelModulos.checked()) return;
  if (s_.profile == ProfileRG && model == DSL2) {
    v_.EditNomeCliente.setEnabled(true);
    v_.MaskNSerie.setEnabled(true);
  } else {
    v_.ButPaginas.click();
  }
}

bool EthernetConnection::ReadUnitDataEthernet() {
  // The normalized model picks the TP byte record or the page-0 words.
  if (normalizedModel(sub_.models.currentModel()) == TP) return readTpIdentity();
  return readUnitWords();
}

bool EthernetConnection::readTpIdentity() {
  s_.progress.setTotal(0, 8);
  s_.progress.setCurrent(0, 1);
  std::array<std::uint8_t, kTpRecordBytes> record{};
  // All 73 bytes must arrive; a failed receive leaves every field as it was.
  if (!sub_.link.receiveBytes(record)) return false;
  v_.ButEspecial.setEnabled(true);
  const TpIdentityRecord tp = parseTpIdentityRecord(record);
  showUnitValue(v_.EditNomeCliente, tp.clientName, s_.profile);
  showUnitValue(v_.MaskNSerie, tp.serialNumber, s_.profile);
  // A CPU version already in the field stays, marked, after the unit's has been shown.
  const std::string cpuBefore = v_.EditCPU.text();
  showUnitValue(v_.EditCPU, tp.cpu, s_.profile);
  // A non-empty CPU field before the read wins: the unit's value is replaced by it, and the field
  // turns lime.
  if (!cpuBefore.empty()) {
    v_.EditCPU.setText(cpuBefore);
    v_.EditCPU.setColor(ui::colors::Lime);
  }
  showUnitValue(v_.EditEquip, tp.equip, s_.profile);
  showUnitValue(v_.EditBateria, tp.battery, s_.profile);
  showUnitValue(v_.EditDisplay, tp.display, s_.profile);
  showUnitValue(v_.EditSliver, tp.sliver, s_.profile);
  showUnitValue(v_.EditTipoHard, std::string(1, tp.hardwareType), s_.profile);
  sub_.tp.state().hardwareGeneration = tp.hardwareGeneration;
  // The generation goes to the TP state, and the type, as one-character text, to the unit
  // identity.
  sub_.unit.editIdentity([&](UnitIdentity& unit) { unit.hardwareTypeText = std::string(1, tp.hardwareType); });
  s_.log.append(s_.text(TextId::MsgDataObtained));
  return true;
}

bool EthernetConnection::readUnitWords() {
  const EquipmentModel model = normalizedModel(sub_.models.currentModel());
  s_.progress.setTotal(0, 17);
  s_.progress.setCurrent(0, 1);
  auto& link = sub_.link;
  std::vector<std::uint16_t> identity, word;
  // One block brings words 70 to 137 of page 0, used below through at().
  if (!link.EthReadBlock(kIdentityFirstWord, kIdentityWords, 0, identity)) return false;
  s_.progress.stepTotal();
  if (model == E1 || model == T1 || model == TIM || model == DSL2) sub_.service.prepareSpecialMode(model);

  // A copy of the identity is edited and stored at setIdentity, so the model check below runs
  // after family and revision are stored.
  UnitIdentity unit = sub_.unit.identity();
  if (!link.EthReadBlock(4, 1, 0, word)) return false;
  unit.UnitFamilyCode = word[0];
  // Old firmware has no revision or check words to read, so the revision is set to 0 and both
  // checks to 0xFFFF.
  if (unit.UnitFamilyCode == kOldFirmwareFamily) {
    unit.UnitRevision = 0;
    unit.checkWords = {0xFFFF, 0xFFFF};
  } else {
    if (!link.EthReadBlock(5, 1, 0, word)) return false;
    unit.UnitRevision = word[0];
    if (!link.EthReadBlock(154, 2, 0, word)) return false;
    unit.checkWords = {word[0], word[1]};
  }
  // The unit's calibration goes back into page 0 with the rest of its identity.
  if (!link.EthReadBlock(static_cast<std::uint16_t>(kCalibrationFirstWord), 2, 0, word)) return false;
  sub_.personal.data().calibrationWords = {word[0], word[1]};
  s_.progress.stepTotal();
  sub_.unit.setIdentity(unit);

  // Revision 2 or above enables Especial; ApagaCampos also needs a build other than engineering.
  const bool newerUnit = unit.UnitRevision > 1;
  v_.ButEspecial.setEnabled(newerUnit);
  v_.ButApagaCampos.setEnabled(newerUnit && s_.profile != ProfileEngineering);

  // A mismatched unit stops before page 15 and the hardware type are read.
  if (!sub_.unit.CheckUnitMatchesModel()) return false;
  if (!link.EthReadBlock(static_cast<std::uint16_t>(kModuleWordIndexInPage15), 1, 15, word)) return false;
  PersonalData& personal = sub_.personal.data();
  personal.moduleWord = word[0];
  // The slots follow the word, so page 0 gives the unit back its own module word.
  personal.moduleSlots = unpackModuleWord(personal.moduleWord);
  // Both areas come from the identity block, at indexes 42 and 58, with as many words as the
  // arrays hold.
  std::copy_n(identity.begin() + at(112), personal.unitWords112To127.size(), personal.unitWords112To127.begin());
  std::copy_n(identity.begin() + at(128), personal.unitWords128To136.size(), personal.unitWords128To136.begin());
  if (!link.EthReadBlock(static_cast<std::uint16_t>(kHardwareTypeWord), 1, 0, word)) return false;
  s_.progress.stepTotal();
  const std::string hardwareType = shownHardwareType(word[0]);
  // The name comes from 16 words at 70 and is normalized while still Latin-1; the serial comes
  // from 9 words at 87; both become UTF-8.
  const std::string clientName = utf8FromLatin1(normalizedClientName(lowBytes(identity, at(70), 16)));
  const std::string serialNumber = utf8FromLatin1(lowBytes(identity, at(87), 9));
  sub_.unit.editIdentity([&](UnitIdentity& identityNow) {
    identityNow.hardwareType = word[0];
    identityNow.hardwareTypeText = hardwareType;
    identityNow.clientName = clientName;
    identityNow.serialNumber = serialNumber;
  });

  showUnitValue(v_.EditTipoHard, hardwareType, s_.profile);
  showUnitValue(v_.EditNomeCliente, clientName, s_.profile);
  showUnitValue(v_.MaskNSerie, serialNumber, s_.profile);
  // Versions read as "12-34-56" give CPU "12", equipment "34" and battery "56" from offsets 0, 3
  // and 6.
  const std::string versions = lowBytes(identity, at(98), 13);
  showUnitValue(v_.EditCPU, utf8FromLatin1(versions.substr(0, 2)), s_.profile);
  showUnitValue(v_.EditEquip, utf8FromLatin1(versions.substr(3, 2)), s_.profile);
  showUnitValue(v_.EditBateria, utf8FromLatin1(versions.substr(6, 2)), s_.profile);
  s_.log.append(s_.text(TextId::MsgDataObtained));
  return true;
}

}  // namespace kad
