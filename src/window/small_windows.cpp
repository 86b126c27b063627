#include "window/small_windows.h"

namespace kad {

using ui::ControlKind;

void buildAddFolderForm(ui::Form& form) {
  auto& f = form;
  f.root().setBounds({0, 0, 441, 282});
  f.root().setVisible(false);
  f.add(ControlKind::Label, "Label2", nullptr, {8, 10, 60, 13}, "Nome:");
  f.add(ControlKind::Edit, "EditNome", nullptr, {8, 26, 425, 21});
  f.add(ControlKind::Label, "Label1", nullptr, {8, 54, 60, 13}, "Diretório:");
  f.add(ControlKind::Edit, "EditDir", nullptr, {8, 70, 425, 21});
  f.add(ControlKind::ListBox, "DirectoryListBox1", nullptr, {8, 98, 425, 144});
  f.add(ControlKind::Button, "ButOK", nullptr, {270, 250, 75, 25}, "OK");
  f.add(ControlKind::Button, "ButCancelar", nullptr, {358, 250, 75, 25}, "Cancelar");
}

AddFolderView::AddFolderView(ui::Form& built)
    : form(built),
      Label2(built["Label2"]),
      EditNome(built["EditNome"]),
      Label1(built["Label1"]),
      EditDir(built["EditDir"]),
      DirectoryListBox1(built["DirectoryListBox1"]),
      ButOK(built["ButOK"]),
      ButCancelar(built["ButCancelar"]) {}

void buildAboutForm(ui::Form& form) {
  auto& f = form;
  f.root().setBounds({0, 0, 525, 288});
  f.root().setVisible(false);
  // The pictures carry the brand's name as their caption; a front end without the picture
  // file draws the brand's own artwork from it.
  f.add(ControlKind::Image, "ImageQe", nullptr, {10, 8, 505, 159}, "DORN");
  f.add(ControlKind::Image, "ImageNEB", nullptr, {199, 42, 127, 91}, "NEB").setVisible(false);
  auto& frame = f.add(ControlKind::GroupBox, "GroupBoxMensagem", nullptr, {10, 174, 505, 106});
  f.add(ControlKind::Label, "LabelVersao", &frame, {12, 18, 380, 80});
  f.add(ControlKind::Button, "VerOK", &frame, {416, 70, 75, 25}, "OK");
}

AboutView::AboutView(ui::Form& built)
    : form(built),
      ImageQe(built["ImageQe"]),
      ImageNEB(built["ImageNEB"]),
      GroupBoxMensagem(built["GroupBoxMensagem"]),
      LabelVersao(built["LabelVersao"]),
      VerOK(built["VerOK"]) {}

std::span<const ServiceWindowPart> serviceWindowParts() {
  // The model list on the left; the link, the options and "Gravar páginas" in the middle; the
  // extras and the port (the serial link only, so it comes and goes last) on the right.
  static constexpr ServiceWindowPart parts[] = {
      {"GroupEquip", {8, 8, 140, 292}, true},
      {"GroupModo", {156, 8, 160, 78}, true},
      {"GroupOpcoes", {156, 92, 160, 166}, true},
      {"ButPaginas", {156, 266, 160, 30}, true},
      {"GroupBoxExtras", {324, 8, 252, 58}, true},
      {"GroupCOM", {324, 72, 252, 58}, false},
  };
  return parts;
}

void buildServiceForm(ui::Form& form) {
  form.root().setBounds({0, 0, 584, 308});
  form.root().setCaption("Serviço");
  form.root().setVisible(false);
  // Esc closes the window, as its close button does.
  form.onShortCut = [&form](ui::Key key, unsigned modifiers) {
    if (key != ui::Key::Escape || modifiers != ui::NoModifier) return false;
    form.root().setVisible(false);
    return true;
  };
}

}  // namespace kad
