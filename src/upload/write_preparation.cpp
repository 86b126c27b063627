// "Gravar páginas": from an identified unit to a running upload thread. Chooses the page
// set, keeps the package bookkeeping, offers downloads and checks every needed file.
#include "core/text_util.h"
#include "upload/write_preparation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/utf8_path.h"
#include "online/update_check.h"
#include "pagesets/page_set_layout.h"
#include "core/config_keys.h"

namespace kad {

namespace fs = std::filesystem;
using enum EquipmentModel;

namespace {

// Rows are found by position: writeModelRow casts the normalized model to an index, so each row
// must sit at its model's enum value and the array holds exactly kModelCount rows. The T1 row
// reuses the E1 version key, online row, package and messages, so both models move on together.
constexpr std::array<WriteModelRow, kModelCount> kWriteModelRows = {{
    {OPM, config::kHardOpm, config::kVerOpm, online::RowOPM, config::kHardOpm, "programa_principal.bin", OPM,
     TextId::MsgAskNewSoftwareOPM, TextId::MsgUpdatingFilesOPM},
    {OTDR, config::kHardOtdr, config::kVerOtdr, online::RowOTDR, config::kHardOtdr, "programa_principal.bin", OTDR,
     TextId::MsgAskNewSoftwareOTDR150, TextId::MsgUpdatingFilesOTDR150},
    {OTDR160, config::kHardOtdr, config::kVer160Otdr, online::RowOTDR160, config::kHardOtdr, "programa_principal.bin",
     OTDR160, TextId::MsgAskNewSoftwareOTDR160, TextId::MsgUpdatingFilesOTDR160},
    {OTDR170, config::kHardOtdr, config::kVer170Otdr, online::RowOTDR170, config::kHardOtdr, "programa_principal.bin",
     OTDR170, TextId::MsgAskNewSoftwareOTDR170, TextId::MsgUpdatingFilesOTDR170},
    {E1, config::kHardE1, config::kVerE1, online::RowE1, config::kHardE1, "page0.tag", E1,
     TextId::MsgAskNewSoftwareE1, TextId::MsgUpdatingFilesE1},
    // T1 shares the E1 package and its version.
    {T1, nullptr, config::kVerE1, online::RowE1, config::kHardE1, "page0.tag", E1, TextId::MsgAskNewSoftwareE1,
     TextId::MsgUpdatingFilesE1},
    {TIM, config::kHardTim, config::kVerTim, online::RowTIM, config::kHardTim, "page0.tag", TIM,
     TextId::MsgAskNewSoftwareTIM, TextId::MsgUpdatingFilesTIM},
    {TIMSK, config::kHardTimsk, config::kVerTimsk, online::RowTIMSK, config::kHardTimsk, "page0.tag", TIMSK,
     TextId::MsgAskNewSoftwareTIMSK, TextId::MsgUpdatingFilesTIMSK},
    {DSL2, config::kHardDsl2, config::kVerDsl2, online::RowDSL2, config::kHardDsl2, "page0.tag", DSL2,
     TextId::MsgAskNewSoftwareDSL2, TextId::MsgUpdatingFilesDSL2},
    {CATV, config::kHardCatv, config::kVerCatv, online::RowCATV, config::kHardCatv, "programa_principal.bin", CATV,
     TextId::MsgAskNewSoftwareCATV, TextId::MsgUpdatingFilesCATV},
    {MEGOMETRO, config::kHardMegometro, config::kVerMegometro, online::RowMegometro, config::kHardMegometro,
     "programa_principal.bin", MEGOMETRO, TextId::MsgAskNewSoftwareMeg, TextId::MsgUpdatingFilesMeg},
    {TP, config::kHardTp, config::kVerTp, online::RowTP, config::kHardTp, nullptr, TP, TextId::MsgAskNewSoftwareTP,
     TextId::MsgUpdatingFilesTP},
    {CPU206, config::kFirmCpu206, config::kHardCpu206, online::RowFirmware, config::kFirmCpu206,
     "programa_principal.bin", CPU206, TextId::MsgAskNewSoftwareFirmware, TextId::MsgUpdatingFilesFirmware},
}};

// The hardware types a model serves and the folder of each, "HARD_" + the type in upper case.
struct TypedFolders {
  // Compared with the normalized model in resolveHardwareFolder.
  EquipmentModel model;
  const char* base;  // "RQV638TIM/"
  // Lower-case type codes as read from the unit, after asciiLower; a code that is not listed
  // leaves the unit unserved.
  std::initializer_list<const char*> types;
};

// resolveHardwareFolder searches this table only for models that its switch does not handle. For
// example, TIM with type "ia" resolves to "RQV638TIM/HARD_IA/" with entry "ia". A type that is
// absent, such as TIM "b", gives nullopt.
const TypedFolders kTypedFolders[] = {
    {DSL2, "RQV749DSL2+/", {"i", "h", "g", "f", "e", "d"}},
    {TIM, "RQV638TIM/", {"n", "m", "l", "k", "j", "ia", "i", "h", "g", "f", "e", "d", "c"}},
    {TIMSK, "RQV638TIMSK/", {"a", "b", "c"}},
    {CATV, "RQV851CATV/", {"a", "c", "d"}},
    {MEGOMETRO, "RQV962M/", {"a"}},
    {OTDR, "RQV465OTDR/", {"a", "a1", "a2", "a3", "a4", "b1", "b2", "c", "c1", "c2", "c3", "c4", "d"}},
    {OTDR160, "RQV466OTDR/", {"a"}},
    {OTDR170, "RQV467OTDR/", {"a"}},
};


// Models written as one image skip the page list and are checked only through their proof file and
// the USB model byte.
bool isUsbImageModel(EquipmentModel model) { return traitsOf(model).writtenAsImage; }

bool isPageModel(EquipmentModel model) { return traitsOf(model).pageModel; }

// New E1 and T1 hardware: twenty pages and every extra module built in.
bool isNewLineTesterHardware(std::string_view type) {
  // The hardware type is lowered before it gets here, so "MC" typed in the field also matches.
  return type == "mc" || type == "nc" || type == "oc" || type == "pc";
}

// The error_code overload does not throw, so an unreadable path counts as absent. A directory with
// the file's name also counts as absent.
bool fileExists(const fs::path& file) {
  std::error_code error;
  return fs::is_regular_file(file, error);
}

}  // namespace

// The returned reference points into the constexpr table and stays valid for the program's life,
// which is why Run can keep it as a member.
const WriteModelRow& writeModelRow(EquipmentModel model) {
  return kWriteModelRows[static_cast<std::size_t>(normalizedModel(model))];
}

// E1 and CPU206 ignore the type and always get one fixed folder; E1 picks the TT variant when
// familyCode202 is set. For OPM, "a" maps to the PPM folder and "c" or "d" map to
// "RQV431OPM/HARD_C/" or "HARD_D/". The returned entry is what goes into the equipment list.
std::optional<HardwareFolder> resolveHardwareFolder(EquipmentModel model, std::string_view type, bool familyCode202) {
  switch (normalizedModel(model)) {
    case E1:
      return HardwareFolder{familyCode202 ? "RQV527E1/HARD_TT_PF/" : "RQV527E1/HARD_PF/", "pf"};
    case CPU206:
      return HardwareFolder{"FIRMWARE_E1_TIM/HARD_A/", "a"};
    case TP:
      if (type == "a" || type == "b") return HardwareFolder{"RQV183TP/", std::string(type)};
      return std::nullopt;
    case OPM:
      if (type == "a") return HardwareFolder{"RQV432PPM/HARD_A/", "a"};
      if (type == "c" || type == "d") return HardwareFolder{"RQV431OPM/HARD_" + asciiUpper(type) + "/", std::string(type)};
      return std::nullopt;
    default:
      break;
  }
  // The loop keeps going past rows of other models, because only the row whose model matches is
  // searched.
  for (const auto& row : kTypedFolders) {
    if (row.model != normalizedModel(model)) continue;
    for (const char* served : row.types) {
      if (type == served) return HardwareFolder{std::string(row.base) + "HARD_" + asciiUpper(type) + "/", served};
    }
  }
  return std::nullopt;
}

// The list is "$" followed by one "0<entry>." item per type. Adding "i" to "" gives "$0i.", and
// adding "h" to that gives "$0i.0h.". An entry that find already sees returns the list unchanged,
// so repeated runs add nothing.
std::string addToEquipmentList(const std::string& list, std::string_view entry) {
  if (list.empty()) return "$0" + std::string(entry) + ".";
  if (list.find(entry) != std::string::npos) return list;
  return list + "0" + std::string(entry) + ".";
}

// TP entries are single letters. An empty list starts as "$0b.", a later run appends "0a." because
// no 'a' is present, and after that the list is returned as it is.
std::string addToTpEquipmentList(const std::string& list) {
  if (list.empty()) return "$0b.";
  if (list.find('a') == std::string::npos) return list + "0a.";
  if (list.find('b') == std::string::npos) return list + "0b.";
  return list;
}

// The set differs by model. New E1/T1 hardware gets pages 0 to 20 plus the page-12 second half, 22
// files. Older E1 gets pages 0 to 15 and nine modules, 25 files; older T1 gets 16 pages and five
// modules, 21 files. DSL2 gets seven pages and TIM/TIMSK get the nine even pages 0 to 16. Any
// other model gets an empty list.
std::vector<std::string> fullPageSetFiles(EquipmentModel model, std::string_view hardwareType) {
  std::vector<std::string> files;
  switch (normalizedModel(model)) {
    case E1:
    case T1:
      if (isNewLineTesterHardware(hardwareType)) {
        for (int page = 0; page <= 20; ++page) files.push_back(pageFileName(page));
        files.emplace_back(kPage12SecondHalfFile);
      } else {
        for (int page = 0; page <= 15; ++page) files.push_back(pageFileName(page));
        const bool t1 = normalizedModel(model) == T1;
        for (const char* module : {"pms.tag", "tc3.tag", "x25.tag", "x50c.tag", "x50r.tag", "isdn.tag", "dtmf.tag",
                                   "eth.tag", "chdlc.tag"}) {
          const std::string_view name = module;
          // The T1 has none of the E1's X.50, ISDN and DTMF modules.
          if (t1 && (name == "x50c.tag" || name == "x50r.tag" || name == "isdn.tag" || name == "dtmf.tag")) continue;
          files.emplace_back(name);
        }
      }
      break;
    case DSL2:
      for (int page : {0, 1, 2, 3, 4, 10, 13}) files.push_back(pageFileName(page));
      break;
    case TIM:
    case TIMSK:
      for (int page = 0; page <= 16; page += 2) files.push_back(pageFileName(page));
      break;
    default:
      break;
  }
  return files;
}

// ---- one run of "Gravar páginas" --------------------------------------------------------

namespace {

// Checked in the program folder, not the page set, and only for TIM and TIMSK full writes.
constexpr std::string_view kTimWriterFile = "gravafla.tag";
// Relative folder given to pageSetFolder for the old-unit TP packages.
constexpr std::string_view kTpOldUnitFolder = "RQV183TP/HARD_OLD/";
constexpr const char* kTpFileSystemAdvice = "Atualize o equipemento usando\no sistema de arquivos!";

}  // namespace

// Run is built fresh on each press, so the two flags start false. The model, its table row and the
// lower-cased hardware type are fixed from the screen at that moment. Its steps share pageSetDir_
// in the owner, which the steps keep replacing, and the last value goes to startUpload.
class WritePreparation::Run {
 public:
  explicit Run(WritePreparation& preparation)
      : m_(preparation),
        model_(normalizedModel(preparation.sub_.models.currentModel())),
        row_(writeModelRow(model_)),
        hardwareType_(asciiLower(preparation.s_.view.EditTipoHard.text())) {}

