#pragma once
#include <span>

#include "ui/form.h"

namespace kad {

// The add-folder dialog of the firmware-folder list. The folder tree is a list of the
// folder's ancestors and, one step further in, its subfolders; a double click (or Enter)
// on a line moves the tree there. A path may also be typed into the folder field.
void buildAddFolderForm(ui::Form& form);

struct AddFolderView {
  explicit AddFolderView(ui::Form& form);
  ui::Form& form;
  ui::Control& Label2;
  ui::Control& EditNome;
  ui::Control& Label1;
  ui::Control& EditDir;
  ui::Control& DirectoryListBox1;
  ui::Control& ButOK;
  ui::Control& ButCancelar;
};

// The about box: the brand picture (the DORN or the NEB artwork) over the version frame.
void buildAboutForm(ui::Form& form);

struct AboutView {
  explicit AboutView(ui::Form& form);
  ui::Form& form;
  ui::Control& ImageQe;
  ui::Control& ImageNEB;
  ui::Control& GroupBoxMensagem;
  ui::Control& LabelVersao;
  ui::Control& VerOK;
};

// The "Serviço" window of the engineering builds. It owns no control of its own: it shows the
// main window's model, link-mode, port, options and extras groups and "Gravar páginas", which
// the main window keeps hidden in every layout, so the operator ticks the write options
// themselves and their own handlers decide what follows. A front end shows each part listed
// here, with everything inside it, at the place given.
struct ServiceWindowPart {
  const char* control;  // a control of the main window
  ui::Rect bounds;      // its place in the "Serviço" window
  bool alwaysShown;     // false: shown while the program shows it (the port group on the serial link)
};
std::span<const ServiceWindowPart> serviceWindowParts();
void buildServiceForm(ui::Form& form);

}  // namespace kad
