#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model_catalogue.h"
#include "models/installed_modules.h"
#include "models/model_selection.h"
#include "models/service_modes.h"
#include "models/unit_checks.h"
#include "upload/interruption_record.h"
#include "upload/page_loader.h"
#include "upload/upload_plan.h"
#include "window/window_services.h"
#include "pagesets/usb_exchange.h"
#include "platform/clock.h"
#include "platform/exclusive_lock.h"
#include "platform/removable_drives.h"

namespace kad {

// The state of a USB connection.
struct UsbUpdateState {
  std::filesystem::path unitDriveRoot;    // UnitDriveRoot
  // Held on the drive for the whole connection: one uploader per unit.
  std::optional<platform::ExclusiveLock> driveLock;
  RecordHeader record;                    // header fields of the next record, and the unit's last eight bytes
  std::vector<std::uint8_t> unitPreservedArea;  // UnitPreservedArea: the image models' first 20,480 bytes
  std::uint32_t uploadTimeStamp = 0;      // UploadTimeStamp
  std::atomic<bool> readHeaderRequested{false};    // ReadHeaderRequested
  std::atomic<bool> readIdentityRequested{false};  // ReadIdentityRequested
};

// The wait for the unit to take a record looks at the exchange file this often (sooner where the
// system tells of a change on the drive), so a record is seen taken within a look of the unit.
inline constexpr std::chrono::milliseconds kUsbLookInterval{50};
// From this long into the wait each look also checks the drive is still listed, and a record
// not taken by the end is the unit not responding: eleven and twelve seconds, as the 22nd and
// 24th looks of a half-second wait came.
inline constexpr std::chrono::milliseconds kUsbDriveCheckAfter{11'000};
inline constexpr std::chrono::milliseconds kUsbRecordTimeLimit{12'000};
// The identity fields end at byte 388; a shorter exchange file is not a unit's.
inline constexpr std::size_t kMinUnitFileBytes = 388;

// The unit's identity and personal data as its exchange file holds them, texts cleaned.
struct UnitFileFields {
  std::string clientName, serialNumber, cpuVersion, equipVersion, batteryVersion, sliver, hardwareType;
  UnitIdentity words;
  std::uint16_t hardwareTypeWord = 0;
  std::array<std::uint16_t, 16> words112To127{};
  std::array<std::uint16_t, 9> words128To136{};
  std::uint16_t moduleWord = 0;
  std::array<std::uint16_t, 2> calibrationWords{};
};

// Reads the fields of a unit file; `imageModel` selects the layout of the models written as
// one image. Bytes past the end of the data read as zero.
UnitFileFields parseUnitFile(std::span<const std::uint8_t> data, bool imageModel);

// The serial number "1234567" as "12.34.567" (points already in the text are dropped first).
std::string formatSerialNumber(std::string digits);

// Seconds since 1970-01-01 of the local time plus one second, computed from the clock's
// fields as the unit expects them.
std::uint32_t uploadTimeStampFor(const platform::LocalDateTime& local);

// The USB link: the unit shows up as a removable drive whose exchange file carries its
// identity; records are written into that file one at a time and the unit takes each by
// changing its first byte. The drive root, the record header and the preserved area belong
// to the thread doing the connection or the upload; the request flags are also cleared by
// the connection end from any thread.
class UsbUpdater {
 public:
  // `drive` writes the exchange file; none: the drive itself.
  UsbUpdater(WindowServices& services, UnitChecks& unit, PageLoader& pages, PersonalDataBuilder& personal,
             ModuleGrid& modules, ServiceModes& service, InterruptionRecord& interruption,
             std::unique_ptr<platform::DriveWriter> drive = nullptr)
      : s_(services), v_(services.view), unit_(unit), pages_(pages), personal_(personal), modules_(modules),
        service_(service), interruption_(interruption),
        drive_(drive ? std::move(drive) : std::make_unique<platform::DeviceDriveWriter>()) {}

  UsbUpdateState& state() { return state_; }

  // The connection: the unit's drive, then its exchange file.
  bool FindUnitDrive(EquipmentModel model, bool selectModules);
  bool ReadUnitFile(EquipmentModel model, bool selectModules);
  // Asks for the header and the identity on the next read of the unit's file.
  void requestHeaderAndIdentity();
  void resetForNextConnection();

  // The upload.
  bool RunUsbUpload(const UploadPlan& plan);
  bool WaitForUnitToTakeRecord(const UploadPlan& plan);
  void TakeUploadTimeStamp();
  // Loads a page file and writes it as the next record of the exchange file.
  bool loadAndSendPage(const std::filesystem::path& path, const UploadPlan& plan);
  // Says in the log why the drive refused the last write, where the system told.
  void logDriveWriteFault();
  // Writes the page image just loaded from `fileName` as the next record of the exchange file.
  bool EmitPageRecord(const std::string& fileName, const PageImage& image, const UploadPlan& plan);
  bool BuildAndWriteProgramImage(const std::filesystem::path& source, const UploadPlan& plan);

 private:
  // The unit's drive root; an empty path when a CATV search stopped at a drive without the file.
  std::optional<std::filesystem::path> locateUnitDrive(EquipmentModel model, bool selectModules,
                                                       bool reportWrongPurpose);
  bool unitDriveStillThere(const UploadPlan& plan);
  // After "the unit was not found": where the search looked, and how to point it elsewhere.
  void logDrivesSearched();
  bool failUsbWait(TextId message);
  void setRecordFlags(int pageNumber, bool first, bool last, std::uint16_t timeStampHalf);
  bool runUsbImageUpload(const UploadPlan& plan);

  WindowServices& s_;
  MainWindowView& v_;
  UnitChecks& unit_;
  PageLoader& pages_;
  PersonalDataBuilder& personal_;
  ModuleGrid& modules_;
  ServiceModes& service_;
  InterruptionRecord& interruption_;
  std::unique_ptr<platform::DriveWriter> drive_;
  UsbUpdateState state_;
};

}  // namespace kad
