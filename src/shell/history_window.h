#pragma once
#include <functional>

#include "records/update_history.h"
#include "ui/form.h"
#include "window/window_services.h"

namespace kad {

// "Histórico de atualizações": a read-only table of the updates the history file keeps,
// newest first, the failed ones marked in red. The main window waits while it is open; Esc
// and "Fechar" close it. Main thread.
class HistoryWindow {
 public:
  static constexpr int kRowsShown = 500;
  HistoryWindow(WindowServices& services, ui::Form& form, const UpdateHistory& history);

  // Opens the table, filled anew, in the current language; nothing while a connection runs.
  void Historico1Click();
  void ButFecharClick();
  // Whether an update runs (the connection is not idle); set by the hub.
  std::function<bool()> updateRunning;

 private:
  void fill();

  WindowServices& s_;
  ui::Form& form_;
  ui::Control& grid_;
  const UpdateHistory& history_;
  std::vector<bool> failedRows_;  // by grid row; row 0 is the heading
};

void buildHistoryForm(ui::Form& form);

}  // namespace kad
