// The frame of the kernel's operation drivers: a fresh memory chain, marker 1
// and kernel_memory_error as the fatal handler while one core runs; on a
// kernel error the driver's error line, march_abandon and an empty result.
// march_max_step is saved and put back on every way out. One driver runs at
// a time: a driver entered while another runs is refused with code 1.
#pragma once

#include <functional>

struct KernelDriverSetup {
  // printf format of the error line, one %d for the code.
  const char* error_line = "";
  // Above 0: march_max_step for the run.
  double max_step = 0.0;
  // Run on the error path after march_abandon: releases the driver's
  // outputs (and any other state of its own).
  std::function<void()> on_error;
};

// Runs core inside the frame: 0 when it ran to its end, else the kernel
// error code (out of process memory is code 2).
int run_kernel_driver(const KernelDriverSetup& setup, const std::function<void()>& core);
