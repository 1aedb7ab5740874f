// Arbitrary bytes as the settings file: read into the catalogue's table and
// written, and the written file read into a fresh table and written again,
// twice. The reader keeps the default for an empty string (the writer's ""),
// so the first pass may change such values; the second must change nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "fuzz/folder_file.h"

namespace {

fuzz::FolderFile g_file;

// The text written after reading bytes into a fresh table; a file the
// writer wrote must be read.
std::string read_and_write(const std::string& bytes, bool written) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (!g_file.fill(data, bytes.size()) || !settings_build(settings_catalogue())) std::exit(1);
  if (!settings_read_file(g_file.path()) && written) std::abort();
  return settings_file_text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = g_file.create("fuzz_settings_file", "settingsMVP80.rvp");
  if (!ready) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string once = read_and_write(input, false);
  const std::string twice = read_and_write(once, true);
  if (read_and_write(twice, true) != twice) std::abort();
  return 0;
}