  // Each step that returns false has already shown its message and either ended the connection or
  // left it waiting for the operator. run therefore just returns and reports nothing itself.
  void run() {
    disableControls();
    // stop returns void, so "return stop(...)" both reports the refusal and leaves run.
    if (!writeAllowed()) return stop(TextId::MsgCannotUpgradeNow);
    if (!choosePageSetDir()) return;
    // choosePageSetDir returns true for an unserved hardware type so that this message, and not a
    // download, ends the run.
    if (hardwareNotServed_) {
      show(TextId::TitleError,
           m_.s_.text(TextId::MsgNoHwVersion) + "\n\n" + m_.s_.text(TextId::MsgContactSupport) + "\n" +
               m_.s_.text(TextId::MsgSupportPhone) + "\n" + m_.s_.text(TextId::TxtMakerWebAddress),
           ui::Icon::Information);
      return reset();
    }
    // In special mode the download check is skipped entirely, even when the version was reset to
    // "0".
    if (needsDownload_ && !m_.s_.connection.specialMode && !lookForLocalCopy()) return;
    if (!modulesComplete()) return;
    resetProgressBars();
    // TP units skip the RAM programs and the page list; their packages are checked by
    // prepareTpPackages alone.
    if (model_ == TP) {
      if (!prepareTpPackages()) return;
    } else if (!checkLinkFiles() || !checkPageSetFiles()) {
      return;
    }
    // startUpload is optional. When it is unset, the preparation ends with every check passed and
    // nothing started.
    if (m_.startUpload) m_.startUpload(pageSetDir());
  }

