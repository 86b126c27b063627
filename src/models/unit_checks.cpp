// The checks of a connected unit against the selected model, before anything is written.
#include "models/unit_checks.h"

#include <cctype>

namespace kad {
namespace {

using enum EquipmentModel;

// The unit families as the identity check groups them.
enum class Family { E1, T1, TIM, TIMSK, DSL2, OldFirmware, Unknown };

// Maps the unit's family code onto the groups of the mismatch table. 200 and 202 both count as E1,
// and the old-firmware code has a group of its own. Any code not listed is Unknown, which the
// table fails for T1, E1, TIM, TIMSK and DSL2.
Family familyOf(std::uint16_t code) {
  switch (code) {
    case 200:
    case 202: return Family::E1;
    case 201: return Family::T1;
    case 300: return Family::TIM;
    case 301: return Family::TIMSK;
    case 400: return Family::DSL2;
    case UnitIdentity::kOldFirmware: return Family::OldFirmware;
    default: return Family::Unknown;
  }
}

// A connected family with a selected model that does not fit it, and the messages for it.
struct Mismatch {
  Family family;
  EquipmentModel selected;
  bool fromRevision2;  // E1 and T1 units tell themselves apart only from revision 2 on
  TextId ask;
  TextId error;
};

// Builds the message names by token pasting, so PAIR(T1, E1, true, T1SelE1) gives {Family::T1, E1,
// true, MsgAskConnT1SelE1, MsgErrConnT1SelE1}. The model is written bare because of the using enum
// above.
#define PAIR(family, model, rev, name) \
  Mismatch { Family::family, model, rev, TextId::MsgAskConn##name, TextId::MsgErrConn##name }
// One row for each connected family and selected model that may not be written. A pair with no row
// passes, as does a unit whose family is the selected model.
constexpr Mismatch kMismatches[] = {
    PAIR(T1, E1, true, T1SelE1),           PAIR(T1, DSL2, false, T1SelDSL2),
    PAIR(T1, TIM, false, T1SelTIM),        PAIR(T1, TIMSK, false, T1SelTIMSK),
    PAIR(E1, T1, true, E1SelT1),           PAIR(E1, DSL2, false, E1SelDSL2),
    PAIR(E1, TIM, false, E1SelTIM),        PAIR(E1, TIMSK, false, E1SelTIMSK),
    PAIR(TIM, T1, false, TIMSelT1),        PAIR(TIM, E1, false, TIMSelE1),
    PAIR(TIM, DSL2, false, TIMSelDSL2),    PAIR(TIMSK, T1, false, TIMSKSelT1),
    PAIR(TIMSK, E1, false, TIMSKSelE1),    PAIR(TIMSK, DSL2, false, TIMSKSelDSL2),
    PAIR(TIMSK, TIM, false, TIMSKSelTIM),  PAIR(DSL2, T1, false, DSL2SelT1),
    PAIR(DSL2, E1, false, DSL2SelE1),      PAIR(DSL2, TIM, false, DSL2SelTIM),
    PAIR(DSL2, TIMSK, false, DSL2SelTIMSK), PAIR(Unknown, T1, false, UnknownSelT1),
    PAIR(Unknown, E1, false, UnknownSelE1), PAIR(Unknown, TIM, false, UnknownSelTIM),
    PAIR(Unknown, TIMSK, false, UnknownSelTIMSK), PAIR(Unknown, DSL2, false, UnknownSelDSL2),
};
#undef PAIR

// Returns the first row for the pair, but skips a revision-gated row while the unit's revision is
// below 2. A T1 unit of revision 1 with E1 selected finds nothing and passes; the same unit at
// revision 2 finds T1SelE1.
const Mismatch* findMismatch(Family family, EquipmentModel selected, std::uint16_t revision) {
  for (const Mismatch& m : kMismatches) {
    if (m.family == family && m.selected == selected && (!m.fromRevision2 || revision >= 2)) return &m;
  }
  return nullptr;
}

// The USB models: the model bytes their units report and the message for a foreign unit.
struct UsbModelRule {
  EquipmentModel model;
  int modelByte;
  TextId notSelected;
};
constexpr UsbModelRule kUsbModelRules[] = {
    {OPM, 2, TextId::MsgErrNotSelectedOPM},       {CATV, 1, TextId::MsgErrNotSelectedCATV},
    {MEGOMETRO, 4, TextId::MsgErrNotSelectedMeg}, {OTDR, 3, TextId::MsgErrNotSelectedOTDR150},
    {OTDR160, 5, TextId::MsgErrNotSelectedOTDR160}, {OTDR170, 6, TextId::MsgErrNotSelectedOTDR170},
};

}  // namespace

// Only lengths 2 and 3 qualify. Bytes of 0x80 and above are refused before isalnum, so the locale
// has no say, and the unsigned cast keeps isalnum's argument in range. "A1" and "7BX" pass; "A-1"
// and "ABCD" do not.
bool isShortCode(const std::string& text) {
  if (text.size() != 2 && text.size() != 3) return false;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || !std::isalnum(byte)) return false;
  }
  return true;
}

