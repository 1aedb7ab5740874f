#include "model/running_instance.h"

#include "model/temp_files.h"
#include "platform/instance_lock.h"

namespace {

int g_lock_fd = -1;
int g_another_instance = 0;

}  // namespace

void running_mutex_create() {
  running_mutex_release();
  const auto& folder = get_temp_dir();
  const int fd = folder.empty() ? -2 : instance_lock_take(folder / "RVrunning.lock");
  g_lock_fd = fd >= 0 ? fd : -1;
  g_another_instance = fd >= 0 ? 0 : 1;
}

void running_mutex_release() {
  instance_lock_release(g_lock_fd);
  g_lock_fd = -1;
}

int another_instance_running() { return g_another_instance; }

void set_another_instance_running(int flag) { g_another_instance = flag; }

int recover_undo_files() {
  if (g_another_instance) return 1;
  if (get_temp_dir().empty()) return 0;
  return 1;
}