 private:
  // ---- helpers ----
  std::string text(TextId id) const { return m_.s_.text(id); }
  // Every box offers only Ok, and its answer is ignored.
  void show(TextId title, const std::string& message, ui::Icon icon = ui::Icon::None) {
    m_.s_.dialogs.messageBox(text(title), message, ui::Buttons::Ok, icon);
  }
  bool ask(TextId title, const std::string& question) {
    return m_.s_.dialogs.messageBox(text(title), question, ui::Buttons::YesNo, ui::Icon::Question) == ui::Answer::Yes;
  }
  // Ending the connection is what every abandoning path shares; the point at which it is called
  // differs, before or after the message.
  void reset() { m_.s_.connection.end(); }
  // The press ends here and the connection stays open: the operator acts next.
  void waitForOperator(const std::string& reason) {
    // OperatorActionNeeded marks the stop as a pause and not a refusal. The callback, when set,
    // lets the owner react with the same reason text.
    m_.s_.connection.result.fail(FailureReason::OperatorActionNeeded, reason);
    if (m_.onWaitingForOperator) m_.onWaitingForOperator(reason);
  }
  // A warning box that leaves the next step to the operator, at the control to act on.
  void askOperator(TextId message, ui::Control& actOn) {
    show(TextId::TitleWarning, text(message), ui::Icon::Warning);
    actOn.setFocus();
    waitForOperator(text(message));
  }
  // The order is record, show, then end the connection, so the box appears while the connection is
  // still marked failed but open.
  void stop(TextId message) {
    m_.s_.connection.result.fail(FailureReason::InvalidChoice, text(message));
    show(TextId::TitleError, text(message), ui::Icon::Error);
    reset();
  }
  fs::path& pageSetDir() { return m_.pageSetDir_; }
  // An empty result means the key is absent or empty, which resolvePackage treats as "never
  // downloaded".
  std::string versionKeyValue() const { return m_.s_.brandIni().readString(config::kVersion, row_.versionKey, ""); }
  // Empty when the online list was not fetched. offerNewVersion and writeNewestVersion both check
  // for that before using it.
  const std::string& newestVersion() const { return m_.sub_.online.versions().online[row_.versionRow]; }
  // Without a published version (no list fetched) the key keeps its "0": an empty one would
  // stop the automatic update of this model for good.
  void writeNewestVersion() {
    if (!newestVersion().empty()) m_.s_.brandIni().writeString(config::kVersion, row_.versionKey, newestVersion());
  }
  // The folder recorded for the model's local copy; empty when none is. One written relative to the
  // program folder is found there.
  fs::path localCopyFolder(const char* key) const {
    // An empty recorded value gives an empty path rather than pageSetFolder of nothing, so callers
    // test empty() first.
    const auto recorded = m_.s_.programIni().readString(config::kDiretorioSection, key, "");
    return recorded.empty() ? fs::path() : m_.s_.files.pageSetFolder(platform::pathFromUtf8(recorded));
  }
  // After a download: the page set fetched, kept among the written files.
  void findPageSetAgain(const fs::path& folder) { pageSetDir() = m_.s_.files.pageSetFolder(folder); }
  // The advice text ends the message, so callers choose what the operator is told to do about the
  // missing file.
  std::string missingFileMessage(const std::string& file, const fs::path& folder, TextId advice) const {
    return text(TextId::MsgTheFile) + file + text(TextId::MsgNotFoundAborted) + "\n" +
           text(TextId::MsgCheckFolderPrefix) + folder.string() + text(advice);
  }
  void logPresent(const std::string& file) { m_.s_.log.append(file + text(TextId::MsgOkSuffix)); }
  // A missing file ends the run: logged, the connection reset, then shown.
  bool requireFile(const fs::path& folder, const std::string& file, TextId advice) {
    if (fileExists(folder / file)) {
      logPresent(file);
      return true;
    }
    return failMissing(file, folder, advice);
  }
  // Returns false so that callers can write "return failMissing(...)".
  bool failMissing(const std::string& file, const fs::path& folder, TextId advice) {
    m_.s_.failConnection(FailureReason::PageFileRefused, missingFileMessage(file, folder, advice));
    return false;
  }
  void resetProgressBars() {
    m_.s_.progress.reset();
  }
  std::string filesNotFound(TextId question) const { return text(TextId::MsgFilesNotFound) + "\n" + text(question); }
  // The folder browser; nothing chosen leaves the connection open for "Cancelar".
  std::optional<fs::path> browseForFolder() {
    auto chosen = m_.getFolderSelection(text(TextId::MsgSearching));
    if (!chosen) {
      m_.s_.view.ButIniciar.setEnabled(false);
      m_.s_.view.ButCancelar.setEnabled(true);
      waitForOperator("");
      return std::nullopt;
    }
    return fs::path(*chosen);
  }

