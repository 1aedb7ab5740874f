#include "model/io/running_instance.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "core/file_io.h"
#include "core/shell.h"
#include "model/front_utils.h"
#include "model/temp_files.h"
#include "model/io/undo_snapshots.h"
#include "platform/instance_lock.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockName = "RVrunning";
// Prefix of the file that names the document of a logout snapshot.
constexpr const char* kNamePrefix = "RVname";
// A name file longer than this is no name.
constexpr off_t kNameLimit = 64 * 1024;
constexpr int IDS_RECOVERY = 40374;
constexpr int IDS_RECOVERY_FAILED = 40376;

int g_lock_fd = -1;
int g_another_instance = 0;
int (*g_open_document)(const fs::path&, const std::string&) = nullptr;
// The snapshot logout_snapshot_write made, until it is discarded.
fs::path g_logout_snapshot;

// The name file of a snapshot: "RVname" + the snapshot's ending.
std::string name_file_of(const std::string& snapshot) {
  return kNamePrefix + snapshot.substr(std::strlen(kUndoFilePrefix));
}
// The snapshot a name file goes with.
std::string snapshot_of(const std::string& name_file) {
  return kUndoFilePrefix + name_file.substr(std::strlen(kNamePrefix));
}

// An "RVundo" file of the folder: a regular file of this user (never a link).
struct UndoFile {
  std::string name;
  int64_t sec = 0;   // birth time when the file system keeps one, else modification time
  uint32_t nsec = 0;
};

bool newer(const UndoFile& a, const UndoFile& b) {
  return std::tie(a.sec, a.nsec, a.name) > std::tie(b.sec, b.nsec, b.name);
}

// Owns a directory descriptor.
class DirFd {
 public:
  explicit DirFd(const fs::path& dir)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {}
  ~DirFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  DirFd(const DirFd&) = delete;
  DirFd& operator=(const DirFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The regular files of this user in the folder whose names start with prefix.
std::vector<UndoFile> list_own_files(int dirfd, const std::string& prefix) {
  std::vector<UndoFile> out;
  const int fd = ::dup(dirfd);
  if (fd < 0) return out;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return out;
  }
  ::rewinddir(d);  // the copy shares the position of a listing before
  const uid_t me = ::getuid();
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    struct statx st {};
    if (::statx(dirfd, name.c_str(), AT_SYMLINK_NOFOLLOW,
                STATX_TYPE | STATX_UID | STATX_BTIME | STATX_MTIME, &st) != 0)
      continue;
    if (!S_ISREG(st.stx_mode) || st.stx_uid != me) continue;
    const statx_timestamp& t = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_mtime;
    out.push_back({name, t.tv_sec, t.tv_nsec});
  }
  ::closedir(d);
  return out;
}

// Removes the snapshot locks of this user that no process holds any more.
void remove_free_owner_locks(int dirfd) {
  std::vector<std::string> names;
  const int fd = ::dup(dirfd);
  DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!d) {
    if (fd >= 0) ::close(fd);
    return;
  }
  ::rewinddir(d);  // the copy shares the position of the listing before
  const std::string prefix = kUndoOwnerPrefix;
  const uid_t me = ::getuid();
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    struct stat st {};
    if (name.compare(0, prefix.size(), prefix) == 0 &&
        ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == me)
      names.push_back(name);
  }
  ::closedir(d);
  for (const std::string& name : names) instance_lock_remove_free(dirfd, name.c_str());
}

// The text of the name file `name` of the folder: a regular file of this
// user (never a link); empty when there is none or it cannot be read.
std::string read_name_file(int dirfd, const std::string& name) {
  const int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
      st.st_size <= kNameLimit) {
    text.resize(static_cast<std::size_t>(st.st_size));
    if (!read_full_at(fd, text.data(), text.size(), 0)) text.clear();
  }
  ::close(fd);
  return text;
}

// Writes the whole text to a new file (O_CREAT|O_EXCL, mode 0600) and puts
// it on the disk; false (nothing left) when any step fails.
bool write_new_file(const fs::path& file, const std::string& text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = write_full(fd, text.data(), text.size()) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !ok) {
    ::unlink(file.c_str());
    return false;
  }
  return true;
}

