#include "model/io/undo_snapshots.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <future>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "model/io/file_output.h"
#include "model/io/mesh_model_file.h"
#include "model/model_buffer.h"
#include "model/model_list.h"
#include "model/temp_files.h"
#include "model/view_state.h"
#include "platform/instance_lock.h"

namespace fs = std::filesystem;

int undo_error_code = UNDO_OK;

namespace {

constexpr int32_t kRecordSize = 16;
constexpr int32_t kKindFile = 0;
constexpr int32_t kCurrentFileVersion = 800;

unsigned long g_counter = 0;
bool g_meshes_released = false;
// This process's owner locks: folder and descriptor.
std::vector<std::pair<fs::path, int>> g_owner_locks;

// The model's meshes go once the snapshot was found sound, before its own
// are made: the pools are then released at once and not object by object.
void release_model_meshes() {
  if (!work_buffer || rec_subtype(work_buffer) != ROOT) return;  // no model: refused below
  model_release_meshes();
  g_meshes_released = true;
}

// Frees the meshes a load gave the groups of an image that is not taken.
void free_image_meshes(int32_t* image) {
  auto drop = [](int32_t* g) {
    if (rec_subtype(g) != ICKTXT) return true;
    mesh_context_free(mesh_context_from_handle(get_record_word26_ptr(g)));
    set_record_word26_ptr(g, 0);
    return true;
  };
  drop(image);
  rec_for_each_child(image, drop);
}

// Sets a flag for the life of the object.
class FlagOn {
 public:
  explicit FlagOn(int& flag) : flag_(flag) { flag_ = 1; }
  ~FlagOn() { flag_ = 0; }
  FlagOn(const FlagOn&) = delete;
  FlagOn& operator=(const FlagOn&) = delete;

 private:
  int& flag_;
};

// Display-list handles (header words 18 and 19) of the mesh, surface and
// empty objects below rec are stale once the tree is restored.
void clear_object_display_handles(int32_t* rec) {
  rec_for_each_child(rec, [](int32_t* c) {
    if (listdepth_of_subtype(rec_subtype(c)) == LEVEL_OBJECT &&
        (is_surface_like_record(c) || rec_datalen(c) == 0)) {
      set_record_header_slot(c, 0, 0);
      set_record_header_slot(c, 1, 0);
    }
    clear_object_display_handles(c);
    return true;
  });
}

// Descriptors of removed snapshot files, closed on threads of their own: the
// last close of a big removed file frees its pages, which takes a while.
class ClosedBehind {
 public:
  ClosedBehind() = default;
  ClosedBehind(const ClosedBehind&) = delete;
  ClosedBehind& operator=(const ClosedBehind&) = delete;
  ~ClosedBehind() { wait_all(); }