  // ---- step 1 ----
  void disableControls() {
    // Nothing in this class enables these again; the run only disables them at its start.
    auto& v = m_.s_.view;
    for (ui::Control* control : {&v.ButPaginas, &v.ButEspecial, &v.ButApagaCampos, &v.EditNomeCliente, &v.MaskNSerie,
                                 &v.EditTipoHard, &v.ComboDir}) {
      control->setEnabled(false);
    }
    for (ui::Control* edit : m_.s_.view.hardwareEdits) edit->setEnabled(false);
    m_.s_.view.StringGrid.setEnabled(false);
  }

  // ---- step 2: the unit's two check words must agree before a customer writes it ----
  bool writeAllowed() const {
    // The engineering profile skips the check. Models other than E1, T1, TIM and DSL2 skip it too,
    // so TIMSK is never checked.
    if (m_.s_.profile == ProfileEngineering) return true;
    if (model_ != E1 && model_ != T1 && model_ != TIM && model_ != DSL2) return true;
    return m_.sub_.unit.identity().checkWords[0] == m_.sub_.unit.identity().checkWords[1];
  }

  // ---- step 3 ----
  bool choosePageSetDir() {
    // Engineering picks its folder from the combo. The combo item names an ini section whose
    // kDiretorio key holds the folder. When that value is absolute, path's operator/ returns it
    // unchanged and programDir is dropped.
    if (m_.s_.profile == ProfileEngineering) {
      auto& list = m_.s_.view.ComboDir;
      if (list.itemCount() == 0 || list.itemIndex() < 0) {
        askOperator(TextId::MsgSelectFolder, m_.s_.view.ButAdicionar);
        return false;
      }
      // A folder written relative to the program folder is one shipped beside the program.
      pageSetDir() = m_.s_.programDir / platform::pathFromUtf8(m_.s_.programIni().readString(
                                            list.item(list.itemIndex()), config::kDiretorio, text(TextId::TitleError)));
      return true;
    }
    // In loader mode the page set is the folder holding the service file, and no package
    // bookkeeping takes place.
    if (m_.s_.connection.loaderMode) {
      pageSetDir() = m_.sub_.service.serviceFile().parent_path();
      return true;
    }
    // The online list is refreshed here, before resolvePackage, so newestVersion() is current when
    // offerNewVersion compares it.
    if (m_.s_.view.Atualiz_sempre.checked()) m_.sub_.online.versoesEquipamentosOnline();
    // T1 takes a fixed folder named by its caption text and returns before resolvePackage, so
    // needsDownload_ stays false for T1 here.
    if (model_ == T1) {
      pageSetDir() = m_.s_.files.pageSetFolder(platform::pathFromUtf8(text(TextId::CapModelT1)));
      return true;
    }
    if (isUsbImageModel(model_) && !m_.sub_.unit.checkUsbModelByte()) return false;  // the check has ended the connection
    return resolvePackage();
  }

