// kad-main: the uploader's main window on Qt.
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>
#include <QStringList>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include <QAction>
#include <QThread>

#include "app_icon.h"
#include "background_work_qt.h"
#include "font_warm_up.h"
#include "form_binder.h"
#include "qt_dialogs.h"
#include "qt_main_loop.h"
#include "platform/exclusive_lock.h"
#include "qt_translations.h"
#include "service_window_qt.h"
#include "shell/kad_main.h"
#include "ui/timers.h"

namespace {

std::atomic<bool> stopRequested{false};

void requestStop(int) { stopRequested = true; }

// Said before anything is read, in the brand's languages, as the language is not known yet.
QString anotherKadRunningText() {
  const kad::Brand brand = kad::brandOf(kad::profileFromName(KAD_MAIN_PROFILE));
  kad::Catalog catalog({KAD_SUPPORT_PHONE, KAD_WEB_ADDRESS});
  QStringList lines;
  for (const auto language : {kad::UiLanguage::English, kad::UiLanguage::Portuguese}) {
    if (brand == kad::Brand::Neb && language == kad::UiLanguage::Portuguese) continue;
    catalog.fill(language, brand);
    lines << QString::fromStdString(catalog.text(kad::TextId::MsgAnotherKadRunning));
  }
  return lines.join("\n");
}

// Tab starts at "Estabelecer Conexão" and goes down the right column, then the left one.
const std::vector<std::string> kMainTabChain = {
    "ButIniciar",  "ButCancelar", "ButApagaCampos", "ButPaginas",  "EditNomeCliente", "MaskNSerie",
    "EditTipoHard", "EditCPU",    "EditEquip",      "EditBateria", "EditDisplay",     "EditSliver",
    "botaoZ",      "StringGrid",  "ComboDir",       "ButAdicionar", "ButRemover",     "ListStatus",
    "ButSalvar",   "ButLimpar"};

// Each field and the label (or group) that names it.
const std::vector<std::pair<std::string, std::string>> kMainFieldLabels = {
    {"EditNomeCliente", "Label4"}, {"MaskNSerie", "Label5"},       {"EditTipoHard", "lblTipoHard"},
    {"EditCPU", "lblCPU"},         {"EditEquip", "lblEQUIP"},      {"EditBateria", "lblBAT"},
    {"EditDisplay", "lblDISPLAY"}, {"EditSliver", "lblSLIVER"},    {"ComboDir", "Label1"},
    {"ProgressAtual", "lblAtual"}, {"ProgressTotal", "lblTotal"},  {"ListStatus", "GroupStatus"},
    {"StringGrid", "GroupModulos"}, {"EditPag", "chkPageX"}};

// The window shows no link choice: KAD_LINK (usb, serial or ethernet) makes the one the hidden
// radio buttons would.
void selectLinkFromEnvironment(kad::TKadMain& window) {
  const char* link = std::getenv("KAD_LINK");
  if (!link || !*link) return;
  if (const kad::LinkRow* row = kad::linkRowByCliName(link)) {
    window.selectLink(row->mode);
  } else {
    std::fprintf(stderr, "kad-main: KAD_LINK must be %s, not \"%s\"\n", kad::linkCliNames().c_str(), link);
  }
}

// The windows of the main window's dialogs (the update history among them) and of the
// engineering builds' "Serviço" window.
struct DialogWindows {
  DialogWindows(kad::TKadMain& window, kad::qt::FormBinder& mainBinder)
      : language(window.languageForm),
        addFolder(window.addFolderForm),
        about(window.aboutForm),
        service(window.serviceForm),
        history(window.historyForm),
        // The switch-on prompt: a tool window 100 right of and 200 below the main window's
        // corner. A connection started as soon as the main window showed may have opened it.
        prompt(window.switchOnPrompt, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    kad::qt::showServiceWindowParts(service, window.form);
    language.setTabChain({"RadioPTBR", "RadioEnglish", "ButOK", "ButCancelar"});
    language.onClose = [&window] { window.languageButCancelarClick(); };
    addFolder.onClose = [&window] { window.folders().ButCancelarClick(); };
    about.onClose = [&window] { window.about().VerOKClick(); };
    history.onClose = [&window] { window.historyWindow().ButFecharClick(); };
    // Closing the prompt abandons the wait for the unit.
    prompt.placeOnShow = [&mainBinder] { return mainBinder.window()->pos() + QPoint(100, 200); };
    prompt.onClose = [&window] { window.FormLigueClose(); };
  }
  kad::qt::FormBinder language, addFolder, about, service, history, prompt;
};

}  // namespace

