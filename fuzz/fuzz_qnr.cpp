// libFuzzer target: arbitrary bytes as a QNR file, read as File > Open reads
// it (the version probe, the block reader of the version and the building of
// the model); everything a read builds is released again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "formats/exchange_readers.h"
#include "formats/qnr_reader.h"
#include "fuzz/fuzz_util.h"
#include "mesh/mesh_context.h"

namespace {

fuzz::MemoryFile g_file;

void free_contexts(int32_t* tree) {
  if (rec_subtype(tree) == ICKTXT && rec_headlen(tree) > 26) {
    mesh_context_free(mesh_context_from_handle(get_record_word26_ptr(tree)));
    set_record_word26_ptr(tree, 0);
  }
  if (rec_subtype(tree) != ROOT) return;
  rec_for_each_child(tree, [](int32_t* c) {
    free_contexts(c);
    return true;
  });
}

std::string no_store(const uint8_t*, int, int, const std::string& name) { return name; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_file_target();
  qnr_texture_store = no_store;
  return g_file.create("qnr") ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_file.fill(data, size)) return 0;
  qnr_conversion_reset(0);
  if (read_qnr_model(g_file.path()) == 1 && work_buffer) free_contexts(work_buffer);
  qnr_conversion_reset(0);
  return 0;
}