UnitIdentity UnitChecks::identity() const {
  std::lock_guard lock(mutex_);
  return identity_;
}

void UnitChecks::setIdentity(const UnitIdentity& identity) {
  std::lock_guard lock(mutex_);
  identity_ = identity;
}

// The callback runs while the non-recursive mutex is held, so it must not call this object's
// identity, setIdentity, setFamilyCode202 or editIdentity, or it deadlocks.
void UnitChecks::editIdentity(const std::function<void(UnitIdentity&)>& edit) {
  std::lock_guard lock(mutex_);
  edit(identity_);
}

void UnitChecks::setFamilyCode202(bool familyCode202) {
  std::lock_guard lock(mutex_);
  identity_.FamilyCode202 = familyCode202;
}

// Models without pages pass at once. Others go through three stages: the 202 code against a choice
// other than E1, the old-firmware question, then the mismatch table. The identity is copied once,
// so every stage sees the same values.
bool UnitChecks::CheckUnitMatchesModel() {
  const auto model = normalizedModel(models_.currentModel());
  if (!traitsOf(model).pageModel) return true;
  const UnitIdentity unit = identity();
  const std::uint16_t code = unit.UnitFamilyCode;
  const Family family = familyOf(code);

  // A 202 unit with any model but E1 selected gets the box and the 202 flag, and the check goes
  // on. With T1 selected and a revision of 2 or more, the E1SelT1 row still fails it.
  if (code == 202 && model != E1) {
    s_.dialogs.showOk(s_.text(TextId::TitleError), "QUAVELDEN8", ui::Icon::Error);
    setFamilyCode202(true);
  }

  if (family == Family::OldFirmware) {
    // Operators outside the engineering profile and outside special mode pass old firmware
    // silently. Otherwise T1, E1, TIM and DSL2 ask a yes/no question, and any other model passes.
    if (s_.profile != ProfileEngineering && !s_.connection.specialMode) return true;
    TextId question;
    switch (model) {
      case T1: question = TextId::MsgAskOldFwT1; break;
      case E1: question = TextId::MsgAskOldFwE1; break;
      case TIM: question = TextId::MsgAskOldFwTIM; break;
      case DSL2: question = TextId::MsgAskOldFwDSL2; break;
      default: return true;
    }
    return s_.dialogs.askYesNo(s_.text(TextId::TitleWarning), s_.text(question), ui::Icon::Warning);
  }

  if (const Mismatch* mismatch = findMismatch(family, model, unit.UnitRevision)) {
    // Only the engineering profile can override a mismatch, by answering yes. Every other profile
    // fails with WrongModel.
    if (s_.profile == ProfileEngineering) {
      return s_.dialogs.askYesNo(s_.text(TextId::TitleWarning), s_.text(mismatch->ask), ui::Icon::Warning);
    }
    // A T1 unit with TIM or TIMSK selected still fails, but its box carries the warning title and
    // icon.
    const bool t1OnTim = family == Family::T1 && (model == TIM || model == TIMSK);
    s_.connection.result.fail(FailureReason::WrongModel, s_.text(mismatch->error));
    s_.dialogs.showOk(s_.text(t1OnTim ? TextId::TitleWarning : TextId::TitleError), s_.text(mismatch->error),
                     t1OnTim ? ui::Icon::Warning : ui::Icon::Error);
    return false;
  }

  // Only a passing check sets the flag from the code: 202 sets it, 200 clears it, and any other
  // code leaves it as it was.
  if (code == 202) setFamilyCode202(true);
  if (code == 200) setFamilyCode202(false);
  return true;
}

