#pragma once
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

}  // namespace kad
