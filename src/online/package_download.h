#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/equipment_model.h"
#include "platform/exclusive_lock.h"
#include "platform/http_client.h"

namespace kad::online {

// One file of a package: where it lives on the package server, where it is stored
// (relative to the program directory) and the folder it belongs in.
struct PackageFile {
  std::string remotePath;
  std::filesystem::path localFile;
  std::filesystem::path localFolder;
};

struct PackageEntry {
  PackageFile file;
  std::optional<PackageFile> second;  // E1: the second hardware's package
  bool unpack = false;
};

// The package of a model for a hardware type code (lower case, as the [Equipment] list
// records it; the TP special files by their names). Codes match case-sensitively; every
// E1 code means the one E1 package. Nothing for a code the model does not have.
std::optional<PackageEntry> findPackage(EquipmentModel target, const std::string& code);

// The turn package fetches into one program folder take. Several uploaders of one installation
// (kad-cli runs, each with its unit, and kad-main) may fetch a package at the same moment, or
// read the page files of an upload while another fetch replaces them: in turns, none renames
// another's half-written download into place or unpacks into another's staging folder, and the
// page files an upload reads in the turn are not being replaced meanwhile. The turn is an
// advisory lock on a file in the folder, held while the object lives.
class PackageTurn {
 public:
  static constexpr std::string_view kTurnFile = ".kad-packages.lock";
  enum class Refusal {
    None,        // the turn is held
    GivenUp,     // `giveUp` said so while another held it
    NoTurnFile,  // the folder takes no file: nothing can be fetched into it either
  };

  // What a waiter is told and asked while another holds the turn.
  struct Waiting {
    std::function<void()> announce;  // once, when the turn is not free at the first look
    std::function<bool()> giveUp;    // every 100 ms; true ends the wait
  };

  static PackageTurn wait(const std::filesystem::path& programDirectory, const Waiting& waiting);

  Refusal refusal() const { return refusal_; }

 private:
  explicit PackageTurn(Refusal refusal) : refusal_(refusal) {}
  explicit PackageTurn(platform::ExclusiveLock lock) : lock_(std::move(lock)) {}
  Refusal refusal_ = Refusal::None;
  std::optional<platform::ExclusiveLock> lock_;
};

enum class PackageOutcome {
  Done,
  NoEntry,     // no package for the request: refused without a word
  NoInternet,  // the client could not be set up
  NoServer,    // the server could not be reached, refused the file or broke off
  NotStored,   // the file could not be stored or unpacked whole on this disk
  Refused,     // the package is no archive, is damaged or holds an unsafe entry; nothing of it was put in place
};

// Fetches the package into its place under the program directory, creating its folders.
// A zip package is unpacked into its folder and then deleted. A broken or refused download
// leaves nothing under the package's name. Waits first for its turn (PackageTurn), which it
// holds until the package is in place, also giving up when the transfer is cancelled.
PackageOutcome fetchPackage(platform::HttpClient& http, const std::string& packageServer,
                            const std::filesystem::path& programDirectory, EquipmentModel target,
                            const std::string& code, const platform::HttpTransfer& transfer = {},
                            const PackageTurn::Waiting& waiting = {});

}  // namespace kad::online