bool UnitChecks::checkUsbModelByte() {
  if (s_.profile == ProfileEngineering) return true;
  const auto model = normalizedModel(models_.currentModel());
  // The engineering profile skips the check. Any model but OPM also skips it while chkSelModulos
  // is ticked, so OPM is checked whatever the box says.
  if (model != OPM && v_.chkSelModulos.checked()) return true;
  const UnitIdentity unit = identity();
  for (const UsbModelRule& rule : kUsbModelRules) {
    if (rule.model != model) continue;
    const std::string code = codeFieldText(unit.usbCodeField);
    bool passes = unit.usbModelByte == rule.modelByte;
    // Older units of two models report the CATV byte and tell themselves apart by the code field.
    if (unit.usbModelByte == 1 && model == OPM) passes = !isShortCode(code);
    if (unit.usbModelByte == 1 && model == MEGOMETRO) passes = code.find("0B") != std::string::npos;
    if (passes) return true;
    // The failure is recorded and the connection ended before the operator is told.
    s_.connection.result.fail(FailureReason::WrongModel, s_.text(rule.notSelected));
    s_.connection.end();
    s_.dialogs.showOk(s_.text(TextId::TitleInformation), s_.text(rule.notSelected), ui::Icon::Information);
    return false;
  }
  return true;
}

// The unservable type is refused whatever model is selected. A TP or TP+ unit fails only with TIM,
// TIMSK, DSL2, T1 or E1 selected; kTpPlus with DSL2, for example, gives MsgErrConnTPPlusSelDSL2. A
// unit of any other type fails only when TP is selected.
bool UnitChecks::checkTpDeviceType(std::uint16_t deviceType) {
  constexpr std::uint16_t kTp = 836, kTpPlus = 837, kUnservable = 4660;
  const auto model = normalizedModel(models_.currentModel());
  if (deviceType == kUnservable) {
    s_.connection.result.fail(FailureReason::VersionRefused, s_.text(TextId::MsgVersionIncompatible));
    s_.connection.end();
    s_.dialogs.showOk(s_.text(TextId::TitleError), s_.text(TextId::MsgVersionIncompatible), ui::Icon::Error);
    s_.log.append(s_.text(TextId::MsgVersionIncompatible));
    return false;
  }
  if (deviceType == kTp || deviceType == kTpPlus) {
    const bool plus = deviceType == kTpPlus;
    std::optional<TextId> error;
    switch (model) {
      case TIM: error = plus ? TextId::MsgErrConnTPPlusSelTIM : TextId::MsgErrConnTPSelTIM; break;
      case TIMSK: error = plus ? TextId::MsgErrConnTPPlusSelTIMSK : TextId::MsgErrConnTPSelTIMSK; break;
      case DSL2: error = plus ? TextId::MsgErrConnTPPlusSelDSL2 : TextId::MsgErrConnTPSelDSL2; break;
      case T1: error = plus ? TextId::MsgErrConnTPPlusSelT1 : TextId::MsgErrConnTPSelT1; break;
      case E1: error = plus ? TextId::MsgErrConnTPPlusSelE1 : TextId::MsgErrConnTPSelE1; break;
      default: break;
    }
    if (!error) return true;
    s_.connection.result.fail(FailureReason::WrongModel, s_.text(*error));
    s_.connection.end();
    s_.dialogs.showOk(s_.text(TextId::TitleError), s_.text(*error), ui::Icon::Error);
    return false;
  }
  if (model == TP) {
    s_.connection.result.fail(FailureReason::WrongModel, s_.text(TextId::MsgErrNotTP));
    s_.connection.end();
    s_.dialogs.showOk(s_.text(TextId::TitleError), s_.text(TextId::MsgErrNotTP), ui::Icon::Error);
    return false;
  }
  return true;
}

}  // namespace kad
