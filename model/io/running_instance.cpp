#include "model/io/running_instance.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/shell.h"
#include "model/front_utils.h"
#include "model/temp_files.h"
#include "model/io/undo_snapshots.h"
#include "platform/instance_lock.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockName = "RVrunning";
constexpr int IDS_RECOVERY = 40374;
constexpr int IDS_RECOVERY_FAILED = 40376;

int g_lock_fd = -1;
int g_another_instance = 0;
int (*g_open_document)(const fs::path&) = nullptr;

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

std::vector<UndoFile> list_undo_files(int dirfd) {
  std::vector<UndoFile> out;
  const int fd = ::dup(dirfd);
  if (fd < 0) return out;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return out;
  }
  const std::string prefix = kUndoFilePrefix;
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

}  // namespace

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

void set_recovery_document_opener(int (*open)(const fs::path& path)) { g_open_document = open; }

int recover_undo_files() {
  const fs::path& folder = get_temp_dir();
  if (folder.empty()) return 0;
  const DirFd dir(folder);
  if (dir.get() < 0) return 1;

  // Only what programs that are gone left behind: a running one uses its own.
  std::vector<UndoFile> files = list_undo_files(dir.get());
  std::erase_if(files, [&](const UndoFile& f) { return !undo_owner_gone(dir.get(), f.name); });
  remove_free_owner_locks(dir.get());
  if (files.empty()) return 1;
  const UndoFile* newest = &files.front();
  for (const UndoFile& f : files)
    if (newer(f, *newest)) newest = &f;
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
  const int opened = g_open_document ? g_open_document(folder / moved) : 0;
  if (!opened) MsgBoxOk(interface_text(IDS_RECOVERY_FAILED, "Sorry, could not recover.").c_str());
  ::unlinkat(dir.get(), moved.c_str(), 0);
  return 1;
}