  // False when a newer package was fetched and failed: the run ends there.
  bool resolvePackage() {
    auto& brand = m_.s_.brandIni();
    if (versionKeyValue().empty()) {
      brand.writeString(config::kVersion, row_.versionKey, "0");
      needsDownload_ = true;
    }
    const auto folder = resolveHardwareFolder(model_, hardwareType_, m_.sub_.unit.identity().FamilyCode202);
    // Returning true here, before the list is touched, keeps an unserved type out of the equipment
    // list.
    if (!folder) {
      hardwareNotServed_ = true;
      return true;
    }
    pageSetDir() = m_.s_.files.pageSetFolder(folder->folder);
    std::error_code error;
    if (!fs::is_directory(pageSetDir(), error)) {
      brand.writeString(config::kVersion, row_.versionKey, "0");
      needsDownload_ = true;
    }
    const auto list = brand.readString(config::kEquipment, row_.equipmentKey, "");
    if (list.empty()) {
      brand.writeString(config::kVersion, row_.versionKey, "0");
      needsDownload_ = true;
    }
    // TP ignores folder->entry and only adds 'a' or 'b' letters.
    const auto updated = model_ == TP ? addToTpEquipmentList(list) : addToEquipmentList(list, folder->entry);
    if (updated != list) brand.writeString(config::kEquipment, row_.equipmentKey, updated);
    return offerNewVersion();
  }

  // Every hardware type of the list is fetched anew; the version moves on only when all came.
  // A failed download keeps the old page set whole, but this run writes nothing: the
  // operator was just told the update failed and decides again.
  bool offerNewVersion() {
    // When a download is already needed, step 5 handles it, and an unserved unit gets the error in
    // run instead.
    if (needsDownload_ || hardwareNotServed_) return true;
    if (m_.s_.brandIni().readString(config::kAtualiza, config::kAutomatico, "") != config::kAutomaticYes) return true;
    const auto local = versionKeyValue();
    // The versions are compared only for equality, so any difference, older or newer, counts as an
    // update to offer.
    if (local.empty() || newestVersion().empty() || local == newestVersion()) return true;
    resetProgressBars();
    if (m_.s_.dialogs.messageBox(text(TextId::TitleInformation), text(row_.newSoftwareQuestion), ui::Buttons::YesNo,
                                ui::Icon::Information) != ui::Answer::Yes) {
      return true;
    }
    m_.s_.log.append(text(row_.updatingFiles));
    auto outcome = online::PackageOutcome::Done;
    // Downloads stop at the first failure. A list that parses to nothing leaves outcome as Done,
    // so the newest version is written without any download.
    for (const auto& type : online::parseEquipmentList(m_.s_.brandIni().readString(config::kEquipment, row_.equipmentKey, ""))) {
      outcome = m_.sub_.online.downloadPackage(row_.downloadTarget, type);
      if (outcome != online::PackageOutcome::Done) break;
    }
    if (outcome == online::PackageOutcome::Done) {
      m_.s_.log.append(text(TextId::MsgUpdateFinished));
      writeNewestVersion();
      // The folder is resolved again through pageSetFolder, since the download may have changed
      // what lies there.
      findPageSetAgain(pageSetDir());
      show(TextId::TitleInformation, text(TextId::MsgLocalFilesUpdated), ui::Icon::Information);
      return true;
    }
    m_.s_.log.append(text(TextId::MsgUpdateFailed));
    reset();
    show(TextId::TitleError, text(failedUpdateMessage(outcome)), ui::Icon::Information);
    return false;
  }

  // ---- step 5 ----
  bool lookForLocalCopy() {
    // For TP this only clears the flag when the packages are present. When they are absent, the
    // flag stays set and prepareTpPackages offers the download.
    if (model_ == TP) {
      if (m_.sub_.tp.state().unitProtocolVersion > 1) m_.sub_.tp.ReadPackageList(pageSetDir());
      if (m_.sub_.tp.PackagesPresent(pageSetDir())) needsDownload_ = false;
      return true;
    }
    // A local copy that holds the proof file clears the need but does not move pageSetDir_; later
    // steps fall back to it through localCopyDialogue.
    const auto folder = localCopyFolder(row_.localCopyKey);
    if (!folder.empty() && fileExists(folder / row_.proofFile)) {
      needsDownload_ = false;
      return true;
    }
    // The result of askToUpdateFiles decides whether run goes on.
    return askToUpdateFiles();
  }

  // False when a package failed: the update check has said so, and the run ends.
  bool askToUpdateFiles() {
    // Saying no returns true: the run goes on with the old files, and the missing-file checks that
    // follow stop it if something is absent.
    if (!ask(TextId::TitleInformation, text(TextId::MsgAskUpdateFiles))) return true;
    // The operator has just agreed, so the update check must not ask a second time.
    m_.sub_.online.updateCheck().askBeforeDownload = false;
    // On success the page set folder is resolved again; on failure the update check has already
    // told the operator, so only the connection is ended.
    if (m_.sub_.online.funcaoAtualizaSoftware()) {
      findPageSetAgain(pageSetDir());
      return true;
    }
    reset();
    return false;
  }

