#pragma once
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/form.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace kad::qt {

// Shows a form of the toolkit-free form layer as a Qt window: one widget per control,
// kept in step with the model, and what the operator does goes back into the model.
//
// The form must outlive the binder. The model may change on any thread; the binder only
// queues the change and re-reads the control on the GUI thread, so a worker never waits
// for the window. Construct and destroy the binder on the GUI thread.
class FormBinder : public QObject {
 public:
  // `windowFlags` are the window's from its creation: a window shown as it is bound (its form
  // already visible) would be hidden again by a later change of its flags.
  explicit FormBinder(ui::Form& form, Qt::WindowFlags windowFlags = Qt::Window);
  ~FormBinder() override;

  QWidget* window() const { return window_; }
  // The widget of a control, or null (menus, timers and unknown names have none).
  QWidget* widget(std::string_view controlName) const;
  QAction* action(std::string_view controlName) const;

  // Runs when the operator closes the window; afterwards the form is marked invisible.
  std::function<void()> onClose;
  // Where a window placed beside another goes each time it shows (a tool window).
  std::function<QPoint()> placeOnShow;

  // The order in which Tab moves through the named controls; the first one takes the focus
  // when the window opens. Controls not named follow in form order.
  void setTabChain(const std::vector<std::string>& controlNames);
  // Names each field after its label (a label's caption or a group box's title): what a
  // screen reader says for the field, and the label's mnemonic, if any, focuses it. Kept in
  // step when the captions change.
  void nameFieldsAfterLabels(const std::vector<std::pair<std::string, std::string>>& fieldLabels);

  // Shows controls of another form in this window as well: each placed control with everything
  // inside it, at the place given, kept in step with that form like the window's own controls;
  // what the operator does there reaches those controls and their handlers, and keys the
  // window does not take go to that form's shortcuts. A placed control that is not always
  // shown is shown while the program shows it. Call once, on the GUI thread.
  struct Placement {
    std::string control;
    ui::Rect bounds;
    bool alwaysShown;
  };
  void showControlsOf(ui::Form& other, const std::vector<Placement>& placements);

  // Applies every model change queued so far (normally done by the event loop).
  void applyPending();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Queue;

  void observe(ui::Form& form);
  void build(Qt::WindowFlags windowFlags);
  std::vector<ui::Control*> boundControls() const;
  const Placement* placementOf(const ui::Control& control) const;
  bool showingHere(const ui::Control& control) const;
  void createWidget(ui::Control& control);
  void createMenuItem(ui::Control& item);
  QWidget* containerFor(const ui::Control& control) const;
  void watch(QWidget* input, ui::Control& control);
  void apply(ui::Control& control, ui::Property property);
  void applyAll(ui::Control& control);
  void applyRoot(ui::Property property);
  void applyAction(ui::Control& item, QAction* action, ui::Property property);
  void applyItems(ui::Control& control, QWidget* widget);
  void applyCells(ui::Control& control, QWidget* widget);
  void applyImage(ui::Control& control, QWidget* widget);
  void applyEnabled(ui::Control& control, QWidget* widget);
  void applyBackground(ui::Control& control, QWidget* widget);
  void applyMnemonics();
  void applyFieldNames();
  bool handleKey(ui::Control* control, QEvent* event);
  bool selectNeighbourRadio(ui::Control& radio, int key);
  bool isFocusTarget(const QObject* object) const;

  ui::Form& form_;
  // Another form whose placed controls this window shows too, and the controls shown.
  ui::Form* other_ = nullptr;
  std::unordered_map<const ui::Control*, Placement> placements_;
  std::vector<ui::Control*> otherControls_;
  std::shared_ptr<Queue> queue_;
  QWidget* window_ = nullptr;
  QWidget* client_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  std::unordered_map<const ui::Control*, QWidget*> widgets_;
  std::unordered_map<const ui::Control*, QAction*> actions_;
  std::unordered_map<const ui::Control*, QMenu*> menus_;
  // The widgets whose keys, focus and mouse events the binder watches, with their control.
  std::unordered_map<const QObject*, ui::Control*> inputs_;
  // Field and label controls whose captions name the fields.
  std::vector<std::pair<const ui::Control*, const ui::Control*>> fieldLabels_;
  std::string firstInTabChain_;
  std::vector<const ui::Control*> tabChain_;
  // Set while the binder writes to widgets: what the widgets signal then is not the operator.
  bool applying_ = false;
};

// A caption as the operator sees it with its mnemonic: "&" before the letter that Alt takes,
// and a literal "&" doubled. `taken` holds the letters other captions of the same window or
// menu already use; the one chosen is added. The first letter of a word is preferred.
QString withMnemonic(const QString& caption, QString& taken);
// The caption without its mnemonic mark.
QString withoutMnemonic(QString shown);

}  // namespace kad::qt
