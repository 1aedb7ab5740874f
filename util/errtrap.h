// Error traps of the numeric library.
//
// An operation that can fail takes a UtilTrap* as its last argument and
// reports a failure by raising a 32-bit code: a UtilError exception. The
// caller arms the trap by running the call under util_trap_run (or its own
// try/catch). Temporaries are owned by RAII, so a raise frees them on the way
// out; an operation that holds temporaries is a cleanup frame
// (util_cleanup_frame) and ORs 4 into every code that passes through it.
//
// Code layout: bits 16-27 the raising module, bits 0-7 the error number
// (below 0x80 common conditions, from 0x80 the module's own), bit 28 a stop
// asked for by a callback (not an error). 1 is the normal exit of a frame and
// never escapes one; 0 is never raised.
#pragma once

#include <cstdint>
#include <exception>
#include <utility>

// Raising modules (bits 16-27).
constexpr uint32_t UTIL_MODULE_REAL_ARRAY = 2;
constexpr uint32_t UTIL_MODULE_POLY = 3;
constexpr uint32_t UTIL_MODULE_ROOTS = 4;
constexpr uint32_t UTIL_MODULE_FLATTEN = 8;

// Common error numbers (bits 0-7).
constexpr uint32_t UTIL_CODE_NO_MEMORY = 2;
constexpr uint32_t UTIL_CODE_TOO_SMALL = 7;
constexpr uint32_t UTIL_CODE_ALIASED = 8;
constexpr uint32_t UTIL_CODE_ZERO_VECTOR = 12;
constexpr uint32_t UTIL_CODE_BUILD_OPTIONS = 16;

constexpr uint32_t UTIL_CODE_STOP = 0x10000000;   // stopped at a callback's request
constexpr uint32_t UTIL_CODE_FRAME_EXIT = 1;      // normal exit of a cleanup frame
constexpr uint32_t UTIL_CODE_FRAME_PASSED = 4;    // ORed in by every frame passed

constexpr uint32_t util_code(uint32_t module, uint32_t number) { return (module << 16) | number; }
constexpr uint32_t util_code_module(uint32_t code) { return (code >> 16) & 0xfff; }
constexpr uint32_t util_code_number(uint32_t code) { return code & 0xff; }

// Codes raised by the real arrays and the polynomials.
constexpr uint32_t REAL_ARRAY_NO_MEMORY = 0x20002;
constexpr uint32_t REAL_ARRAY_ZERO_VECTOR = 0x2000C;
constexpr uint32_t POLY_TOO_SMALL = 0x30007;
constexpr uint32_t POLY_ALIASED = 0x30008;
constexpr uint32_t POLY_BAD_SCALE = 0x30080;
constexpr uint32_t POLY_BAD_DEGREE = 0x30081;

// The exception that carries a raised code.
class UtilError : public std::exception {
 public:
  explicit UtilError(uint32_t code) noexcept : code_(code) {}
  uint32_t code() const noexcept { return code_; }
  const char* what() const noexcept override { return "numeric library error"; }

 private:
  uint32_t code_;
};

// The caller's marker. Passing a trap says the caller handles raises;
// operations that accept an absent trap answer a failure value instead.
// util_trap_run stores the code that reached it here.
struct UtilTrap {
  uint32_t code = 0;
};

// Raises code to the trap (throws UtilError). Operations that require a trap
// raise even when none is given, so an unhandled raise ends the process.
[[noreturn]] void util_raise(UtilTrap* trap, uint32_t code);

// Arms trap around body: answers 0 when body returns, else the code raised
// (also stored in trap.code).
template <class F>
uint32_t util_trap_run(UtilTrap& trap, F&& body) {
  trap.code = 0;
  try {
    std::forward<F>(body)();
  } catch (const UtilError& e) {
    trap.code = e.code();
  }
  return trap.code;
}

// A cleanup frame: runs body and returns its result; a code raised inside
// leaves the frame ORed with 4. The frame's temporaries must be RAII-owned
// (declared before the call or inside body).
template <class F>
decltype(auto) util_cleanup_frame(F&& body) {
  try {
    return std::forward<F>(body)();
  } catch (const UtilError& e) {
    throw UtilError(e.code() | UTIL_CODE_FRAME_PASSED);
  }
}

// Texts of the modules' own error numbers (0x80 and up); "<unknown code>"
// for every other number.
const char* real_array_error_text(uint32_t number);
const char* poly_error_text(uint32_t number);
const char* roots_error_text(uint32_t number);
const char* flatten_error_text(uint32_t number);

// Names of the kinds of flattened segment; "<unknown>" for other values.
const char* flatten_segment_kind_text(int kind);