  // ---- step 6: an old E1 or T1 written whole needs all four module slots filled ----
  bool modulesComplete() {
    // Only a full write of older E1/T1 hardware needs four modules. A single-page write, other
    // models, or new hardware with built-in modules pass.
    const auto selected = m_.sub_.personal.selectedModuleCount();
    if (selected == 4 || !m_.s_.view.chkAllPages.checked() || (model_ != E1 && model_ != T1) ||
        isNewLineTesterHardware(hardwareType_)) {
      return true;
    }
    askOperator(TextId::MsgModuleNotInstalled, m_.s_.view.StringGrid);
    return false;
  }

  // ---- step 8: the TP's application packages ----
  bool prepareTpPackages() {
    auto& tp = m_.sub_.tp.state();
    const bool engineering = m_.s_.profile == ProfileEngineering;
    // A warning only: the run goes on after it.
    if (engineering && tp.unitProtocolVersion == 5 && tp.moduleChangePending) {
      show(TextId::TitleWarning, text(TextId::MsgModulesActivationTwice), ui::Icon::Warning);
    }
    // Protocol 0 or 1 marks an old unit, which gets one fixed package file instead of a package
    // list.
    const bool oldUnit = tp.unitProtocolVersion <= 1;
    bool listRead = false;
    if (oldUnit) {
      if (!prepareOldTpUnit()) return false;
    } else {
      listRead = m_.sub_.tp.ReadPackageList(pageSetDir());
      // Newer units read their package list first; if step 5 left a download pending, it is
      // offered here before the package check.
      if (needsDownload_ && !askToUpdateFiles()) return false;
    }

    if (!m_.sub_.tp.PackagesPresent(pageSetDir())) {
      // Engineering gets no local-copy or download fallback; the first missing package is reported
      // by name.
      if (engineering) return failMissing(missingTpFile(), pageSetDir(), TextId::MsgHaveMentionedFile);
      if (!findTpPackagesElsewhere(oldUnit, listRead)) return false;
    }

    // Sending the date and time requires the sendDateTime callback, so an unset callback leaves
    // dateTimeSent false even when it was asked for.
    tp.dateTimeSent = (m_.s_.view.chkSincDataHora.checked() || tp.timeSyncRequested) && m_.sendDateTime;
    if (tp.dateTimeSent) m_.sendDateTime();
    if (oldUnit) {
      // The old-unit package is loaded into memory now. Its byte count must equal the file size on
      // disk, or the run ends as if the file were missing.
      const fs::path package = pageSetDir() / tp.oldUnitPackage;
      std::ifstream in(package, std::ios::binary);
      tp.oldUnitPackageContents.assign(std::istreambuf_iterator<char>(in), {});
      // Read whole: as many bytes as the file holds.
      std::error_code error;
      const auto size = fs::file_size(package, error);
      if (!in || error || tp.oldUnitPackageContents.size() != size) {
        return failMissing(tp.oldUnitPackage, pageSetDir(), TextId::MsgHaveMentionedFile);
      }
      logPresent(tp.oldUnitPackage);
    }
    return true;
  }

  // Engineering cannot use this path and is told to use the file system instead. Otherwise the
  // operator is routed to version 14 or 19, and the matching package is taken from the fixed
  // old-unit folder or downloaded there.
  bool prepareOldTpUnit() {
    auto& tp = m_.sub_.tp.state();
    if (m_.s_.profile == ProfileEngineering) {
      reset();
      show(TextId::TitleWarning, kTpFileSystemAdvice, ui::Icon::Warning);
      return false;
    }
    // Only protocol 0 asks about version 5 or earlier; protocol 1 always takes the version-19
    // route.
    const bool route14 = tp.unitProtocolVersion == 0 &&
                         m_.s_.dialogs.messageBox(text(TextId::TitleWarning), text(TextId::MsgAskVersion5OrPrior),
                                                 ui::Buttons::YesNo, ui::Icon::Warning) == ui::Answer::Yes;
    show(TextId::TitleWarning, text(route14 ? TextId::MsgOldSoftwareTo14 : TextId::MsgOldSoftwareTo19),
         ui::Icon::Warning);
    tp.oldUnitPackage = route14 ? "v14tp1A" : "UP5v6TP1A";
    // pageSetDir_ leaves the step-3 folder here, and this folder is the one checked and used from
    // now on.
    pageSetDir() = m_.s_.files.pageSetFolder(kTpOldUnitFolder);
    if (fileExists(pageSetDir() / tp.oldUnitPackage)) return true;
    if (!ask(TextId::TitleInformation, text(route14 ? TextId::MsgAskDownload14 : TextId::MsgAskDownload19))) {
      reset();
      show(TextId::TitleInformation, text(TextId::MsgUpdateNotNow), ui::Icon::Information);
      return false;
    }
    m_.s_.log.append(text(TextId::MsgUpdatingFilesTP));
    // The download is named by the package file, not by a hardware type as in the other downloads.
    if (const auto outcome = m_.sub_.online.downloadPackage(TP, tp.oldUnitPackage);
        outcome != online::PackageOutcome::Done) {
      m_.s_.log.append(text(TextId::MsgUpdateFailed));
      reset();
      show(TextId::TitleError, text(failedUpdateMessage(outcome)), ui::Icon::Information);
      return false;
    }
    m_.s_.log.append(text(TextId::MsgUpdateFinished));
    findPageSetAgain(pageSetDir());
    return true;
  }