// Puts a written file or a folder's entries on the disk: a logout may be
// followed by a power-off.
void sync_path(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | flags);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The name file beside the logout snapshot.
fs::path logout_name_file() {
  return g_logout_snapshot.parent_path() / name_file_of(g_logout_snapshot.filename().string());
}

}  // namespace

int logout_snapshot_write(const std::string& name) {
  logout_snapshot_discard();
  UndoSlot slot;
  if (!undo_snapshot_take(slot) || !slot) return 0;
  // No undo step holds it: the file stays when the document closes.
  g_logout_snapshot = slot->file_name;
  slot.reset();
  sync_path(g_logout_snapshot, 0);
  // Without its name file the snapshot is still offered, untitled.
  const fs::path name_file = logout_name_file();
  ::unlink(name_file.c_str());  // a gone program's, of the same process id
  write_new_file(name_file, name);
  sync_path(g_logout_snapshot.parent_path(), O_DIRECTORY);
  return 1;
}

void logout_snapshot_discard() {
  if (g_logout_snapshot.empty()) return;
  ::unlink(logout_name_file().c_str());
  ::unlink(g_logout_snapshot.c_str());
  g_logout_snapshot.clear();
}

void running_mutex_create() {
  running_mutex_release();
  const auto& folder = get_temp_dir();
  const int fd = folder.empty() ? -2 : instance_lock_take(folder / kLockName);
  g_lock_fd = fd >= 0 ? fd : -1;
  g_another_instance = fd >= 0 ? 0 : 1;
}

void running_mutex_release() {
  instance_lock_release(g_lock_fd);
  g_lock_fd = -1;
}

int another_instance_running() { return g_another_instance; }

void set_another_instance_running(int flag) { g_another_instance = flag; }

void set_recovery_document_opener(int (*open)(const fs::path& path, const std::string& name)) {
  g_open_document = open;
}

int recover_undo_files() {
  const fs::path& folder = get_temp_dir();
  if (folder.empty()) return 0;
  const DirFd dir(folder);
  if (dir.get() < 0) return 1;

  // Only what programs that are gone left behind: a running one uses its own.
  std::vector<UndoFile> files = list_own_files(dir.get(), kUndoFilePrefix);
  std::erase_if(files, [&](const UndoFile& f) { return !undo_owner_gone(dir.get(), f.name); });
  remove_free_owner_locks(dir.get());
  const UndoFile* newest = files.empty() ? nullptr : &files.front();
  for (const UndoFile& f : files)
    if (newer(f, *newest)) newest = &f;
  const std::string name = newest ? read_name_file(dir.get(), name_file_of(newest->name)) : "";
  for (const UndoFile& f : list_own_files(dir.get(), kNamePrefix))
    if (undo_owner_gone(dir.get(), snapshot_of(f.name))) ::unlinkat(dir.get(), f.name.c_str(), 0);
  if (!newest) return 1;
  for (const UndoFile& f : files)
    if (&f != newest) ::unlinkat(dir.get(), f.name.c_str(), 0);

  if (MsgBoxYesNo(interface_text(IDS_RECOVERY, "Recovery information found. Try to recover from last "
                                          "aborted session?")
                      .c_str()) != 1) {
    ::unlinkat(dir.get(), newest->name.c_str(), 0);
    return 1;
  }
  // The document opens it as a native model file.
  const std::string moved = newest->name + ".rv";
  if (::renameat2(dir.get(), newest->name.c_str(), dir.get(), moved.c_str(), RENAME_NOREPLACE) !=
      0) {
    ::unlinkat(dir.get(), newest->name.c_str(), 0);
    MsgBoxOk(interface_text(IDS_RECOVERY_FAILED, "Sorry, could not recover.").c_str());
    return 1;
  }
  const int opened = g_open_document ? g_open_document(folder / moved, name) : 0;
  if (!opened) MsgBoxOk(interface_text(IDS_RECOVERY_FAILED, "Sorry, could not recover.").c_str());
  ::unlinkat(dir.get(), moved.c_str(), 0);
  return 1;
}
