// Linked into the sanitized programs: at exit the leak check stops every
// thread to scan it, and a pool worker still ending then can crash the
// check's tracer ("LeakSanitizer has encountered a fatal error"). The pool's
// workers are joined first; this object's destructor runs before the check,
// which was registered when the sanitizer started.
#include <oneapi/tbb/global_control.h>

#include <new>

namespace {

struct WorkersJoinedAtExit {
  tbb::task_scheduler_handle handle{tbb::attach{}};
  ~WorkersJoinedAtExit() { (void)tbb::finalize(handle, std::nothrow); }
};

WorkersJoinedAtExit g_workers_joined;

}  // namespace
