// kad-main: the uploader's main window on Qt.
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <QStringList>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>

#include "background_work_qt.h"
#include "form_binder.h"
#include "qt_dialogs.h"
#include "qt_main_loop.h"
#include "platform/exclusive_lock.h"
#include "shell/kad_main.h"
#include "ui/timers.h"

namespace {

std::atomic<bool> stopRequested{false};

void requestStop(int) { stopRequested = true; }

// Said before anything is read, in the brand's languages, as the language is not known yet.
QString anotherKadRunningText() {
  const kad::Brand brand = kad::brandOf(kad::profileFromName(KAD_PROFILE));
  kad::Catalog catalog({KAD_SUPPORT_PHONE, KAD_WEB_ADDRESS});
  QStringList lines;
  for (const auto language : {kad::UiLanguage::English, kad::UiLanguage::Portuguese}) {
    if (brand == kad::Brand::Neb && language == kad::UiLanguage::Portuguese) continue;
    catalog.fill(language, brand);
    lines << QString::fromStdString(catalog.text(kad::TextId::MsgAnotherKadRunning));
  }
  return lines.join("\n");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("");  // the brand's title is set once the profile is known

  // One kad-main per program folder, so that its configuration files have one writer.
  const auto programFolderLock = kad::platform::ExclusiveLock::tryTake(kad::platform::programDirectory());
  if (!programFolderLock) {
    std::fprintf(stderr, "kad-main: %s\n", anotherKadRunningText().toStdString().c_str());
    QMessageBox::warning(nullptr, "KAD", anotherKadRunningText());
    return 1;
  }
  std::signal(SIGTERM, requestStop);
  std::signal(SIGINT, requestStop);

  kad::qt::QtMainLoop loop;
  kad::qt::QtDialogs dialogs;
  kad::platform::SystemClock clock;
  kad::platform::SystemProcesses processes;
  kad::TKadMain window(KAD_PROFILE, {kad::platform::programDirectory(), dialogs, loop, clock, processes});
  window.online().runTransfer = kad::qt::backgroundWorkWithPainting(window.online().transferCancel);
  kad::qt::FormBinder mainBinder(window.form);
  kad::qt::FormBinder languageBinder(window.languageForm);
  kad::qt::FormBinder addFolderBinder(window.addFolderForm);
  kad::qt::FormBinder aboutBinder(window.aboutForm);
  dialogs.setMainWindow(mainBinder.window());
  kad::ui::bindTimers(window.form, loop);
  mainBinder.onClose = [&] {
    window.FormClose();
    QApplication::quit();
  };
  languageBinder.onClose = [&] { window.languageButCancelarClick(); };
  addFolderBinder.onClose = [&] { window.folders().ButCancelarClick(); };
  aboutBinder.onClose = [&] { window.about().VerOKClick(); };

  // A termination request closes the window as the operator would.
  QTimer stopWatch;
  QObject::connect(&stopWatch, &QTimer::timeout, [&] {
    if (!stopRequested) return;
    // A question still open is answered as a closed box is; then the window closes.
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    else mainBinder.window()->close();
  });
  stopWatch.start(200);

  int result = 0;
  try {
    window.FormCreate();
    QApplication::setApplicationDisplayName(QString::fromStdString(window.applicationTitle));
    QApplication::setWindowIcon(QIcon(QString::fromStdString(window.applicationIcon)));
    window.form.root().setVisible(true);
    result = QApplication::exec();
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, QString::fromStdString(window.applicationTitle), QString::fromUtf8(error.what()));
    result = 1;
  }
  window.FormDestroy();
  return result;
}
