// The guard around every tool program's main: what escapes the tool's own
// body (memory running out, a library's exception, a numeric library raise)
// ends the run with one line "<tool>: <reason>" on the error stream and exit
// status 1, never with an abort.
#pragma once

#include <cstdio>
#include <exception>
#include <new>

#include "util/errtrap.h"

// Runs body(argc, argv) and answers its status; 1 after a report when an
// exception escaped it.
template <class Body>
int tool_main(const char* tool, int argc, char** argv, Body&& body) noexcept {
  try {
    return body(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", tool);
  } catch (const UtilError& e) {
    std::fprintf(stderr, "%s: numeric library error 0x%X\n", tool, static_cast<unsigned>(e.code()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", tool, e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: unexpected failure\n", tool);
  }
  return 1;
}
