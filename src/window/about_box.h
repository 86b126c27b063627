#pragma once
#include "window/small_windows.h"
#include "window/window_services.h"

namespace kad {

// The about box ("Sobre"): the brand picture, the program's version and, for DORN, the
// support telephone and web address. It is filled anew each time it opens, so it always
// speaks the current language. Main thread.
class AboutBox {
 public:
  AboutBox(WindowServices& services, AboutView& box) : s_(services), box_(box) {}

  void FormActivate();
  void Sobre1Click();
  void VerOKClick();

 private:
  WindowServices& s_;
  AboutView& box_;
};

}  // namespace kad