// The window's whole life; `restartRequested` tells whether it asked to start anew.
int runWindow(int argc, char** argv, bool& restartRequested) {
  kad::qt::FontWarmUp fonts;  // first: it runs beside everything up to the first widget
  // The menu stays in the window on every desktop, as on Windows; asking a Linux desktop for a
  // global menu would also hold the first window until a session bus answered, or was started.
  QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
  QApplication app(argc, argv);
  QApplication::setApplicationName("");  // the brand's title is set once the profile is known

  // One kad-main per folder of written files, so that its configuration files have one writer.
  const auto files = kad::ProgramFiles::ofThisProgram();
  const auto writtenFolderLock = kad::platform::ExclusiveLock::tryTake(files.written());
  if (!writtenFolderLock) {
    std::fprintf(stderr, "kad-main: %s\n", anotherKadRunningText().toStdString().c_str());
    QMessageBox::warning(nullptr, "KAD", anotherKadRunningText());
    return 1;
  }
  std::signal(SIGTERM, requestStop);
  std::signal(SIGINT, requestStop);

  kad::qt::QtTranslations translations;  // before the window, whose observer uses it
  kad::qt::QtMainLoop loop;
  kad::qt::QtDialogs dialogs;
  kad::platform::SystemClock clock;
  kad::platform::SystemProcesses processes;
  kad::TKadMain window(KAD_MAIN_PROFILE, {files, dialogs, loop, clock, processes});
  window.onRestart = [&] {
    restartRequested = true;
    loop.quit();
  };
  window.online().runTransfer = kad::qt::backgroundWorkWithPainting(window.online().transferCancel);
  // The window is shown once the start-up has given it its title and contents, not as it is bound.
  window.form.root().setVisible(false);
  fonts.wait();
  kad::qt::FormBinder mainBinder(window.form);
  mainBinder.setTabChain(kMainTabChain);
  mainBinder.nameFieldsAfterLabels(kMainFieldLabels);
  // "Always" is a setting: it shows its box when off as well as when on.
  if (QAction* always = mainBinder.action("Atualiz_sempre")) always->setCheckable(true);

  // Qt's own texts follow the program's language; a language switch re-captions the window.
  window.form.addObserver([&](kad::ui::Control& control, kad::ui::Property property) {
    if (&control != &window.form.root() || property != kad::ui::Property::Caption) return;
    if (QThread::currentThread() == app.thread()) translations.follow(window.language());
    else QMetaObject::invokeMethod(&app, [&] { translations.follow(window.language()); }, Qt::QueuedConnection);
  });
  dialogs.setMainWindow(mainBinder.window());
  kad::ui::bindTimers(window.form, loop);
  mainBinder.onClose = [&] {
    window.FormClose();
    QApplication::quit();
  };
  std::optional<DialogWindows> dialogWindows;

  // A termination request closes the window as the operator would.
  QTimer stopWatch;
  QObject::connect(&stopWatch, &QTimer::timeout, [&] {
    if (!stopRequested) return;
    // A question still open is answered as a closed box is; then the window closes.
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    else mainBinder.window()->close();
  });
  stopWatch.start(200);
  // The workers step the bars' counters; the window shows them about 30 times a second.
  QTimer progressRefresh;
  QObject::connect(&progressRefresh, &QTimer::timeout, [&] { window.progress().show(); });
  progressRefresh.start(33);

  int result = 0;
  try {
    window.FormCreate();
    selectLinkFromEnvironment(window);
    // The name, not the display name: Qt would add a display name to every window title.
    QApplication::setApplicationName(QString::fromStdString(window.applicationTitle));
    window.form.root().setVisible(true);
    // Queued after the window's own changes: the window is on the screen before its icon is
    // drawn or read and before the dialogs are bound (each takes the state its form has by then).
    QMetaObject::invokeMethod(
        &app,
        [&] {
          QApplication::setWindowIcon(kad::qt::applicationIcon(
              window.applicationIcon, window.brand() == kad::Brand::Neb ? "NEB" : "DORN"));
          QGuiApplication::sync();
          dialogWindows.emplace(window, mainBinder);
        },
        Qt::QueuedConnection);
    result = QApplication::exec();
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, QString::fromStdString(window.applicationTitle), QString::fromUtf8(error.what()));
    result = 1;
  }
  window.FormDestroy();
  return result;
}

int main(int argc, char** argv) {
  bool restart = false;
  const int result = runWindow(argc, argv, restart);
  // The new program starts once this one has let go of the program folder, which admits one.
  if (restart) {
    kad::platform::SystemProcesses().start(kad::platform::executablePath(), {}, kad::platform::programDirectory());
  }
  return result;
}
