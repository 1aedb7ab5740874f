// libFuzzer target: arbitrary bytes as a triangle exchange file and as a model
// file with mesh sections.
//
// Input that begins with the protected-file magic is loaded with the password
// "fuzz" (the seed corpus holds such a file); anything else is loaded plain.
// Everything a read builds is released again.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/native_file.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/exchange.h"
#include "mesh/mesh_context.h"
#include "model/mesh_model_file.h"

namespace {

int quiet_box(const char*) { return 1; }
int quiet_status(const char*) { return 1; }

int g_fd = -1;
std::string g_path;
MeshContext g_ctx{};

constexpr unsigned char kMagic[8] = {'R', 'V', 'E', '-', 'G', 'C', 'M', '1'};
// Protected inputs with a higher key-derivation count are skipped: each would
// cost seconds and teach nothing new.
constexpr uint32_t kMaxFuzzIterations = 4000;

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
  ShellServices s = shell_services_headless();
  s.msg_box_ok = quiet_box;
  s.msg_box_warn = quiet_box;
  s.msg_box_yes_no = quiet_box;
  s.set_status_text = quiet_status;
  shell_services_install(s);
  model_block_init();
  mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &g_ctx);
  g_fd = ::memfd_create("mesh_files", MFD_CLOEXEC);
  if (g_fd < 0) return 1;
  g_path = "/proc/self/fd/" + std::to_string(g_fd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool protect = size >= 12 && std::memcmp(data, kMagic, sizeof kMagic) == 0;
  if (protect) {
    const uint32_t n = uint32_t{data[8]} | uint32_t{data[9]} << 8 | uint32_t{data[10]} << 16 |
                       uint32_t{data[11]} << 24;
    if (n > kMaxFuzzIterations) return -1;
  }
  if (::ftruncate(g_fd, 0) != 0) return 0;
  for (size_t done = 0; done < size;) {
    const ssize_t put = ::pwrite(g_fd, data + done, size - done, static_cast<off_t>(done));
    if (put <= 0) return 0;
    done += static_cast<size_t>(put);
  }

  TriCell* list = nullptr;
  int count = 0;
  float box[6];
  tri_exchange_read(g_path, &list, &count, box, &g_ctx);
  trilist_free(&list, &g_ctx);

  if (protect)
    native_file_password = "fuzz";
  else
    native_file_password.reset();
  if (load_model_with_meshes(g_path) == 1 && work_buffer) free_contexts(work_buffer);
  return 0;
}
