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
  }
  return "unknown";
}

void UploadResultRecorder::begin() {
  std::lock_guard lock(mutex_);
  startLocked();
}

void UploadResultRecorder::beginUnlessRunning() {
  std::lock_guard lock(mutex_);
  if (!running_) startLocked();
}

void UploadResultRecorder::startLocked() {
  current_ = UploadResult{};
  current_.started = std::chrono::system_clock::now();
  running_ = true;
}

void UploadResultRecorder::fail(FailureReason reason, std::string detail) {
  std::lock_guard lock(mutex_);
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
  if (std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
}

void UploadResultRecorder::setUnitAsRead(const UnitIdentity& unit) {
  std::lock_guard lock(mutex_);
  current_.unitAsRead = {unit.clientName, unit.serialNumber, unit.hardwareTypeText};
}

void UploadResultRecorder::startUpload(UnitFields unitAsWritten) {
  std::lock_guard lock(mutex_);
  current_.unitAsWritten = std::move(unitAsWritten);
  current_.uploadStarted = true;
}

std::optional<std::vector<int>> UploadResultRecorder::pagesWrittenIfUploading() const {
  std::lock_guard lock(mutex_);
  if (!running_ || !current_.uploadStarted) return std::nullopt;
  return current_.written.pages;
}

void UploadResultRecorder::finish(UploadOutcome outcome) {
  std::lock_guard lock(mutex_);
  if (!running_) return;
  running_ = false;
  current_.outcome = outcome;
  current_.ended = std::chrono::system_clock::now();
  if (outcome == UploadOutcome::Completed) {
    current_.reason = FailureReason::None;
    current_.detail.clear();
  } else if (outcome == UploadOutcome::UnitStoppedAnswering) {
    current_.reason = FailureReason::UnitStoppedAnswering;
  } else if (current_.reason == FailureReason::None) {
    current_.reason = outcome == UploadOutcome::Cancelled ? FailureReason::Cancelled : FailureReason::TransferFailed;
  }
  last_ = current_;
}

std::optional<UploadResult> UploadResultRecorder::last() const {
  std::lock_guard lock(mutex_);
  return last_;
}

}  // namespace kad
