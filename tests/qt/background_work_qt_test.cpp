#include "background_work_qt.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>
#include <chrono>
#include <thread>
#include <vector>

#include "qt_test_support.h"

namespace kad::qt {
namespace {

using test::waitUntil;

// Waits on the helper thread until the flag is set; false after ten seconds.
bool waitForCancel(const std::atomic<bool>& cancel) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!cancel && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  return cancel;
}

// A click as the window system delivers it; made on the user-interface thread, posted from any.
std::vector<QEvent*> makeClick(QWidget& target) {
  std::vector<QEvent*> events;
  for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    events.push_back(new QMouseEvent(type, QPointF(5, 5), target.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                                     Qt::LeftButton, Qt::NoModifier));
  }
  return events;
}

void post(QWidget& target, const std::vector<QEvent*>& events) {
  for (QEvent* event : events) QCoreApplication::postEvent(&target, event);
}

TEST(BackgroundWorkWithPainting, EscEndsTheTransferWhileOtherInputIsDropped) {
  QWidget window;
  QPushButton button("Gravar", &window);
  button.setGeometry(0, 0, 80, 30);
  window.show();
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });

  std::atomic<bool> cancel{true};  // left set by an earlier transfer
  const auto run = backgroundWorkWithPainting(cancel);
  bool clearedAtStart = false;
  bool cancelled = false;
  const auto click = makeClick(button);
  QEvent* escape = new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  run([&] {
    clearedAtStart = !cancel;
    post(button, click);
    QCoreApplication::postEvent(&window, escape);
    cancelled = waitForCancel(cancel);
  });
  EXPECT_TRUE(clearedAtStart);
  EXPECT_TRUE(cancelled);
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 0);

  // The same click once the work is over reaches the button.
  post(button, makeClick(button));
  EXPECT_TRUE(waitUntil([&] { return clicks == 1; }));
}

TEST(BackgroundWorkWithPainting, ClosingTheWindowEndsTheTransferAndThenTheWindow) {
  QWidget window;
  window.show();
  std::atomic<bool> cancel{false};
  bool cancelled = false;
  QEvent* close = new QCloseEvent;
  backgroundWorkWithPainting(cancel)([&] {
    QCoreApplication::postEvent(&window, close);
    cancelled = waitForCancel(cancel);
  });
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }));
}

}  // namespace
}  // namespace kad::qt
