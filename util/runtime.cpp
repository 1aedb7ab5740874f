// Run timers and the run-time report.
#include "util/runtime.h"

#include <climits>
#include <ctime>

namespace {

// Last processor clock reading in milliseconds.
std::int64_t last_clock_ms = 0;

std::int64_t processor_clock_ms() {
  timespec ts{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return last_clock_ms;
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Truncation of a non-negative float to int, bounded to the int range.
int trunc_int(float v) {
  if (!(v >= 0.0f)) return 0;
  if (v >= static_cast<float>(INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}

}  // namespace

void run_timer_start(RunTimer* timer) {
  if (timer == nullptr) return;
  last_clock_ms = processor_clock_ms();
  timer->started = 1;
  // The clock in seconds through the single-precision factor 0.001f.
  timer->start_user = static_cast<float>(static_cast<double>(last_clock_ms) * static_cast<double>(0.001f));
  timer->start_system = 0.0f;
}

void run_timer_start_pair(RunTimer* a, RunTimer* b) {
  run_timer_start(a);
  run_timer_start(b);
}

void run_timer_add(RunTimer* timer, const RunTimer* now) {
  if (timer == nullptr || now == nullptr) return;
  timer->elapsed_user += now->start_user - timer->start_user;
  timer->elapsed_system += now->start_system - timer->start_system;
}

void run_timer_stop_pair(RunTimer* a, RunTimer* b) {
  RunTimer now;
  run_timer_start(&now);
  run_timer_add(a, &now);
  run_timer_add(b, &now);
}

void print_run_time(const RunTimer* timer, std::FILE* stream, const char* program, const char* what) {
  if (timer == nullptr || stream == nullptr) return;
  const char* prog = program ? program : "";
  float total = timer->elapsed_system + timer->elapsed_user;
  std::fprintf(stream, "%s(info): %s time was ", prog, what ? what : "");
  if (total < 0.1f) {
    std::fprintf(stream, "insignificant\n");
  } else if (total > 3600.0f) {
    int h = trunc_int(total / 3600.0f);
    float rest = total - 3600.0f * static_cast<float>(h);
    if (rest < 60.0f) {
      std::fprintf(stream, "%d hour(s) and %.1f second(s)\n", h, rest + 0.05);
    } else {
      int m = trunc_int(rest / 60.0f);
      float s = rest - 60.0f * static_cast<float>(m);
      std::fprintf(stream, "%d hour(s), %d minute(s) and %.1f second(s)\n", h, m, s + 0.05);
    }
  } else {
    std::fprintf(stream, "%.1f seconds\n", total + 0.05);
    if (total > 120.0f) std::fprintf(stream, "%s(info): (more than %d minutes)\n", prog, trunc_int(total / 60.0f));
  }
  std::fflush(stream);
}
