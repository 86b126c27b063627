#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "models/model_selection.h"
#include "models/unit_checks.h"
#include "pagesets/page_file.h"
#include "pagesets/page_set_layout.h"
#include "pagesets/personal_data.h"
#include "upload/upload_plan.h"
#include "window/window_services.h"

namespace kad {

// Loads page files into the page image and checks them against the unit: the page set's
// page 0, each page's hardware type and the read-back of a written page. The page image and
// the page-set state belong to the thread running the upload.
class PageLoader {
 public:
  // Sends a loaded page to the unit (a USB record); false when it could not be written.
  using PageSender = std::function<bool(const std::string& fileName, const PageImage& image)>;

  PageLoader(WindowServices& services, UnitChecks& unit, const PersonalDataBuilder& personal)
      : s_(services), unit_(unit), personal_(personal) {}

  const PageImage& image() const { return image_; }
  PageImage& image() { return image_; }
  PageSetState& pageSet() { return pageSet_; }
  const PageSetState& pageSet() const { return pageSet_; }
  PageCheckState& checks() { return checks_; }

  // The page files the check before writing read: a later load of one of them takes it from
  // here, so what was checked is what is sent, and each file is read once.
  void useCheckedPages(ParsedPages pages) { checked_ = std::move(pages); }
  // Reads a page file into the page image.
  bool LoadPageFile(const std::filesystem::path& path, const UploadPlan& plan) { return LoadPageFile(path, plan, {}); }
  // Reads a page file into the page image and sends it with `send` before it is logged as opened.
  bool LoadPageFile(const std::filesystem::path& path, const UploadPlan& plan, const PageSender& send);
  bool CheckPageSetForUnit(const UploadPlan& plan);
  bool CheckPageHardwareType(const UploadPlan& plan);
  bool VerifyPageReadBack(std::size_t offset, const UploadPlan& plan);
  // What a connection end forgets.
  void resetForNextConnection();

 private:
  WindowServices& s_;
  UnitChecks& unit_;
  const PersonalDataBuilder& personal_;
  ParsedPages checked_;
  PageImage image_;
  PageSetState pageSet_;
  PageCheckState checks_;
};

}  // namespace kad
