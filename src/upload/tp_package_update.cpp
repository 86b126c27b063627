// The RQV183TP's application packages: sent over the connection, or fetched by the unit from
// the program's web server while the program follows its reports.
#include "upload/tp_package_update.h"

#include <algorithm>
#include <fstream>

#include "core/text_util.h"

namespace kad {
namespace {

namespace fs = std::filesystem;

// The field's 8-bit text, cut or padded with zero bytes to `size`.
void appendField(std::vector<std::uint8_t>& bytes, const std::string& utf8, std::size_t size) {
  // The converted text is cut to at most `size` bytes, so the padding count below never wraps. For
  // example, a 20-byte name in a 16-byte field keeps its first 16 bytes, and a 5-byte one gets 11
  // zero bytes.
  const std::string text = latin1FromUtf8(utf8).substr(0, size);
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.insert(bytes.end(), size - text.size(), 0);
}

}  // namespace

// The result is always 43 bytes: name 16, serial number 9, then cpu, equip, battery, display,
// sliver and hardware type at 3 each. directTransfer slices it with its own `sizes` table, so the
// order and widths here must match that table.
std::vector<std::uint8_t> tpClientData(const OperatorFields& fields) {
  std::vector<std::uint8_t> bytes;
  appendField(bytes, fields.clientName, 16);
  appendField(bytes, fields.serialNumber, 9);
  for (const std::string* field : {&fields.cpu, &fields.equip, &fields.battery, &fields.display, &fields.sliver,
                                   &fields.hardwareType}) {
    appendField(bytes, *field, 3);
  }
  return bytes;
}

// `>>` binds tighter than `&`, so each byte is `(length >> shift) & 0xFF`. For example, 0x01020304
// becomes {0x03, 0x04, 0x01, 0x02}.
std::array<std::uint8_t, 4> tpPackageLength(std::uint32_t length) {
  const auto byte = [length](int shift) { return static_cast<std::uint8_t>(length >> shift & 0xFF); };
  return {byte(8), byte(0), byte(24), byte(16)};
}

// Protocol 2 from a client profile with no date and time sent gives {0, 0, 1, 0}. Protocol 3 gives
// {0, 0, 1}. With the date and time already sent, the two leading zeros are dropped, and only
// protocol 2 gets the trailing zero.
std::vector<std::uint8_t> tpHttpHeader(int protocol, ProfileKind profile, bool dateTimeSent) {
  std::vector<std::uint8_t> bytes;
  if (!dateTimeSent) bytes = {0, 0};
  bytes.push_back(profile == ProfileClient ? 1 : 0);
  if (protocol == 2) bytes.push_back(0);
  return bytes;
}

// The fields go in as they are, without the 8-bit conversion of the client data. The generation
// character is joined to the hardware type with no space: '1' and "AB" give "HARDWARE 1AB".
std::string deviceFileText(const OperatorFields& fields, char hardwareGeneration) {
  return "CLIENTE " + fields.clientName + "\nNUM_SERIE " + fields.serialNumber + "\nCPU " + fields.cpu + "\nBASE " +
         fields.equip + "\nBATERIA " + fields.battery + "\nDISPLAY " + fields.display + "\nSLIVER " + fields.sliver +
         "\nHARDWARE " + hardwareGeneration + fields.hardwareType + "\n";
}

bool TpPackageUpdate::RunPackageUpdate(const UploadPlan& plan) {
  // Versions 0 and 1, and any lower value, take the direct transfer; 2 and above go through the
  // web server.
  return tp_.state().unitProtocolVersion <= 1 ? directTransfer(plan) : httpUpdate(plan);
}

bool TpPackageUpdate::directTransfer(const UploadPlan& plan) {
  // Ten steps: one per field sent (eight), one after the package, and the fill at the end.
  s_.progress.setCurrent(0, 10);
  s_.progress.setTotal(0, 10);
  const std::vector<std::uint8_t> clientData = tpClientData(plan.fields);
  // Eight fields: the name (16 bytes), the serial number (9), then six of 3 bytes.
  const std::size_t sizes[] = {16, 9, 3, 3, 3, 3, 3, 3};
  std::size_t offset = 0;
  for (const std::size_t size : sizes) {
    // A failed send returns false at once, and the fields after it are not sent.
    if (!link_.sendBytes(std::span(clientData).subspan(offset, size))) return false;
    offset += size;
    s_.progress.stepBoth();
  }
  s_.log.append(s_.text(TextId::MsgClientDataSent));
  const auto& package = tp_.state().oldUnitPackageContents;
  // The four length bytes go before the contents, in the order tpPackageLength gives.
  if (!link_.sendBytes(tpPackageLength(static_cast<std::uint32_t>(package.size()))) || !link_.sendBytes(package)) {
    return false;
  }
  s_.progress.stepBoth();
  s_.progress.fillBoth();
  s_.log.append(s_.text(TextId::MsgApplicationLoaded));
  return true;
}

bool TpPackageUpdate::httpUpdate(const UploadPlan& plan) {
  const auto& state = tp_.state();
  // The unit is told whether the server started only after the pause. A 0 byte does not end the
  // update here: the unit's result byte below decides it.
  if (!link_.sendBytes(tpHttpHeader(state.unitProtocolVersion, plan.profile, state.dateTimeSent))) return false;
  if (plan.profile == ProfileEngineering) WriteDeviceFile(plan);
  const bool started = StartWebServer(plan.pageSetDir);
  s_.clock.sleepFor(std::chrono::seconds(1));
  const std::uint8_t startedByte = started ? 1 : 0;
  if (!link_.sendBytes(std::span(&startedByte, 1))) return false;
  s_.log.append(s_.text(TextId::MsgUpdatingUnit));

  // Each report is a signed 32-bit little-endian value, and each receive waits up to `workLimit_`.
  // Byte 3 is widened before the 24-bit shift so it does not shift into an int's sign bit. FF FF
  // FF FF (-1) ends the loop; 32 00 00 00 shows 50%, and values outside 0..100 are clamped.
  if (state.unitProtocolVersion >= 4) {
    s_.progress.setCurrent(0, 100);
    s_.progress.setTotal(0, 100);
    for (;;) {
      std::array<std::uint8_t, 4> report{};
      if (!link_.receiveBytes(report, workLimit_)) return false;
      const auto value = static_cast<std::int32_t>(report[0] | report[1] << 8 | report[2] << 16 |
                                                   static_cast<std::uint32_t>(report[3]) << 24);
      if (value == -1) break;
      s_.progress.setBothPercent(std::clamp(value, 0, 100));
    }
  }
  std::uint8_t result = 0;
  if (!link_.receiveBytes(std::span(&result, 1), workLimit_)) return false;
  // A 0 result records PackagesFailed and ends the connection; any other value counts as success.
  if (result == 0) {
    s_.connection.result.fail(FailureReason::PackagesFailed);
    s_.connection.end();
    return false;
  }
  s_.progress.fillBoth();
  return true;
}

bool TpPackageUpdate::WriteDeviceFile(const UploadPlan& plan) {
  {
    // The folder is recorded before the file is written, so stopWebServer removes even a partly
    // written file.
    std::lock_guard lock(mutex_);
    deviceFileDir_ = plan.pageSetDir;
  }
  std::ofstream out(plan.pageSetDir / kDeviceFile, std::ios::binary | std::ios::trunc);
  out << deviceFileText(plan.fields, tp_.state().hardwareGeneration);
  return static_cast<bool>(out);
}

bool TpPackageUpdate::StartWebServer(const fs::path& pageSetDir) {
  // The configuration is written for whatever else reads it; failing to write it stops nothing.
  std::ofstream(s_.files.written() / kWebServerConfigFile, std::ios::binary | std::ios::trunc)
      << "ports " << webPort_ << "\nroot " << pageSetDir.string() << "\n";
  auto server = std::make_unique<platform::FolderWebServer>();
  std::string error;
  // On failure the server object is dropped here and its error text logged; only a started server
  // is kept until stopWebServer.
  if (!server->start(pageSetDir, webPort_, error)) {
    s_.log.append(error);
    return false;
  }
  std::lock_guard lock(mutex_);
  server_ = std::move(server);
  return true;
}

void TpPackageUpdate::stopWebServer() {
  std::unique_ptr<platform::FolderWebServer> server;
  fs::path deviceFileDir;
  {
    std::lock_guard lock(mutex_);
    // Both are taken out under the lock, and the server is stopped after the lock is released. A
    // second call finds no server and no folder and only tries the configuration file again;
    // removal errors are ignored.
    server = std::move(server_);
    deviceFileDir = std::exchange(deviceFileDir_, {});
  }
  if (server) server->stop();
  std::error_code ignored;
  if (!deviceFileDir.empty()) fs::remove(deviceFileDir / kDeviceFile, ignored);
  fs::remove(s_.files.written() / kWebServerConfigFile, ignored);
}

}  // namespace kad
