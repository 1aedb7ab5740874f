// libFuzzer target: arbitrary bytes as a triangle exchange file and as a model
// file with mesh sections.
//
// Input that begins with the protected-file magic is loaded with the password
// "fuzz" (the seed corpus holds such a file); anything else is loaded plain.
// Everything a read builds is released again.
#include <cstddef>
#include <cstdint>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/native_file.h"
#include "core/records.h"
#include "fuzz/fuzz_util.h"
#include "mesh/exchange.h"
#include "mesh/mesh_context.h"
#include "model/io/mesh_model_file.h"

namespace {

fuzz::MemoryFile g_file;
MeshContext g_ctx{};

void free_contexts(int32_t* tree) {
  if (rec_subtype(tree) == ICKTXT && rec_headlen(tree) > 26) {
    mesh_context_free(mesh_context_from_handle(get_record_word26_ptr(tree)));
    set_record_word26_ptr(tree, 0);
  }
  rec_for_each_child(tree, [](int32_t* c) {
    free_contexts(c);
    return true;
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_file_target();
  mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &g_ctx);
  return g_file.create("mesh_files") ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input kind = fuzz::classify_input(data, size);
  if (!g_file.fill(data, size)) return 0;

  TriCell* list = nullptr;
  int count = 0;
  float box[6];
  tri_exchange_read(g_file.path(), &list, &count, box, &g_ctx);
  trilist_free(&list, &g_ctx);

  if (kind == fuzz::Input::kProtected)
    native_file_password = "fuzz";
  else
    native_file_password.reset();
  if (load_model_with_meshes(g_file.path()) == 1 && work_buffer) free_contexts(work_buffer);
  return 0;
}
