// Arbitrary bytes as the settings file: read into the catalogue's table,
// written, and the written file read into a fresh table; the second writing
// must give the same text as the first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "fuzz/folder_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FolderFile file;
  static const bool ready = file.create("fuzz_settings_file", "settingsMVP80.rvp");
  if (!ready || !file.fill(data, size)) return 0;
  if (!settings_build(settings_catalogue())) return 0;
  settings_read_file(file.path());
  const std::string once = settings_file_text();
  const auto* bytes = reinterpret_cast<const uint8_t*>(once.data());
  if (!file.fill(bytes, once.size()) || !settings_build(settings_catalogue())) return 0;
  if (!settings_read_file(file.path())) std::abort();
  if (settings_file_text() != once) std::abort();
  return 0;
}
