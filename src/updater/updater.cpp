#include "updater/updater.h"

#include <array>

#include "online/servers.h"
#include "online/version_list.h"
#include "platform/http_client.h"
#include "platform/ini_file.h"
#include "platform/zip_extract.h"
#include "core/config_keys.h"

namespace kad::updater {

namespace fs = std::filesystem;

std::string updaterText(UpdText id, UiLanguage language) {
  struct Texts {
    const char* english;
    const char* portuguese;
  };
  static const std::array<Texts, 9> texts = {{
      {"Updating KAD", "Atualizando KAD"},
      {"KAD will download the new version now.", "O KAD vai baixar a nova versão agora."},
      {"ERRO!\nUnable to search for new versions online.\nCheck your internet connection.",
       "ERRO!\nNão foi possível a busca por novas versões online.\nVerifique a conexão com a internet."},
      {"ERRO!\nUnable to connect to the server...\n", "ERRO!\nNão foi possível conectar com o servidor de atualizações....\n"},
      {"The update was successful!\nThe program will restart.",
       "A atualização foi concluída com sucesso!\nO KAD será reiniciado."},
      {"The update failed...", "A atualização falhou..."},
      {"The package on the server holds no program for this system.\nNothing was changed.",
       "O pacote do servidor não contém programa para este sistema.\nNada foi alterado."},
      {"Error", "Erro"},
      {"Information", "Informação"},
  }};
  const auto& entry = texts.at(static_cast<std::size_t>(id));
  return language == UiLanguage::English ? entry.english : entry.portuguese;
}

TForm1::TForm1(UpdaterEnvironment environment) : env_(std::move(environment)) {
  const platform::IniFile brandIni(env_.brandDir / config::kDornIniName);
  language_ = languageFromText(brandIni.readString(config::kConfig, config::kLanguage, ""));

  auto& root = form.root();
  root.setCaption("KAD");
  root.setBounds({0, 0, 265, 63});
  form.add(ui::ControlKind::Label, "Label1", nullptr, {8, 4, 250, 13}, text(UpdText::LblUpdating));
  progressBar_ = &form.add(ui::ControlKind::ProgressBar, "ProgressBar1", nullptr, {8, 20, 250, 17});
  progressBar_->setMax(100);
  percentLabel_ = &form.add(ui::ControlKind::Label, "Label2", nullptr, {118, 42, 30, 13});
  stepBar(0);
}

void TForm1::stepBar(int position) {
  progressBar_->setPosition(position);
  percentLabel_->setCaption(std::to_string(position) + "%");
}

void TForm1::FormActivate() {
  if (updateRan_) return;
  updateRan_ = true;

  env_.dialogs.showOk(text(UpdText::TitleInformation), text(UpdText::MsgWillDownload), ui::Icon::Information);
  for (int position = 1; position <= 99; ++position) stepBar(position);

  if (download()) {
    stepBar(100);
    env_.dialogs.showOk(text(UpdText::TitleInformation), text(UpdText::MsgSuccess), ui::Icon::Information);
  } else {
    stepBar(0);
    env_.dialogs.showOk(text(UpdText::TitleError), text(UpdText::MsgFailed), ui::Icon::Information);
  }
  // The main program is started in both outcomes; the updater ends.
  env_.loop.quit();
  env_.processes.start(env_.programDir / kMainProgram, {}, env_.programDir);
}

// Fetches the version list and the program package, unpacks the package over the program
// directory and records the new version. Only a whole, successful answer counts; the
// version is written only when the package was unpacked whole.
bool TForm1::download() {
  platform::IniFile brandIni(env_.brandDir / config::kDornIniName);
  const auto servers = online::serversFromBrandFile(brandIni);
  const fs::path package = env_.programDir / kProgramPackageFile;

  platform::HttpResult listResult = platform::HttpResult::NoHandle;
  platform::HttpResult packageResult = platform::HttpResult::NoHandle;
  std::string list;
  platform::ZipReport unpacking;
  platform::ZipLimits limits;
  // A package without this system's main program (one for the other system) would leave the old
  // program running under the new version's number: it is refused whole.
  limits.acceptContents = [](const fs::path& staged) { return fs::is_regular_file(staged / kMainProgramFile); };
  platform::HttpTransfer transfer;
  transfer.cancel = &transferCancel;
  ui::runWork(runTransfer, [&] {
    platform::HttpClient http(kUpdaterAgent);
    listResult = http.fetchText(platform::joinUrl(servers.update, std::string(online::kVersionListPath)), list,
                                online::kMaxVersionListBytes, transfer);
    if (listResult != platform::HttpResult::Ok) return;
    packageResult = http.download(platform::joinUrl(servers.update, kProgramPackagePath), package, transfer);
    if (packageResult != platform::HttpResult::Ok) return;
    unpacking = platform::extractZip(package, env_.programDir, limits);
    std::error_code ignored;
    fs::remove(package, ignored);
  });

  if (listResult == platform::HttpResult::NoHandle) {
    env_.dialogs.showOk(text(UpdText::TitleError), text(UpdText::MsgNoInternet), ui::Icon::Information);
    return false;
  }
  if (listResult != platform::HttpResult::Ok || packageResult != platform::HttpResult::Ok) {
    env_.dialogs.showOk(text(UpdText::TitleError), text(UpdText::MsgNoServer), ui::Icon::Information);
    return false;
  }
  // The value line is taken without its CR, or every later check would see a new version.
  const std::string version = online::parseVersionList(list)[online::RowProgram];
  if (unpacking.notAccepted) {
    env_.dialogs.showOk(text(UpdText::TitleError), text(UpdText::MsgNoProgramForSystem), ui::Icon::Error);
    // The main program does not offer this version again; a new one in the list it does.
    if (!version.empty()) brandIni.writeString(config::kVersion, config::kRefusedProgramVersion, version);
    return false;
  }
  if (!unpacking.ok()) return false;
  if (!version.empty()) brandIni.writeString(config::kVersion, config::kVerKad, version);
  return true;
}

}  // namespace kad::updater
