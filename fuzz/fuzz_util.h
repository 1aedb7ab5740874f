// Shared parts of the file fuzz targets: quiet shell services, a memory file
// that holds each input, and the check of protected inputs.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/sealed_file.h"
#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "model/ops/model_init.h"

namespace fuzz {

inline int quiet_box(const char*) { return 1; }
inline int quiet_status(const char*) { return 1; }
inline void quiet_output(MessageKind, const char*) {}

// Headless shell services whose message boxes, status texts and message
// output go nowhere.
inline void install_quiet_shell() {
  ShellServices s = shell_services_headless();
  s.msg_box_ok = quiet_box;
  s.msg_box_warn = quiet_box;
  s.msg_box_yes_no = quiet_box;
  s.set_status_text = quiet_status;
  s.message_output = quiet_output;
  shell_services_install(s);
}

// A file in memory that the readers open by path().
class MemoryFile {
 public:
  // False when no memory file can be had.
  bool create(const char* name) {
    fd_ = ::memfd_create(name, MFD_CLOEXEC);
    if (fd_ < 0) return false;
    path_ = "/proc/self/fd/" + std::to_string(fd_);
    return true;
  }
  // Makes the file hold exactly the input; false when it cannot.
  bool fill(const uint8_t* data, size_t size) {
    if (::ftruncate(fd_, 0) != 0) return false;
    for (size_t done = 0; done < size;) {
      const ssize_t put = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (put <= 0) return false;
      done += static_cast<size_t>(put);
    }
    return true;
  }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

enum class Input { kPlain, kProtected };

// Input that begins with the protected-file magic is read with the password
// "fuzz", whatever its key-derivation count: the reader checks the count as
// stored, but derives keys with at most kMaxFuzzIterations iterations (see
// limit_key_derivation), so that high counts cost no more than the seeds'.
constexpr uint32_t kMaxFuzzIterations = 4000;

inline void limit_key_derivation() { sealed_file_limit_kdf_iterations(kMaxFuzzIterations); }

inline Input classify_input(const uint8_t* data, size_t size) {
  return is_sealed_image(data, size) ? Input::kProtected : Input::kPlain;
}

// Starts the libraries for a file target: quiet shell services, bounded key
// derivation, a fresh model block.
inline void start_file_target() {
  model_init();
  install_quiet_shell();
  limit_key_derivation();
  model_block_init();
}

// Frees the mesh contexts the groups under root hold and clears their handles.
inline void free_mesh_contexts(int32_t* root) {
  if (!root) return;
  rec_for_each_child(root, [](int32_t* g) {
    if (MeshContext* c = mesh_context_from_handle(get_record_word26_ptr(g))) {
      mesh_context_free(c);
      set_record_word26_ptr(g, 0);
    }
    return true;
  });
}

}  // namespace fuzz
