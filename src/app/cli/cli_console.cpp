/*
 * Mirrors the window's status log and progress bars onto the terminal. The constructor registers a
 * form observer that calls printNewLines whenever the status list's items change. When the
 * terminal shows progress, it also starts a loop timer that redraws both bars. printNewLines
 * remembers how many list items it has already handled and updates that count under a mutex,
 * because the observer runs on whichever thread changed the log. Unit and mode header lines are
 * passed over until printHeadersFromNowOn is called; printUnit prints the unit's edit fields and
 * its module grid.
 */
#include "cli_console.h"

#include <string>

namespace kad::cli {
namespace {

// The log colours as terminal colours (foreground;background).
const char* ansiFor(ui::Color background) {
  // Any background without a case here yields nullptr, the same value passed to printLine when the
  // terminal has no colours.
  switch (background) {
    case ui::colors::Lime: return "\033[30;102m";
    case ui::colors::Red: return "\033[97;41m";
    case ui::colors::Blue: return "\033[97;44m";
    case ui::colors::Yellow: return "\033[30;103m";
    case ui::colors::Aqua: return "\033[30;106m";
    case ui::colors::Grey: return "\033[97;100m";
    default: return nullptr;
  }
}

std::string bar(const ProgressBars::Bar& progress) {
  const int max = progress.max;
  const int position = progress.position;
  // Both values use integer division over the bar's own range: position 7 of max 20 gives 7*100/20
  // = 35 percent and 7*20/20 = 7 filled cells out of 20; a max of 0 gives an empty bar at 0%.
  const int percent = max > 0 ? position * 100 / max : 0;
  const int filled = max > 0 ? position * 20 / max : 0;
  return "[" + std::string(static_cast<std::size_t>(filled), '#') + std::string(static_cast<std::size_t>(20 - filled), '.') +
         "] " + std::to_string(percent) + "%";
}

}  // namespace

ConsoleView::ConsoleView(TKadMain& main, Terminal& terminal, ui::MainLoop& loop) : main_(main), terminal_(terminal) {
  main_.form.addObserver([this](ui::Control& control, ui::Property property) {
    if (&control == &main_.view().ListStatus && property == ui::Property::Items) printNewLines();
  });
  if (terminal_.showsProgress()) {
    loop.startTimer(Terminal::kMinRedrawInterval, [this] { terminal_.showProgress(progressText()); });
  }
}

std::string ConsoleView::progressText() const {
  const auto bars = main_.progress().read();
  return "current " + bar(bars.current) + "  total " + bar(bars.total);
}

void ConsoleView::printNewLines() {
  std::lock_guard lock(mutex_);
  const auto& list = main_.view().ListStatus;
  const int count = list.itemCount();
  // A count below what was already handled means the list shrank, so printing starts again from
  // the first item.
  if (count < printed_) printed_ = 0;  // the operator cleared the log
  const auto isHeader = [this](const std::string& line) {
    return line.starts_with(main_.text(TextId::MsgUnitPrefix)) || line.starts_with(main_.text(TextId::MsgModePrefix));
  };
  for (; printed_ < count; ++printed_) {
    // A header line passed over here still advances printed_, so it is not printed later once
    // headers are switched on.
    if (!headersPrinted_ && isHeader(list.item(printed_))) continue;
    // The colour comes from the draw-item background of the same row index, and is only looked up
    // when the terminal takes colours.
    terminal_.printLine(list.item(printed_),
                        terminal_.colours() ? ansiFor(main_.ListStatusDrawItem(printed_).background) : nullptr);
  }
}

void ConsoleView::printHeadersFromNowOn() {
  std::lock_guard lock(mutex_);
  headersPrinted_ = true;
}

void ConsoleView::printUnit() {
  std::lock_guard lock(mutex_);
  const auto& v = main_.view();
  const auto field = [](const char* label, const ui::Control& edit) {
    return std::string(label) + " \"" + edit.text() + "\"";
  };
  terminal_.printLine("Unit: " + field("client", v.EditNomeCliente) + ", " + field("serial number", v.MaskNSerie) + ", " +
                      field("hardware", v.EditTipoHard) + ", " + field("CPU", v.EditCPU) + ", " +
                      field("EQUIP", v.EditEquip) + ", " + field("BATERIA", v.EditBateria));
  const auto& grid = v.StringGrid;
  for (int row = 0; row < grid.rowCount(); ++row) {
    // Rows whose first cell is empty are left out of the module list.
    if (grid.cell(0, row).empty()) continue;
    terminal_.printLine("Module: " + grid.cell(0, row) + " - " + grid.cell(1, row));
  }
}

}  // namespace kad::cli
