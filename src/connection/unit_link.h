#pragma once
#include <filesystem>

#include "core/equipment_model.h"
#include "upload/upload_plan.h"

namespace kad {

// What a link asks of the connection it serves, from whichever thread the link is on.
class ConnectionSteps {
 public:
  // The unit is read and its modules listed; nothing is written yet.
  virtual void unitIdentified() = 0;
  // "Gravar páginas" as a link's connection thread clicks it once the unit is identified.
  virtual void clickWritePages() = 0;
  // Writes the unit from `pageSetDir` (empty for the loader, which takes no page set).
  virtual void startUploadThread(const std::filesystem::path& pageSetDir) = 0;
  virtual void EndConnection() = 0;

 protected:
  ~ConnectionSteps() = default;
};

// One kind of link to a unit (USB, serial, Ethernet): how a connection on it starts, writes and
// ends. What differs between the kinds stays inside each; the connection calls them in this
// order: connect, then (once identified) checkBeforeUpload and upload on the upload thread,
// and close from the one routine that ends every connection.
class UnitLink {
 public:
  virtual ~UnitLink() = default;

  // The log lines of the connection header after the link's name (the serial port).
  virtual void logHeader() {}
  // The connect button on the main thread, once the setup controls are locked. The link finds
  // the unit here or on a thread of its own, and tells `connection` when it is identified or
  // the connection must end.
  virtual void connect(ConnectionSteps& connection, EquipmentModel rawModel) = 0;
  // The upload thread, before anything is written (a serial unit's watchdog).
  virtual void beforeUpload(const UploadPlan&) {}
  // The upload thread: the page set, or the unit's own file, is fit for this unit.
  virtual bool checkBeforeUpload(const UploadPlan& plan) = 0;
  // The upload thread: writes the plan and, once the unit holds it, ends the connection with
  // the link's closing lines; false when the upload failed or was cancelled.
  virtual bool upload(const UploadPlan& plan) = 0;
  // The upload thread: the unit's loader through its processor's boot loader ("Gravar LOADER"
  // or the loader mode); true when it was written. Only the serial line carries it.
  virtual bool uploadLoader(const UploadPlan&) { return false; }
  // True when the line itself went away during the upload (an adapter pulled out).
  virtual bool lineGone() const { return false; }
  // The link's part of the connection end, on the thread that ends it.
  virtual void close() = 0;
  // Lets every thread the link started return; the connection is going.
  virtual void release() {}
};

}  // namespace kad
