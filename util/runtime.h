// Processor-time stopwatch of the linked-in mesh tools and their one-line
// run-time report.
#pragma once

#include <cstdint>
#include <cstdio>

// One measured span; owned by the caller. Seconds of process processor time
// (the system part is not measured and stays 0).
struct RunTimer {
  std::uint8_t started = 0;
  float elapsed_user = 0.0f;
  float elapsed_system = 0.0f;
  float start_user = 0.0f;
  float start_system = 0.0f;
};

// Reads the processor clock into start_user and sets started; the elapsed
// fields are kept. Null is ignored.
void run_timer_start(RunTimer* timer);

// Starts both timers (a total and a phase timer).
void run_timer_start_pair(RunTimer* a, RunTimer* b);

// Adds the span from timer's start to now's start to timer's elapsed fields.
// Null timers are ignored.
void run_timer_add(RunTimer* timer, const RunTimer* now);

// Takes a reading now and adds the span since each timer's start to a, then b.
void run_timer_stop_pair(RunTimer* a, RunTimer* b);

// Writes "<program>(info): <what> time was ..." to stream and flushes it.
void print_run_time(const RunTimer* timer, std::FILE* stream, const char* program, const char* what);
