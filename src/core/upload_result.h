#pragma once
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/model_catalogue.h"

namespace kad {

// How an upload ended; every front end reports from this, never from the log.
enum class UploadOutcome {
  Completed,
  Failed,
  Cancelled,
  UnitStoppedAnswering,  // the unit went silent; the next upload may resume
};

// Why a connection or an upload did not complete. The box and the log line that tell the
// operator stay as they are; this is what a front end decides from.
enum class FailureReason {
  None,
  UnitNotFound,          // no drive of a unit on the USB link
  UnitBusy,              // another uploader holds the unit's drive or port
  PortNotOpened,         // the serial port or the TCP port could not be opened
  HandshakeRefused,      // the serial unit did not answer the greeting
  UnitUnreadable,        // the unit's data, modules or exchange file could not be read
  WrongModel,            // the unit is not of the chosen model or hardware
  VersionRefused,        // the unit's version does not take this program
  InvalidChoice,         // a model, option, file, folder or page number the operator gave
  OperatorActionNeeded,  // the write stopped for the operator (the module grid, a folder)
  PageFileRefused,       // a page file is missing, damaged or does not fit the unit
  OperatorDeclined,      // the operator chose not to go on (a read-back that differed, no calibration)
  UnitStoppedAnswering,  // the serial unit went silent; the next run may resume
  ConnectionLost,        // the unit stopped taking records (USB) or answering in time (Ethernet)
  UnitClosedConnection,  // the Ethernet unit closed or reset the connection
  WriteFailed,           // the unit's drive did not take a write
  PackagesFailed,        // the TP's packages were not all taken
  Cancelled,             // "Cancelar", Esc or Ctrl+C
  TransferFailed,        // the upload failed and no step named the cause
  TimedOut,              // kad-cli's --timeout ran out first
  Interrupted,           // a second Ctrl+C ended kad-cli at once
};

// The English name of a reason, for reports and logs meant for scripts.
const char* reasonName(FailureReason reason);

struct UnitFields {
  std::string clientName, serialNumber, hardwareType;
  std::vector<std::string> modules;  // the installed modules, as the module grid names them
};

// What the unit was sent: every bank whose FLASH routine reported success, the pages those
// banks belong to (in order, each once), and on USB the records the unit's drive took.
struct WrittenCount {
  int records = 0;
  int banks = 0;
  std::vector<int> pages;
};

// One connection, from "Estabelecer Conexão" to its end.
struct UploadResult {
  std::string model;           // the model's catalogue name, as the connection header names it
  std::string link;            // the link's persisted name ("USB", "Serial", "Ethernet"); empty: never connected
  std::string pageSetDir;      // the folder the upload took its pages from; empty before an upload
  std::string pageSetVersion;  // the page set's version as the brand file keeps it
  UploadOutcome outcome = UploadOutcome::Failed;
  FailureReason reason = FailureReason::None;
  std::string detail;  // the file, page or message the failure concerns
  WrittenCount written;
  std::chrono::system_clock::time_point started, ended;
  UnitFields unitAsRead;     // as the unit was identified
  UnitFields unitAsWritten;  // as the upload wrote it
  bool uploadStarted = false;

  // The connection began: the connect button's checks passed (they change and log nothing when
  // they stop it), or an upload was started directly.
  bool connected() const { return !link.empty(); }
  // Something reached the unit: the upload completed, or a record or bank was written.
  bool wroteUnit() const {
    return outcome == UploadOutcome::Completed || written.records > 0 || written.banks > 0 || !written.pages.empty();
  }
  // A unit answered: it was identified, or an upload began writing it.
  bool reachedUnit() const {
    return uploadStarted || !unitAsRead.serialNumber.empty() || !unitAsRead.clientName.empty() ||
           !unitAsRead.hardwareType.empty();
  }
};

// The English name of an outcome, for reports meant for scripts.
const char* outcomeName(UploadOutcome outcome);

// The result of the connection in progress, timed by the wall clock. The main thread begins it at the connect button;
// the main, serial connection, Ethernet listening and upload threads record failures and
// counts; the thread that ends the connection finishes it; front ends read it when it is done.
class UploadResultRecorder {
 public:
  void begin();
  void beginUnlessRunning();
  // The model and link the connection runs on.
  void setRun(std::string model, std::string link);
  // The page set an upload takes, and its version.
  void setPageSet(std::string folder, std::string version);
  // Its version as read again where the page files are read: another uploader's download may
  // have put a newer one in place meanwhile.
  void setPageSetVersion(std::string version);
  // The first reason of a connection is kept: what follows it (a cancel, the connection's end,
  // the general upload error) is its consequence.
  void fail(FailureReason reason, std::string detail = {});
  void countRecord();
  void countBank(int page);
  void setUnitAsRead(const UnitIdentity& unit);
  // The modules the unit was found to have. A unit read inside its upload (USB) is given its
  // own modules back, so they are also the ones written when the upload began without them.
  void setModulesAsRead(std::vector<std::string> modules);
  // The upload thread has begun writing the unit with these fields.
  void startUpload(UnitFields unitAsWritten);
  // The pages written so far, once an upload has begun.
  std::optional<std::vector<int>> pagesWrittenIfUploading() const;
  // Only the first call after begin() counts. A completed upload has no reason; a failure that
  // recorded none gets the general one.
  void finish(UploadOutcome outcome);
  // Ends the connection in progress as failed for `reason` when the program is about to end
  // without waiting for it (a time limit, a second Ctrl+C); what its threads do afterwards is
  // not recorded. The listener is told only when `tellListener` (a thread that may be stuck
  // holding the log is not to be waited for). The last finished connection, this one included.
  std::optional<UploadResult> abandon(FailureReason reason, bool tellListener);
  // The last finished connection; nothing before the first one has ended.
  std::optional<UploadResult> last() const;
  // Told of every finished connection, on the thread that finished it, after the result is
  // kept; set once before the first connection.
  void setOnFinished(std::function<void(const UploadResult&)> listener) { onFinished_ = std::move(listener); }

 private:
  void startLocked();
  // False when no connection was running.
  bool finishLocked(UploadOutcome outcome);

  mutable std::mutex mutex_;  // guards everything below
  UploadResult current_;
  bool running_ = false;
  std::optional<UploadResult> last_;
  std::function<void(const UploadResult&)> onFinished_;
};

}  // namespace kad
