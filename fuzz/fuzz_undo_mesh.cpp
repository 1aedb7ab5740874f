// libFuzzer target: arbitrary bytes as the mesh blocks of an undo snapshot
// and as a whole undo snapshot file.
//
// The blocks are read from memory as the snapshot restore reads them: the
// whole run is checked first, then every block is read, linked and listed. A
// run the check passes must read without failure. The same bytes are then
// restored as a snapshot file over a small model; a refused file must leave
// that model as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/alloc.h"
#include "core/records.h"
#include "fuzz/fuzz_util.h"
#include "mesh/exchange.h"
#include "mesh/mesh_context.h"
#include "model/model_buffer.h"
#include "model/model_list.h"
#include "model/io/model_state.h"
#include "model/io/undo_snapshots.h"

namespace {

fuzz::MemoryFile g_file;
MeshContext g_ctx{};

void read_blocks(const uint8_t* data, size_t size) {
  const bool sound = exchange_sections_are_sound(data, size);
  MemoryByteSource src(data, size);
  TriCell* list = nullptr;
  int count = 0;
  bool ok = true;
  while (ok && src.remaining() > 0) {
    unsigned char buf[SECTION_HEADER_BYTES];
    if (!src.read(buf, sizeof buf)) {
      ok = false;
      break;
    }
    const SectionHeader h = decode_section_header(buf);
    if (h.kind == SECTION_KIND_MESH) {
      SectionTriangles s;
      if (exchange_read_section(src, h, s, nullptr) != SECTION_READ_OK) {
        ok = false;
        break;
      }
      link_record_neighbours(s);
      ok = append_read_triangles(s, &list, &count, &g_ctx) == 1;
      section_triangles_release(s);
    } else if (h.kind == SECTION_KIND_SKIPPED) {
      ok = h.length >= static_cast<int32_t>(SECTION_HEADER_BYTES) &&
           src.skip(static_cast<uint64_t>(h.length) - SECTION_HEADER_BYTES);
    }
  }
  trilist_free(&list, &g_ctx);
  if (sound && !ok) std::abort();  // the check and the reader disagree
}

void restore_snapshot() {
  if (!model_buffer) model_block_init();
  const int32_t length = rec_totlen(model_buffer);
  UndoSlot slot;
  if (!undo_record_new(0, g_file.path(), slot)) return;
  const int restored = undo_snapshot_restore(slot);
  if (!restored && rec_totlen(model_buffer) != length) std::abort();  // a refusal changed the model
  slot.reset();  // the file is the fuzzer's: not deleted
  model_release_meshes();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_file_target();
  mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &g_ctx);
  return g_file.create("undo_mesh") ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  read_blocks(data, size);
  if (!g_file.fill(data, size)) return 0;
  restore_snapshot();
  return 0;
}
