/*
 * Builds zip archives through libzip, which stores entry names byte for byte and can mark entries
 * as Unix symbolic links. Any failure discards the half-built archive and throws, so a caller
 * never gets a partly written file.
 */
#include "support/libzip_archive.h"

#include <zip.h>

#include <stdexcept>

namespace kad::test {

// The Unix file type of a symbolic link, as zip archives store it whatever system writes them.
constexpr zip_uint32_t kUnixSymbolicLink = 0120000;

void makeZipWithLibzip(const std::filesystem::path& archive,
                       const std::vector<std::pair<std::string, std::string>>& entries, bool asLinks) {
  int error = 0;
  const std::u8string name8 = archive.u8string();  // libzip takes UTF-8 names on Windows
  zip_t* zip = zip_open(reinterpret_cast<const char*>(name8.c_str()), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (zip == nullptr) throw std::runtime_error("cannot create " + archive.string());
  for (const auto& [name, content] : entries) {
    // The source neither copies nor frees the buffer; libzip reads it only when zip_close writes
    // the archive, so each content string must live until then, as the caller's entries do.
    zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
    const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_RAW);
    // A failed add leaves the source with the caller, so it is freed here before the archive is
    // dropped.
    if (index < 0) {
      zip_source_free(source);
      zip_discard(zip);
      throw std::runtime_error("cannot add " + name + " to " + archive.string());
    }
    if (asLinks) {
      // Zip keeps the Unix mode in the upper 16 bits of the external attributes: the link type
      // with all permission bits, shifted left by 16.
      zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(kUnixSymbolicLink | 0777) << 16);
    }
  }
  if (zip_close(zip) != 0) {
    zip_discard(zip);
    throw std::runtime_error("cannot write " + archive.string());
  }
}

}  // namespace kad::test
