/*
 * Runs a work on a helper thread while the calling thread waits in a local event loop, with a
 * filter on the whole application that swallows clicks and keys meanwhile. ESC and window closes
 * only set the cancel flag; the closes are held back and sent again once the loop has quit and the
 * helper has joined.
 */
#include "background_work_qt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <thread>
#include <vector>

namespace kad::qt {

namespace {

// Installed on the application while a work runs.
class InputDuringWork : public QObject {
 public:
  explicit InputDuringWork(std::atomic<bool>& cancel) : cancel_(cancel) {}

  // Windows whose close was held back until the work is over.
  std::vector<QPointer<QWidget>> closedWindows;

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) cancel_ = true;
        return true;
      case QEvent::Close: {
        auto* window = qobject_cast<QWidget*>(target);
        if (window == nullptr || !window->isWindow()) return false;
        cancel_ = true;
        closedWindows.emplace_back(window);
        // Refusing the close keeps the window open while the helper still runs.
        event->ignore();
        return true;
      }
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
        return true;
      default:
        return false;
    }
  }

 private:
  std::atomic<bool>& cancel_;
};

}  // namespace

ui::BackgroundWork backgroundWorkWithPainting(std::atomic<bool>& cancel) {
  return [&cancel](const std::function<void()>& work) {
    cancel = false;
    InputDuringWork filter(cancel);
    qApp->installEventFilter(&filter);
    QEventLoop waiting;
    std::thread helper([&] {
      work();
      // Queued: a quit that arrives before exec() starts still ends it.
      QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
    });
    waiting.exec();
    helper.join();
    // Removed before the filter, which lives on this frame, goes out of scope.
    qApp->removeEventFilter(&filter);
    for (const auto& window : filter.closedWindows) {
      // A window destroyed during the work leaves a null QPointer and is skipped.
      if (window) QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
    }
  };
}

}  // namespace kad::qt
