// Start-up of the main window, the two configuration files and the profile's arrangement.
#include "core/config_keys.h"
#include "core/text_util.h"
#include "platform/process.h"
#include "platform/utf8_path.h"
#include "shell/kad_main.h"
#include "window/main_window_form.h"

namespace kad {

void TKadMain::FormCreate() {
  auto& v = view_;
  // What the last update left of the programs it replaced while they ran.
  platform::removeReplacedPrograms(programDir());
  // 1-3: program directory, profile and the two configuration files, kept where the written files
  // are. A setting that cannot be saved is said once per write, so the operator knows it will not
  // last; in a folder that takes no files at all, once at start for every setting.
  const bool folderWritable = files().writable();
  configFiles_.open(files().written(), brandIniName(), [this, folderWritable](const std::filesystem::path& file) {
    if (!folderWritable) return;
    std::string line = text(TextId::MsgConfigNotSaved);
    line.replace(line.find("{file}"), 6, platform::utf8Of(file.filename()));
    log_.append(line);
  });

  // 4-5: brand and language.
  if (brand_ == Brand::Neb) {
    view_.Lingua1.setVisible(false);
    language_ = UiLanguage::English;
    view_.NebLogo.setVisible(true);
    view_.DornLogo.setVisible(false);
    applicationIcon = platform::utf8Of(programDir() / "neb.ico");
    applicationTitle = "NEB Uploader";
    view_.RadioE1.setVisible(false);
    for (ui::Control* radio : {&v.RadioCATV, &v.RadioOPM, &v.RadioMEGOMETRO, &v.RadioFirmCpu206}) radio->setTop(0);
  } else {
    view_.Lingua1.setVisible(true);
    language_ = languageFromText(brandIni().readString(config::kConfig, config::kLanguage, ""));
    view_.DornLogo.setVisible(true);
    view_.NebLogo.setVisible(false);
    applicationIcon = platform::utf8Of(programDir() / "qe.ico");
    applicationTitle = "Uploader DORN";
    view_.RadioT1.setVisible(true);
    view_.RadioT1.setEnabled(false);
  }
  view_.DornLogo.setImageFile(platform::utf8Of(programDir() / "qe.ico"));
  view_.NebLogo.setImageFile(platform::utf8Of(programDir() / "neb.ico"));
  form.root().setImageFile(applicationIcon);
  fillCatalog();
  logUnreadableConfiguration();
  logWhereFilesAreKept();

  // 6: the directory list is an engineering feature.
  if (profile_ == ProfileEngineering) {
    auto& combo = view_.ComboDir;
    combo.clearItems();
    // The port map's section is no firmware folder.
    for (const auto& section : programIni().sections()) {
      if (section != config::kConfig && !equalsIgnoringCase(section, config::kPortasCom)) combo.addItem(section);
    }
    view_.botaoZ.setVisible(true);
    view_.botaoZ.setEnabled(true);
    view_.GroupBoxExtras.setEnabled(false);
    view_.GroupBoxExtras.setVisible(false);
    // The write options are reached through the "Serviço" window; the update check is not
    // offered in this build.
    view_.Configura.setVisible(true);
    view_.Ver_atualiz.setVisible(false);
    view_.Servico1.setVisible(true);
  } else {
    view_.botaoZ.setChecked(false);
  }

  // 7-10: model E1, the port, the USB link.
  models_.selectModel(EquipmentModel::E1);
  links_.loadStoredPort();
  view_.chkLoader.setEnabled(false);
  view_.RadioUSB.setChecked(true);
  view_.chkDataHora.setEnabled(true);
  links_.setLinkMode(LinkMode::USB);

  // 11: the first two log lines: the unit and the link just chosen, as held here, since the
  // file may be one this user cannot write.
  appendLog(text(TextId::MsgUnitPrefix) + models_.unitName());
  appendLog(text(TextId::MsgModePrefix) + std::string(linkRow(links_.linkMode())->persistedName));
  log_.scroll();

  // 12: the stored directory-list entry (an index outside the list selects nothing).
  view_.ComboDir.setItemIndex(programIni().readInteger(config::kConfig, config::kDiretorio, 0));

  // 13: idle state of the connection and the upload.
  unitConnection_.userCancelled = false;
  unitConnection_.uploadFinished = false;
  unitConnection_.specialMode = false;
  progress_.setCurrentMax(1);
  progress_.setTotalMax(1);
  progress_.reset();
  progress_.show();  // the window opens with its bars as the counters stand
  view_.chkPageX.setChecked(false);
  view_.EditPag.setText("0");
  view_.StringGrid.setEnabled(false);
  view_.ListStatus.setItemIndex(0);
  view_.Conta_Tempo.setEnabled(false);

  // 14: the profile's arrangement.
  arrangeForProfile();

  // 15: the first-start question and the update check at start.
  if (profile_ != ProfileEngineering) askFirstStartQuestion();

  // 16: hardware-version rules of the hardware fields.
  models_.verificaHardZ();
}

namespace {

TextId unreadableReasonText(platform::IniFile::Unreadable reason) {
  using enum platform::IniFile::Unreadable;
  switch (reason) {
    case Folder: return TextId::TxtUnreadableFolder;
    case NotPlainFile: return TextId::TxtUnreadableNotPlainFile;
    case DamagedUtf16: return TextId::TxtUnreadableDamagedUtf16;
    case NulByte: return TextId::TxtUnreadableNulByte;
    case PathTooLong: return TextId::TxtUnreadablePathTooLong;
    case NoPermission: return TextId::TxtUnreadableNoPermission;
    case SystemError: break;
  }
  return TextId::TxtUnreadableSystemError;
}

}  // namespace

// Where the files the program writes are kept, when it is not the program folder, and why; or
// that nothing the run changes will last.
void TKadMain::logWhereFilesAreKept() {
  using enum ProgramFiles::Reason;
  TextId line = TextId::MsgProgramFolderNotWritable;
  switch (files().reason()) {
    case ProgramFolder: return;
    case ProgramFolderReadOnly: line = TextId::MsgFilesInDataFolder; break;
    case NamedFolder: line = TextId::MsgFilesInNamedFolder; break;
    case NamedFolderNotWritable: line = TextId::MsgNamedFolderNotWritable; break;
    case NothingWritable: break;
  }
  std::string said = text(line);
  replaceAll(said, "{program}", platform::utf8Of(files().shipped()));
  replaceAll(said, "{folder}", platform::utf8Of(line == TextId::MsgProgramFolderNotWritable ? files().shipped()
                                                                                             : files().written()));
  log_.append(said);
}

// One status-log line for each configuration file that could not be read when the window
// opened it, so the operator knows the settings started from defaults. The line says where
// the file was kept, or that it could not be moved and stays as it was.
void TKadMain::logUnreadableConfiguration() {
  for (const platform::IniFile* ini : {&configFiles_.programIni(), &configFiles_.brandIni()}) {
    const auto& unreadable = ini->unreadableAtOpen();
    if (!unreadable) continue;
    std::string reason = text(unreadableReasonText(unreadable->reason));
    replaceAll(reason, "{code}", std::to_string(unreadable->systemError));
    std::string line = text(unreadable->keptAs ? TextId::MsgConfigKeptAside : TextId::MsgConfigLeftAlone);
    replaceAll(line, "{file}", platform::utf8Of(ini->path().filename()));
    replaceAll(line, "{reason}", reason);
    if (unreadable->keptAs) replaceAll(line, "{kept}", platform::utf8Of(unreadable->keptAs->filename()));
    log_.append(line);
  }
}

void TKadMain::arrangeForProfile() {
  if (profile_ == ProfileEngineering) return;
  auto& f = view_;
  const bool customer = profile_ == ProfileClient || profile_ == ProfileNeb;
  if (customer) {
    f.GroupOpcoes.setVisible(false);
    f.GroupGeral.setTop(5);
    f.chkDataHora.setVisible(false);
  } else {
    f.chkAllPages.setEnabled(false);
    f.chkDataHora.setVisible(true);
  }
  for (ui::Control* field : f.operatorFields) field->setEnabled(false);

  // Common to every profile but the engineering one.
  f.chkAllPages.setChecked(true);
  f.ButApagaCampos.setEnabled(false);
  f.ButApagaCampos.setVisible(false);
  for (ui::Control* control : {&f.ComboDir, &f.ButAdicionar, &f.ButRemover, &f.Label1}) control->setVisible(false);
  f.Configura.setVisible(true);
  f.RadioUSB.setVisible(true);

  if (customer) {
    auto status = f.GroupStatus.bounds();
    status.top -= 50;
    status.height += 50;
    f.GroupStatus.setBounds(status);
    f.ListStatus.setHeight(f.ListStatus.bounds().height + 50);
    for (ui::Control* button : {&f.ButSalvar, &f.ButLimpar}) button->setTop(button->bounds().top + 50);
  }
  f.lblAtual.setLeft(f.lblAtual.bounds().left + (customer ? -2 : 2));
  f.lblAtual.setTop(22);
  f.ProgressAtual.setTop(20);
  f.lblPorcAtual.setTop(20);
  f.lblTotal.setTop(57);
  f.ProgressTotal.setTop(55);
  f.lblPorcTotal.setTop(55);
}

void TKadMain::askFirstStartQuestion() {
  // The brand file is opened a second time here; the new handle replaces the first.
  configFiles_.reopenBrandFile();
  std::string automatic = brandIni().readString(config::kAtualiza, config::kAutomatico, "");
  if (automatic.empty()) {
    view_.Atualiz_sempre.setChecked(false);
    language_ = languageFromText(brandIni().readString(config::kConfig, config::kLanguage, ""));
    fillCatalog();
    // The question shows over the window as it will stand, its hardware fields named.
    models_.verificaHardZ();
    if (dialogs().messageBox(text(TextId::TitleInformation), text(TextId::MsgAskAutoUpdate), ui::Buttons::YesNo,
                             ui::Icon::Information) == ui::Answer::Yes) {
      view_.Atualiz_sempre.setChecked(true);
      automatic = config::kAutomaticYes;
    } else {
      view_.Atualiz_sempre.setChecked(false);
      automatic = config::kAutomaticNo;
    }
    brandIni().writeString(config::kAtualiza, config::kAutomatico, automatic);
  }
  brandIni().writeString(config::kVersion, config::kVerKad, config::kProgramVersion);
  if (automatic == config::kAutomaticYes) {
    view_.Atualiz_sempre.setChecked(true);
    form.root().setVisible(true);
    if (startupUpdateCheck) startupUpdateCheck();
  }
}

void TKadMain::Atualiz_sempreClick() {
  auto& item = view_.Atualiz_sempre;
  const bool enable = !item.checked();
  item.setChecked(enable);
  brandIni().writeString(config::kAtualiza, config::kAutomatico, enable ? config::kAutomaticYes : config::kAutomaticNo);
}

// The configuration files hold no open handle between operations: closing the window has
// nothing to release.
void TKadMain::FormClose() {}

void TKadMain::FormDestroy() {}

}  // namespace kad