  // The name the missing-file message gives for packages that are not all there.
  std::string missingTpFile() const {
    const auto& tp = m_.sub_.tp.state();
    if (tp.unitProtocolVersion <= 1) return tp.oldUnitPackage;
    for (const auto& name : tp.packages) {
      const auto file = name + std::string(kPackageExtension);
      if (!fileExists(m_.pageSetDir_ / file)) return file;
    }
    return std::string(kPackageListFile);
  }

  // The local copy, then a folder the operator picks, then a download.
  bool findTpPackagesElsewhere(bool oldUnit, bool listRead) {
    auto& tp = m_.sub_.tp.state();
    const fs::path step3Folder = pageSetDir();
    // pageSetDir_ may become empty here when no local copy is recorded; PackagesPresent then
    // checks the empty path.
    pageSetDir() = localCopyFolder(config::kHardTp);
    // The list is read again only if it was not read before, because the folder has just changed.
    if (!oldUnit && !listRead) m_.sub_.tp.ReadPackageList(pageSetDir());
    if (m_.sub_.tp.PackagesPresent(pageSetDir())) return true;

    if (ask(TextId::TitleError, filesNotFound(TextId::MsgAskManualSearch))) {
      const auto chosen = browseForFolder();
      if (!chosen) return false;
      // An old unit proves a folder with its package file and a newer one with its package list
      // file.
      const std::string needed = oldUnit ? tp.oldUnitPackage : std::string(kPackageListFile);
      if (!fileExists(*chosen / needed)) {
        m_.s_.log.append(text(TextId::MsgInvalidFile));
        m_.s_.showError(FailureReason::InvalidChoice, TextId::MsgInvalidFile);
        reset();
        return false;
      }
      pageSetDir() = *chosen;
      // A chosen folder is recorded only after its proof file is found, even if the packages then
      // turn out incomplete.
      m_.s_.programIni().writeString(config::kDiretorioSection, config::kHardTp, chosen->string());
      if (!oldUnit) m_.sub_.tp.ReadPackageList(pageSetDir());
      // When the packages are still incomplete, the code falls through to the download offer.
      if (m_.sub_.tp.PackagesPresent(pageSetDir())) return true;
    }

    const bool download = ask(TextId::TitleError, filesNotFound(TextId::MsgAskDownloadFiles));
    if (!download) {
      // The module reading that follows this click then leaves the grid idle.
      m_.sub_.modules.setSkipNextTpListing(true);
      reset();
      show(TextId::TitleWarning, text(TextId::MsgUpdateNotNow), ui::Icon::Warning);
      return false;
    }
    m_.s_.log.append(text(TextId::MsgUpdatingFilesTP));
    // The TP download is named by the unit's hardware type.
    if (const auto outcome = m_.sub_.online.downloadPackage(TP, hardwareType_); outcome != online::PackageOutcome::Done) {
      m_.s_.log.append(text(TextId::MsgUpdateFailed));
      m_.sub_.modules.setSkipNextTpListing(true);
      reset();
      show(TextId::TitleError, text(failedUpdateMessage(outcome)), ui::Icon::Information);
      return false;
    }
    m_.s_.log.append(text(TextId::MsgUpdateFinished));
    writeNewestVersion();
    // The packages arrive in the model's own folder.
    findPageSetAgain(step3Folder);
    if (!oldUnit) m_.sub_.tp.ReadPackageList(pageSetDir());
    return true;
  }

  // ---- step 9: the programs the unit runs from RAM ----
  bool checkLinkFiles() {
    // Cleared here because the page set checks that follow handle missing files themselves.
    needsDownload_ = false;
    std::vector<std::string_view> files;
    // Serial needs both RAM programs, Ethernet needs its own, and USB needs the serial one only
    // for E1, T1, TIM and TIMSK. Other USB models need none.
    switch (m_.sub_.links.linkMode()) {
      case LinkMode::Serial:
        files = {kSerialRamProgram, kTimRamProgram};
        break;
      case LinkMode::USB:
        if (model_ == E1 || model_ == T1 || model_ == TIM || model_ == TIMSK) files = {kSerialRamProgram};
        break;
      case LinkMode::Ethernet:
        files = {kEthernetRamProgram};
        break;
    }
    for (auto file : files) {
      // RAM programs are looked for beside the program, never in the page set.
      if (!requireFile(m_.s_.programDir, std::string(file), TextId::MsgHaveMentionedFile)) return false;
    }
    m_.s_.log.append(text(TextId::MsgCheckingPages));
    return true;
  }

