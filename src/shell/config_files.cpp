// What the status log says about configuration files that could not be read at start.
#include "shell/config_files.h"

#include "shell/kad_main.h"

namespace kad {

namespace {

void replaceAll(std::string& text, std::string_view from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

void logConfigurationKeptAside(TKadMain& main) {
  for (const platform::IniFile* ini : {&main.programIni(), &main.brandIni()}) {
    const auto& aside = ini->setAside();
    if (!aside) continue;
    std::string line = main.text(TextId::MsgConfigKeptAside);
    replaceAll(line, "{file}", ini->path().filename().string());
    replaceAll(line, "{reason}", aside->reason);
    replaceAll(line, "{kept}", aside->keptAs.filename().string());
    main.appendLog(line);
  }
}

}  // namespace kad
