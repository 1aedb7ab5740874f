#include "surfaces/kernel/driver_frame.h"

#include <cstdio>
#include <new>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/march_problem.h"

namespace {

// Puts the hooks and the step limit back on every way out.
class FrameState {
 public:
  FrameState() : saved_step_(march_engine().march_max_step) {
    KernelContext& k = kernel_context();
    k.driver_running = true;
    k.kernel_fatal_handler = kernel_memory_error;
  }
  FrameState(const FrameState&) = delete;
  FrameState& operator=(const FrameState&) = delete;
  ~FrameState() {
    KernelContext& k = kernel_context();
    k.kernel_fatal_handler = nullptr;
    k.driver_running = false;
    march_engine().march_max_step = saved_step_;
  }

 private:
  double saved_step_;
};

void print_error_line(const char* format, int code) {
  std::printf(format, code);
  std::fflush(stdout);
}

}  // namespace

int run_kernel_driver(const KernelDriverSetup& setup, const std::function<void()>& core) {
  if (kernel_context().driver_running) {
    print_error_line(setup.error_line, 1);
    return 1;
  }
  FrameState state;
  int code = 0;
  {
    // A fresh chain and marker 1 (init_chain, define_marker); both go with
    // the scope (undefine_marker, the chain freed).
    KernelOperation op;
    if (setup.max_step > 0.0) march_engine().march_max_step = setup.max_step;
    try {
      core();
    } catch (const KernelError& e) {
      code = e.code;
    } catch (const std::bad_alloc&) {
      free_chain(op.chain());
      code = 2;
    }
    if (code != 0) {
      print_error_line(setup.error_line, code);
      march_abandon();
      if (setup.on_error) setup.on_error();
      free_chain(op.chain());
    }
  }
  return code;
}
