/*
 * Records one connection's result under a mutex. begin starts a run, and the setters and counters
 * fill it from several threads. fail keeps only the first reason given. finish or abandon closes
 * the run, copies it into last_ and then calls the listener outside the lock. While no run is
 * running, fail and finish do nothing, and last_ keeps the latest closed run until another one
 * ends.
 */
#include "core/upload_result.h"

#include <algorithm>

namespace kad {

const char* reasonName(FailureReason reason) {
  switch (reason) {
    case FailureReason::None: return "none";
    case FailureReason::UnitNotFound: return "unit-not-found";
    case FailureReason::UnitBusy: return "unit-busy";
    case FailureReason::PortNotOpened: return "port-not-opened";
    case FailureReason::HandshakeRefused: return "handshake-refused";
    case FailureReason::UnitUnreadable: return "unit-unreadable";
    case FailureReason::WrongModel: return "wrong-model";
    case FailureReason::VersionRefused: return "version-refused";
    case FailureReason::InvalidChoice: return "invalid-choice";
    case FailureReason::OperatorActionNeeded: return "operator-action-needed";
    case FailureReason::PageFileRefused: return "page-file-refused";
    case FailureReason::OperatorDeclined: return "operator-declined";
    case FailureReason::UnitStoppedAnswering: return "unit-stopped-answering";
    case FailureReason::ConnectionLost: return "connection-lost";
    case FailureReason::UnitClosedConnection: return "unit-closed-connection";
    case FailureReason::WriteFailed: return "write-failed";
    case FailureReason::PackagesFailed: return "packages-failed";
    case FailureReason::Cancelled: return "cancelled";
    case FailureReason::TransferFailed: return "transfer-failed";
    case FailureReason::TimedOut: return "timed-out";
    case FailureReason::Interrupted: return "interrupted";
  }
  // Reached only for a value that matches no enumerator, such as one cast from an integer.
  return "unknown";
}

const char* outcomeName(UploadOutcome outcome) {
  switch (outcome) {
    case UploadOutcome::Completed: return "completed";
    case UploadOutcome::Failed: return "failed";
    case UploadOutcome::Cancelled: return "cancelled";
    case UploadOutcome::UnitStoppedAnswering: return "unit-stopped-answering";
  }
  return "unknown";
}

void UploadResultRecorder::begin() {
  std::lock_guard lock(mutex_);
  startLocked();
}

// Leaves a run already in progress untouched, so the failures and counts it has gathered are kept.
void UploadResultRecorder::beginUnlessRunning() {
  std::lock_guard lock(mutex_);
  if (!running_) startLocked();
}

void UploadResultRecorder::startLocked() {
  // Resets every field, counts included, while last_ keeps the previous finished run.
  current_ = UploadResult{};
  current_.started = std::chrono::system_clock::now();
  running_ = true;
}

void UploadResultRecorder::setRun(std::string model, std::string link) {
  std::lock_guard lock(mutex_);
  current_.model = std::move(model);
  current_.link = std::move(link);
}

void UploadResultRecorder::setPageSet(std::string folder, std::string version) {
  std::lock_guard lock(mutex_);
  current_.pageSetDir = std::move(folder);
  current_.pageSetVersion = std::move(version);
}

void UploadResultRecorder::setPageSetVersion(std::string version) {
  std::lock_guard lock(mutex_);
  current_.pageSetVersion = std::move(version);
}

void UploadResultRecorder::fail(FailureReason reason, std::string detail) {
  std::lock_guard lock(mutex_);
  // Later reasons are dropped: after WriteFailed, a following Cancelled leaves WriteFailed and its
  // detail in place.
  if (!running_ || current_.reason != FailureReason::None) return;
  current_.reason = reason;
  current_.detail = std::move(detail);
}

void UploadResultRecorder::countRecord() {
  std::lock_guard lock(mutex_);
  ++current_.written.records;
}

void UploadResultRecorder::countBank(int page) {
  std::lock_guard lock(mutex_);
  ++current_.written.banks;
  auto& pages = current_.written.pages;
  // Each page is kept once, in first-written order; calls with pages 3, 3 and 5 give banks 3 and
  // pages {3, 5}.
  if (std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
}

void UploadResultRecorder::setUnitAsRead(const UnitIdentity& unit) {
  std::lock_guard lock(mutex_);
  current_.unitAsRead.clientName = unit.clientName;
  current_.unitAsRead.serialNumber = unit.serialNumber;
  current_.unitAsRead.hardwareType = unit.hardwareTypeText;
}

void UploadResultRecorder::setModulesAsRead(std::vector<std::string> modules) {
  std::lock_guard lock(mutex_);
  // When the upload began without modules, the ones read now also become the written ones; they
  // are copied here because the argument is moved on the next line.
  if (current_.uploadStarted && current_.unitAsWritten.modules.empty()) current_.unitAsWritten.modules = modules;
  current_.unitAsRead.modules = std::move(modules);
}

void UploadResultRecorder::startUpload(UnitFields unitAsWritten) {
  std::lock_guard lock(mutex_);
  current_.unitAsWritten = std::move(unitAsWritten);
  current_.uploadStarted = true;
}

std::optional<std::vector<int>> UploadResultRecorder::pagesWrittenIfUploading() const {
  std::lock_guard lock(mutex_);
  // Returns nullopt both before an upload begins and after the run has finished.
  if (!running_ || !current_.uploadStarted) return std::nullopt;
  return current_.written.pages;
}

void UploadResultRecorder::finish(UploadOutcome outcome) {
  std::unique_lock lock(mutex_);
  if (!finishLocked(outcome)) return;
  // Copied under the lock, so the listener gets a consistent result even if another thread begins
  // a new run meanwhile.
  const UploadResult finished = current_;
  lock.unlock();
  // Outside the lock: the listener writes the log and the history, and may read the recorder.
  if (onFinished_) onFinished_(finished);
}

bool UploadResultRecorder::finishLocked(UploadOutcome outcome) {
  if (!running_) return false;
  running_ = false;
  current_.outcome = outcome;
  current_.ended = std::chrono::system_clock::now();
  // Completed clears any reason, and UnitStoppedAnswering always overrides it. Any other outcome
  // keeps a recorded reason, or else gets Cancelled for a cancel and TransferFailed otherwise.
  if (outcome == UploadOutcome::Completed) {
    current_.reason = FailureReason::None;
    current_.detail.clear();
  } else if (outcome == UploadOutcome::UnitStoppedAnswering) {
    current_.reason = FailureReason::UnitStoppedAnswering;
  } else if (current_.reason == FailureReason::None) {
    current_.reason = outcome == UploadOutcome::Cancelled ? FailureReason::Cancelled : FailureReason::TransferFailed;
  }
  // An upload that stopped before its first record or bank wrote the unit with no fields.
  if (!current_.wroteUnit()) current_.unitAsWritten = {};
  last_ = current_;
  return true;
}

std::optional<UploadResult> UploadResultRecorder::last() const {
  std::lock_guard lock(mutex_);
  return last_;
}

std::optional<UploadResult> UploadResultRecorder::abandon(FailureReason reason, bool tellListener) {
  std::unique_lock lock(mutex_);
  // The run ends for this reason; one it met before is named in the detail.
  if (running_ && current_.reason != FailureReason::None) {
    // For example, a run that met WriteFailed with detail "x" and is abandoned for TimedOut ends
    // with reason TimedOut and detail "write-failed: x".
    current_.detail = std::string(reasonName(current_.reason)) + ": " + current_.detail;
  }
  if (running_) current_.reason = reason;
  // When nothing was running, finishLocked changes nothing, and the previously finished run is
  // returned without telling the listener.
  const bool ended = finishLocked(UploadOutcome::Failed);
  const std::optional<UploadResult> result = last_;
  lock.unlock();
  // result holds a value here, because finishLocked has just set last_ whenever ended is true.
  if (ended && tellListener && onFinished_) onFinished_(*result);
  return result;
}

}  // namespace kad