  void close(int fd) {
    const std::lock_guard<std::mutex> hold(lock_);
    std::erase_if(pending_, [](const std::future<void>& f) {
      return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    std::future<void> closing;
    try {
      pending_.reserve(pending_.size() + 1);
      closing = std::async(std::launch::async, [fd] { ::close(fd); });
    } catch (const std::exception&) {
      ::close(fd);  // no thread or memory to be had
      return;
    }
    pending_.push_back(std::move(closing));  // room reserved: does not throw
  }
  // Every close handed over has ended.
  void wait_all() {
    const std::lock_guard<std::mutex> hold(lock_);
    pending_.clear();
  }

 private:
  std::mutex lock_;
  std::vector<std::future<void>> pending_;
};
ClosedBehind g_closed_behind;

// Files from which the pages go behind the removal.
constexpr off_t kCloseBehindFrom = off_t{8} << 20;

// Removes the file's name; the pages of a big one are freed behind, by the
// close of a descriptor taken before.
void remove_snapshot_file(const fs::path& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  ::unlink(name.c_str());
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size >= kCloseBehindFrom)
    g_closed_behind.close(fd);
  else
    ::close(fd);
}

}  // namespace

int undo_owner_lock(const fs::path& folder) {
  const fs::path file = folder / (kUndoOwnerPrefix + std::to_string(::getpid()));
  for (auto it = g_owner_locks.begin(); it != g_owner_locks.end(); ++it) {
    if (it->first != folder) continue;
    struct stat held {}, named {};
    if (::fstat(it->second, &held) == 0 && ::lstat(file.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
      return 1;
    instance_lock_release(it->second);
    g_owner_locks.erase(it);
    break;
  }
  const int fd = instance_lock_hold(file);
  if (fd < 0) return 0;
  try {
    g_owner_locks.emplace_back(folder, fd);
  } catch (const std::bad_alloc&) {
    instance_lock_release(fd);
    return 0;
  }
  return 1;
}

bool undo_owner_gone(int dirfd, const std::string& name) {
  const std::size_t prefix = std::strlen(kUndoFilePrefix);
  const std::size_t end = name.find('_', prefix);
  if (name.compare(0, prefix, kUndoFilePrefix) != 0 || end == std::string::npos ||
      end == prefix || end - prefix > 10 ||
      name.find_first_not_of("0123456789", prefix) != end)
    return true;
  const std::string lock = kUndoOwnerPrefix + name.substr(prefix, end - prefix);
  return instance_lock_held(dirfd, lock.c_str()) == 0;
}

int undo_temp_name(fs::path& out) {
  const fs::path& dir = get_temp_dir();
  if (dir.empty()) {
    undo_error_code = UNDO_NO_DIR;
    return 0;
  }
  // The lock first: a snapshot never lies there without its owner's lock.
  if (!undo_owner_lock(dir)) {
    undo_error_code = UNDO_FILE_OPEN;
    return 0;
  }
  const std::string stem = kUndoFilePrefix + std::to_string(::getpid()) + "_";
  // Another process may have left files of the same process id behind.
  for (int tries = 0; tries < 10000; ++tries) {
    const fs::path p = dir / (stem + std::to_string(++g_counter));
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      out = p;
      return 1;
    }
    if (errno != EEXIST) break;
  }
  undo_error_code = UNDO_FILE_OPEN;
  return 0;
}

int undo_record_new(int32_t kind, const fs::path& name, UndoSlot& slot) {
  try {
    auto r = std::make_unique<UndoRecord>();
    r->size = kRecordSize;
    r->kind = kind;
    r->file_name = name;
    slot = std::move(r);
  } catch (const std::bad_alloc&) {
    undo_error_code = UNDO_MEM_END;
    return 0;
  }
  return kRecordSize;
}

int undo_snapshot_take(UndoSlot& slot) {
  if (!model_buffer) model_block_init();
  store_view_in_model();
  set_root_file_version(model_buffer, kCurrentFileVersion);
  fs::path name;
  if (!undo_temp_name(name)) return 0;
  int written = 0;
  std::shared_future<bool> behind;
  {
    FlagOn writing(undo_write_mode);
    written = save_model_with_meshes_behind(model_buffer, name, &behind);
  }
  if (!written) {
    ::unlink(name.c_str());
    undo_error_code = UNDO_FILE_OPEN;
    return 0;
  }
  if (!undo_record_new(kKindFile, name, slot)) {
    if (behind.valid()) behind.wait();
    ::unlink(name.c_str());
    return 0;
  }
  slot->written = std::move(behind);
  return kRecordSize;
}

int undo_snapshot_restore(UndoSlot& slot) {
  if (!slot) {
    undo_error_code = UNDO_FILE_READ;
    return 0;
  }
  if (slot->kind != kKindFile) return 1;
  // A snapshot written behind whose write failed was never whole.
  if (slot->written.valid() && !slot->written.get()) {
    undo_error_code = UNDO_FILE_OPEN;
    return 0;
  }
  if (!model_buffer) model_block_init();
  const int32_t* model_before = model_buffer;

  int read = 0;
  g_meshes_released = false;
  {
    FlagOn reading(undo_read_mode);
    read = load_model_with_meshes(slot->file_name, release_model_meshes);
  }
  if (model_buffer != model_before) model_list_relocate(model_before, model_buffer);
  if (!read && g_meshes_released) {
    // The model's meshes are gone and the snapshot's could not be made; the
    // snapshot file stays for the recovery at the next start.
    std::error_code ec;
    out_of_memory_exit(static_cast<std::size_t>(fs::file_size(slot->file_name, ec)));
  }
  if (!read || !work_buffer || rec_subtype(work_buffer) != ROOT) {
    if (read && work_buffer) free_image_meshes(work_buffer);
    undo_error_code = UNDO_FILE_READ;
    return 0;
  }

  // The model's own meshes (when the file held none to make) and drawing
  // data go; the snapshot's are new.
  model_release_meshes();
  free_entity_display_lists(model_buffer);
  clear_object_display_handles(work_buffer);

  const auto words = static_cast<std::size_t>(rec_totlen(work_buffer));
  if (words >= model_buffer_capacity) {
    const int32_t* old = model_buffer;
    grow_model_buffer_or_exit(nullptr, &model_buffer, words + words / 4);
    if (model_buffer != old) model_list_relocate(old, model_buffer);
  }
  std::memcpy(model_buffer, work_buffer, words * sizeof(int32_t));
  // The contexts belong to the model now: the work copy goes.
  work_buffer[W_DATALEN] = 0;

  int32_t* model_pos = model_buffer;
  int32_t* work_pos = work_buffer;
  if (!model_buffer_reserve(&model_pos, &work_pos)) {
    undo_error_code = UNDO_MEM_END;
    return 0;
  }
  set_view_from_model();
  return 1;
}

int undo_record_free(UndoSlot& slot) {
  // A write behind would name the file again after the unlink.
  if (slot && slot->written.valid()) slot->written.wait();
  if (slot && slot->kind == kKindFile && !slot->file_name.empty())
    remove_snapshot_file(slot->file_name);
  slot.reset();
  return 1;
}

int undo_snapshot_callback(int op, UndoSlot& slot) {
  switch (op) {
    case 0:
      return undo_snapshot_take(slot);
    case 1:
    case 2:
      return undo_snapshot_restore(slot);
    case 3:
      return undo_record_free(slot);
    default:
      return 1;
  }
}

int undo_latest_file_available() { return 0; }

fs::path undo_temp_dir() {
  const fs::path& dir = get_temp_dir();
  if (dir.empty()) undo_error_code = UNDO_NO_DIR;
  return dir;
}

void undo_snapshots_reset() {
  g_closed_behind.wait_all();
  undo_error_code = UNDO_OK;
  g_counter = 0;
  for (const auto& held : g_owner_locks) instance_lock_release(held.second);
  g_owner_locks.clear();
}