  // ---- step 10 ----
  bool checkPageSetFiles() {
    const bool engineering = m_.s_.profile == ProfileEngineering;
    // Image models are written whole. Engineering trusts its folder, and other profiles recheck
    // the USB model byte and then look for the proof file.
    if (isUsbImageModel(model_)) {
      if (engineering) return true;
      if (!m_.sub_.unit.checkUsbModelByte()) return false;  // the check has ended the connection
      return localCopyDialogue(row_.localCopyKey, row_.proofFile);
    }
    if (model_ == CPU206) return engineering || localCopyDialogue(row_.localCopyKey, row_.proofFile);

    if (m_.s_.view.chkPageX.checked()) {
      // The file name comes straight from the page field, so "7" gives "page7.tag". In special
      // mode the folder and the file are replaced by the service file's folder and page zero.
      std::string file = "page" + m_.s_.view.EditPag.text() + ".tag";
      if (m_.s_.connection.specialMode) {
        pageSetDir() = m_.sub_.service.serviceFile().parent_path();
        file = kPageZeroFile;
      }
      // A single page skips localCopyDialogue, so only that one file in the current folder has to
      // exist.
      return requirePageFile(file);
    }
    // The proof file is checked first, because it can move pageSetDir_ to a local copy, a chosen
    // folder or a download, and the pages are then checked there.
    if (!localCopyDialogue(row_.localCopyKey, row_.proofFile)) return false;
    for (const auto& file : fullPageSetFiles(model_, hardwareType_)) {
      if (!requirePageFile(file)) return false;
    }
    if (model_ == TIM || model_ == TIMSK) {
      return requireFile(m_.s_.programDir, std::string(kTimWriterFile), TextId::MsgHaveProperFiles);
    }
    return true;
  }

  bool requirePageFile(const std::string& file) { return requireFile(pageSetDir(), file, TextId::MsgHaveProperFiles); }

  // ---- step 11: the page set, a recorded local copy, a folder the operator picks, or a download ----
  bool localCopyDialogue(const char* key, const char* proof) {
    // Tried in order: the current page set, the recorded local copy, a folder the operator picks,
    // and a download. The first one holding the proof file wins.
    if (fileExists(pageSetDir() / proof)) return true;
    const fs::path step3Folder = pageSetDir();
    const auto recorded = localCopyFolder(key);
    // pageSetDir_ takes the recorded folder even when it is empty or lacks the proof, so a later
    // download must restore step3Folder.
    pageSetDir() = recorded;
    if (!recorded.empty() && fileExists(pageSetDir() / proof)) return true;

    if (ask(TextId::TitleError, filesNotFound(TextId::MsgAskManualSearch))) {
      const auto chosen = browseForFolder();
      if (!chosen) return false;
      pageSetDir() = *chosen;
      // A chosen folder is recorded only when it holds the proof. Otherwise the error is shown,
      // and the download offer follows.
      if (fileExists(*chosen / proof)) {
        m_.s_.programIni().writeString(config::kDiretorioSection, key, chosen->string());
        return true;
      }
      m_.s_.showError(FailureReason::InvalidChoice, TextId::MsgInvalidFile);
      m_.s_.log.append(text(TextId::MsgInvalidFile));
    }

    const bool download = ask(TextId::TitleError, filesNotFound(TextId::MsgAskDownloadFiles));
    const bool pageModel = isPageModel(model_);
    if (download) {
      m_.s_.log.append(text(row_.updatingFiles));
      const auto outcome = m_.sub_.online.downloadPackage(row_.downloadTarget, hardwareType_);
      if (outcome == online::PackageOutcome::Done) {
        m_.s_.log.append(text(TextId::MsgUpdateFinished));
        writeNewestVersion();
        findPageSetAgain(step3Folder);
        return true;
      }
      m_.s_.log.append(text(TextId::MsgUpdateFailed));
      // A failed download ends non-page models with the failure message. Page models show it and
      // then also get the "not now" warning below.
      if (!pageModel) {
        reset();
        show(TextId::TitleError, text(failedUpdateMessage(outcome)), ui::Icon::Information);
        return false;
      }
      show(TextId::TitleError, text(failedUpdateMessage(outcome)), ui::Icon::Information);
    }
    reset();
    show(TextId::TitleWarning, text(TextId::MsgUpdateNotNow), ui::Icon::Warning);
    return false;
  }

  // The owning preparation, which holds the shared services, the callbacks and pageSetDir_, all of
  // which steps read and overwrite.
  WritePreparation& m_;
  const EquipmentModel model_;
  const WriteModelRow& row_;
  const std::string hardwareType_;
  // Set only by resolvePackage; run then reports the hardware as unserved instead of checking
  // files.
  bool hardwareNotServed_ = false;
  // Set by resolvePackage and cleared by a found local copy or by checkLinkFiles. When it is still
  // set, it triggers the download offers in steps 5 and 8.
  bool needsDownload_ = false;
};

// A new Run per press, so no flag or folder choice from an earlier press carries over except
// pageSetDir_, which the owner keeps.
void WritePreparation::ButPaginasClick() { Run(*this).run(); }

// nullopt means the operator cancelled, which browseForFolder turns into a wait for Cancelar.
std::optional<std::string> WritePreparation::getFolderSelection(const std::string& title) {
  return s_.dialogs.selectFolder(title);
}

}  // namespace kad
