// libFuzzer target: arbitrary bytes as a Nastran bulk-data file.
//
// Each input is read into a fresh model as File > Open reads it; the cards
// are scanned once more from memory, line by line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/alloc.h"
#include "core/records.h"
#include "formats/point_readers.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  static fuzz::MemoryFile file;
  if (!started) {
    fuzz::start_file_target();
    if (!file.create("nastran")) return 0;
    started = true;
  }
  if (!file.fill(data, size)) return 0;
  model_block_init();
  init_record(model_buffer, NODE, ROOT);
  model_buffer[W_DATALEN] = 0;
  read_nastran_deck(file.path());

  NastranData cards;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    read_nastran_line(text.substr(0, end), cards);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  nastran_to_model(cards);
  return 0;
}
