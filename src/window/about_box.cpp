/*
 * Fills the about box from the current texts each time it opens and makes it modal by hand: the
 * main window is disabled while the box shows and is enabled again by OK.
 */
#include "window/about_box.h"

#include "core/config_keys.h"

namespace kad {

void AboutBox::FormActivate() {
  const bool neb = brandOf(s_.profile) == Brand::Neb;
  std::string version = s_.text(TextId::TxtProgramVersion) + config::kProgramVersion;
  // Only non-Neb brands get the support phone and the web address, each on a line of its own below
  // the version.
  if (!neb) version += "\n" + s_.text(TextId::MsgSupportPhone) + "\n" + s_.text(TextId::TxtMakerWebAddress);
  box_.LabelVersao.setCaption(version);
  box_.ImageNEB.setVisible(neb);
  box_.ImageQe.setVisible(!neb);
  box_.form.root().setCaption(s_.text(TextId::CapMenuAbout) + " " + s_.text(TextId::TxtProgramName));
}

void AboutBox::Sobre1Click() {
  FormActivate();
  box_.form.root().setVisible(true);
  s_.view.form.root().setEnabled(false);
}

void AboutBox::VerOKClick() {
  box_.form.root().setVisible(false);
  s_.view.form.root().setEnabled(true);
}

}  // namespace kad
