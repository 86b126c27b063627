/*
 * Plays a unit whose USB drive is a folder. plugIn writes the exchange file (and, for CATV with a
 * line-up, the line-up file). Then poll, called directly or from the thread that start runs,
 * watches those files. When a file has stayed unchanged between polls and is due, the unit takes
 * the record or the image, rewrites the file as the unit would, and saves state. The fault options
 * can block every take, delay one record, make the drive vanish after a given take, or show an
 * identity the uploader refuses. mutex_ guards the unit and the polling state between the polling
 * thread and the accessors.
 */
#include "usb_drive.h"

#include <charconv>
#include <fstream>

#include "unit_state.h"

namespace kad::unitsim {
namespace {

using namespace std::chrono_literals;

// The most the unit reads of a record: the header and one whole page.
constexpr std::size_t kMaxRecordBytes = kRecordHeaderSize + 2 * kMaxPageWords;
// 4 * 512,000 = 2,048,000 bytes; readFile stops reading at this point.
constexpr std::size_t kMaxImageBytes = 4 * image::kWholeImageSize;
constexpr const char* kInitialLineup = "CH,FREQ_MHZ\n2,55.25\n3,61.25\n4,67.25\n";

// The whole text must be a positive integer: "3" parses, while "", "0", "-1" and "3x" give empty.
std::optional<int> number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

// Reads at most `limit` bytes and shrinks the vector to what was read. A missing file gives an
// empty vector.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(limit);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

bool writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Changes bytes at the start of the file without truncating it, as the unit rewrites its header.
bool overwriteStart(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // Opening for both reading and writing does not create the file, so this fails when the file is
  // gone.
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The identity the drive shows, with a refusal fault applied; an error for a fault or option that
// does not fit the model.
std::optional<std::string> identityWithFault(UnitIdentity& identity, const UsbFault& fault) {
  // Works on a copy, so the fault never changes options_. Returns the reason for a refusal and
  // empty when the identity fits.
  const auto kind = exchangeKind(identity.model);
  if (!kind) return std::string(modelName(identity.model)) + " has no USB link";
  if (fault.kind == UsbFault::Kind::WrongModel) {
    if (*kind != ExchangeKind::Image) return std::string("wrong-model applies to the models updated as one image");
    identity.modelByte = foreignModelByte(identity.model);
  }
  if (fault.kind == UsbFault::Kind::WrongFamily) {
    if (*kind != ExchangeKind::PageRecords) return std::string("wrong-family applies to the page-by-page models");
    identity.familyCode = foreignFamilyCode(identity.model);
  }
  // This check runs whatever the fault is.
  if (identity.lineup && normalizedModel(identity.model) != EquipmentModel::CATV)
    return std::string("only the CATV unit holds a line-up file");
  return std::nullopt;
}

}  // namespace

// "never", "wrong-model" and "wrong-family" take no argument. "late:N" and "vanish:N" name a
// record from 1, and only "late" may add ":MS". So "late:3:2000" means record 3 waits 2000 ms,
// while "vanish:2:10" is rejected.
std::optional<UsbFault> parseUsbFault(std::string_view text) {
  UsbFault fault;
  const auto colon = text.find(':');
  const auto name = text.substr(0, colon);
  // With no colon the rest is empty, so a bare "late" or "vanish" fails at number().
  const auto rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  if (name == "never" || name == "wrong-model" || name == "wrong-family") {
    if (!rest.empty()) return std::nullopt;
    fault.kind = name == "never" ? UsbFault::Kind::Never
                 : name == "wrong-model" ? UsbFault::Kind::WrongModel
                                         : UsbFault::Kind::WrongFamily;
    return fault;
  }
  if (name != "late" && name != "vanish") return std::nullopt;
  fault.kind = name == "late" ? UsbFault::Kind::Late : UsbFault::Kind::Vanish;
  const auto second = rest.find(':');
  const auto record = number(rest.substr(0, second));
  if (!record) return std::nullopt;
  fault.record = *record;
  if (second != std::string_view::npos) {
    const auto delay = number(rest.substr(second + 1));
    if (!delay || fault.kind != UsbFault::Kind::Late) return std::nullopt;
    fault.delay = std::chrono::milliseconds(*delay);
  }
  return fault;
}

UsbDriveUnit::UsbDriveUnit(UsbUnitOptions options) : options_(std::move(options)) {}

UsbDriveUnit::~UsbDriveUnit() { stop(); }

// 0 selects the exchange file and any other value selects the line-up file.
std::filesystem::path UsbDriveUnit::imagePath(int which) const {
  return options_.drive / (which == 0 ? kExchangeFileName : kLineupFileName);
}

// Plugging in again replaces the unit and rewrites its files. A folder that cannot be created
// shows up later as a write failure.
bool UsbDriveUnit::plugIn(std::string& error) {
  std::lock_guard lock(mutex_);
  UnitIdentity identity = options_.identity;
  if (auto refused = identityWithFault(identity, options_.fault)) {
    error = *refused;
    return false;
  }
  unit_.emplace(identity);
  std::error_code ignored;
  std::filesystem::create_directories(options_.drive, ignored);
  if (!writeFile(imagePath(0), unit_->exchangeFile())) {
    error = "cannot write " + imagePath(0).string();
    return false;
  }
  if (identity.lineup && !writeFile(imagePath(1), std::span(reinterpret_cast<const std::uint8_t*>(kInitialLineup),
                                                            std::char_traits<char>::length(kInitialLineup)))) {
    error = "cannot write " + imagePath(1).string();
    return false;
  }
  // Image models date their own files back, so that pollImage can tell the unit's own copy from
  // one written by the uploader.
  if (unit_->memory().kind == ExchangeKind::Image) {
    ageFile(0);
    if (identity.lineup) ageFile(1);
  }
  // A failed save does not fail the plug-in.
  if (!options_.stateFile.empty()) saveState(unit_->memory(), options_.stateFile);
  return true;
}

// Gives empty if either the size or the write time cannot be read, for example while the file is
// missing.
std::optional<UsbDriveUnit::FileStamp> UsbDriveUnit::stampOf(const std::filesystem::path& path) const {
  std::error_code error;
  FileStamp stamp;
  stamp.size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  stamp.written = std::filesystem::last_write_time(path, error);
  if (error) return std::nullopt;
  return stamp;
}

// Dates the file an hour back, so that any write by the uploader (even one within the same clock
// tick as the unit's own) shows as a change.
void UsbDriveUnit::ageFile(int which) {
  std::error_code ignored;
  // The stamp is taken after the redating, so agedStamp_ matches the file only until it is next
  // written.
  std::filesystem::last_write_time(imagePath(which), std::filesystem::file_time_type::clock::now() - 1h, ignored);
  agedStamp_[which] = stampOf(imagePath(which));
}

// The wait is measured from the first sighting of the pending file, and later changes do not
// restart it. The record numbered in a "late" fault (the next event, counted from 1) must also
// wait its delay. For example, with "late:2:5000" and two events already taken, the third record
// follows takeAfter alone; the second record would have waited 5 s.
bool UsbDriveUnit::dueNow(const Sighting& sighting, std::chrono::steady_clock::time_point now) const {
  const auto& fault = options_.fault;
  if (fault.kind == UsbFault::Kind::Never) return false;
  if (now - sighting.since < options_.takeAfter) return false;
  const auto next = static_cast<int>(unit_->memory().events.size()) + 1;
  if (fault.kind == UsbFault::Kind::Late && next == fault.record) return now - sighting.since >= fault.delay;
  return true;
}

void UsbDriveUnit::poll(std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  // Once the drive has vanished, polling does nothing more.
  if (!unit_ || unit_->memory().vanished) return;
  if (unit_->memory().kind == ExchangeKind::PageRecords) {
    pollRecord(now);
  } else {
    pollImage(0, now);
    if (agedStamp_[1]) pollImage(1, now);
  }
}

void UsbDriveUnit::pollRecord(std::chrono::steady_clock::time_point now) {
  const auto path = imagePath(0);
  const auto start = readFile(path, 1);
  const auto stamp = stampOf(path);
  // A record counts as waiting only while byte 0 is 0xF0. The taken mark and a missing file both
  // clear the pending sighting.
  if (start.empty() || start[0] != 0xF0 || !stamp) {
    pending_.reset();
    return;
  }
  // A record is taken once the file has stayed unchanged for one pause, so that the uploader has
  // finished writing its words after the header.
  if (!pending_) {
    pending_ = Sighting{*stamp, now};
    return;
  }
  // A changed stamp keeps the time of the first sighting but needs one more unchanged poll before
  // the record is taken.
  if (pending_->stamp != *stamp) {
    pending_->stamp = *stamp;
    return;
  }
  if (!dueNow(*pending_, now)) return;
  // Records how long the file had stood since the uploader's last write when the unit took it.
  takeTimes_.push_back(onDriveFor(pending_->stamp));
  pending_.reset();

  const auto header = unit_->takeRecord(readFile(path, kMaxRecordBytes));
  // What the unit took is recorded before the file shows the record taken: the uploader ends as
  // soon as it sees the last one, and whoever watches it may read the state at that moment.
  afterTaking();
  // A vanish fault has already removed the drive, so there is no file left to rewrite.
  if (unit_->memory().vanished) return;
  if (unit_->memory().events.back().lastRecord()) {
    // The unit finishes the update on its own and shows its new page 0.
    writeFile(path, unit_->exchangeFile());
  } else {
    // Only the eight header bytes change; the words after them stay as the uploader wrote them.
    overwriteStart(path, header);
  }
}

void UsbDriveUnit::pollImage(int which, std::chrono::steady_clock::time_point now) {
  const auto path = imagePath(which);
  const auto stamp = stampOf(path);
  // A file unchanged since the unit last dated it, or an empty file, is not an upload.
  if (!stamp || stamp == agedStamp_[which] || stamp->size == 0) {
    pendingImage_[which].reset();
    return;
  }
  auto& pending = pendingImage_[which];
  if (!pending) {
    pending = Sighting{*stamp, now};
    return;
  }
  if (pending->stamp != *stamp) {
    pending->stamp = *stamp;
    return;
  }
  if (!dueNow(*pending, now)) return;
  takeTimes_.push_back(onDriveFor(pending->stamp));
  pending.reset();
  // The image is kept under the file's name, for example "firmware.bin" or "line-up.csv".
  unit_->storeImage(path.filename().string(), readFile(path, kMaxImageBytes));
  // Dates the file back again, so that the same bytes are not taken twice.
  ageFile(which);
  afterTaking();
}

void UsbDriveUnit::afterTaking() {
  const auto& fault = options_.fault;
  // The drive vanishes once the events reach the fault's record: "vanish:2" removes the whole
  // drive folder after the second take. State is saved afterwards and records the vanishing.
  if (fault.kind == UsbFault::Kind::Vanish && static_cast<int>(unit_->memory().events.size()) >= fault.record) {
    std::error_code ignored;
    std::filesystem::remove_all(options_.drive, ignored);
    unit_->markVanished();
  }
  if (!options_.stateFile.empty()) saveState(unit_->memory(), options_.stateFile);
}

// A second call while the thread is running does nothing.
void UsbDriveUnit::start() {
  if (thread_.joinable()) return;
  stopRequested_ = false;
  thread_ = std::thread([this] {
    while (!stopRequested_) {
      poll(std::chrono::steady_clock::now());
      std::this_thread::sleep_for(options_.pollInterval);
    }
  });
}

// Also called by the destructor, so the thread never outlives the object.
void UsbDriveUnit::stop() {
  stopRequested_ = true;
  if (thread_.joinable()) thread_.join();
}

// How long the file as it was last seen has stood on the drive: since the uploader's last write.
std::chrono::steady_clock::duration UsbDriveUnit::onDriveFor(const FileStamp& stamp) {
  // Compares against the file system's clock, because that is the clock `written` comes from; the
  // result is only converted to a steady duration.
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::filesystem::file_time_type::clock::now() -
                                                                        stamp.written);
}

// Returns a copy under the lock, so the caller can read it while polling goes on.
std::vector<std::chrono::steady_clock::duration> UsbDriveUnit::takeTimes() const {
  std::lock_guard lock(mutex_);
  return takeTimes_;
}

UnitMemory UsbDriveUnit::memory() const {
  std::lock_guard lock(mutex_);
  // Before plugIn there is no unit, and a default UnitMemory is returned.
  return unit_ ? unit_->memory() : UnitMemory{};
}

bool UsbDriveUnit::finished() const {
  std::lock_guard lock(mutex_);
  return unit_ && unit_->memory().finished;
}

bool UsbDriveUnit::vanished() const {
  std::lock_guard lock(mutex_);
  return unit_ && unit_->memory().vanished;
}

}  // namespace kad::unitsim
