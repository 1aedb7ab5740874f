#include "app/start_file.h"

namespace {

std::filesystem::path g_pending;
int g_ticks = 0;
bool g_opening = false;

}  // namespace

void start_file_begin(StartFileHost& host, const std::filesystem::path& file) {
  if (file.empty()) return;
  if (host.StartViewVisible() || !host.SetStartFileTimer()) {
    host.OpenStartFileNow(file);
    return;
  }
  g_pending = file;
}

void start_file_tick(StartFileHost& host) {
  if (g_pending.empty()) return;
  ++g_ticks;
  if (g_ticks < 10 && !host.StartViewVisible() && host.SetStartFileTimer()) return;
  const std::filesystem::path file = std::move(g_pending);
  g_pending.clear();
  struct Opening {
    Opening() { g_opening = true; }
    ~Opening() { g_opening = false; }
  } opening;
  host.OpenStartFileLater(file);
}

bool start_file_busy() { return !g_pending.empty() || g_opening; }

int start_file_ticks() { return g_ticks; }

void start_file_reset() {
  g_pending.clear();
  g_opening = false;
  g_ticks = 0;
}
