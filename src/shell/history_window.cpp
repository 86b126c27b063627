/*
 * Builds the history form and fills its grid from the newest records of the update history.
 * buildHistoryForm lays out the hidden form with a one-row grid and a close button. The
 * constructor wires the button and the cell colouring. fill writes the headings into row 0 and one
 * record per row below, newest at the top, and notes the failed rows so the draw handler paints
 * them red. Opening the table disables the main window, and closing it enables it again.
 */
#include "shell/history_window.h"

#include "records/upload_report.h"
#include "ui/dialog_keys.h"

namespace kad {

namespace {

// The column order; the cells array in fill must list its fields in this same order.
constexpr TextId kHeadings[] = {TextId::CapHistoryDate,    TextId::CapHistoryModel,  TextId::CapHistoryLink,
                                TextId::CapHistorySerial,  TextId::CapHistoryClient, TextId::CapHistoryVersion,
                                TextId::CapHistoryOutcome, TextId::CapHistoryTime};
constexpr int kColumns = static_cast<int>(std::size(kHeadings));

}  // namespace

void buildHistoryForm(ui::Form& form) {
  form.root().setBounds({0, 0, 900, 420});
  form.root().setVisible(false);
  auto& grid = form.add(ui::ControlKind::StringGrid, "GridHistorico", nullptr, {8, 8, 884, 364});
  grid.setColCount(kColumns);
  grid.setRowCount(1);
  form.add(ui::ControlKind::Button, "ButFechar", nullptr, {817, 384, 75, 25}, "Fechar");
  ui::answerWithKeys(form, "ButFechar", "ButFechar");
}

HistoryWindow::HistoryWindow(WindowServices& services, ui::Form& form, const UpdateHistory& history)
    : s_(services), form_(form), grid_(form["GridHistorico"]), history_(history) {
  form_["ButFechar"].onClick = [this] { ButFecharClick(); };
  // Row 0 is the silver heading. A row is red only when failedRows_ has an entry for it, so a draw
  // before the first fill, with the vector empty, paints nothing red.
  grid_.onDrawCell = [this](int, int row) {
    ui::ItemStyle style;
    if (row == 0)
      style.background = ui::colors::Silver;
    else if (static_cast<std::size_t>(row) < failedRows_.size() && failedRows_[static_cast<std::size_t>(row)]) {
      style.text = ui::colors::Red;
    }
    return style;
  };
}

void HistoryWindow::fill() {
  form_.root().setCaption(s_.text(TextId::CapMenuHistory));
  form_["ButFechar"].setCaption(s_.text(TextId::CapClose));
  const auto records = history_.newest(kRowsShown);
  // One row per record plus the heading; with no records the grid keeps only the heading row.
  grid_.setRowCount(static_cast<int>(records.size()) + 1);
  for (int col = 0; col < kColumns; ++col) grid_.setCell(col, 0, s_.text(kHeadings[col]));
  failedRows_.assign(records.size() + 1, false);
  int row = 1;
  // newest returns the oldest record first, so walking it backwards puts the newest record in row
  // 1.
  for (auto record = records.rbegin(); record != records.rend(); ++record, ++row) {
    const HistoryRow fields = historyRow(*record);
    // A failed row reads as the catalog's failed text, followed by ": reason" when the record
    // names a reason.
    const std::string outcome =
        fields.failed() ? s_.text(TextId::TxtHistoryFailed) + (fields.reason.empty() ? "" : ": " + fields.reason)
                        : s_.text(TextId::TxtHistoryCompleted);
    const std::string cells[kColumns] = {fields.date,   fields.model,          fields.link, fields.serialNumber,
                                         fields.client, fields.pageSetVersion, outcome,     fields.seconds};
    for (int col = 0; col < kColumns; ++col) grid_.setCell(col, row, cells[col]);
    failedRows_[static_cast<std::size_t>(row)] = fields.failed();
  }
}

void HistoryWindow::Historico1Click() {
  // Nothing opens while a connection runs; when updateRunning is not set, the table always opens.
  if (updateRunning && updateRunning()) return;
  fill();
  form_.root().setVisible(true);
  // The main window stays disabled until ButFecharClick enables it again.
  s_.view.form.root().setEnabled(false);
}

void HistoryWindow::ButFecharClick() {
  form_.root().setVisible(false);
  s_.view.form.root().setEnabled(true);
}

}  // namespace kad
