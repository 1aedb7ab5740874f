// Options of the patch economization (tags 0 to 15 with presets and the
// working values of the running call) and the keyed polynomial cache that
// keeps the constrained Chebyshev polynomials Q(s, m). Both are program-wide
// and not reentrant.
#pragma once

#include <cstdint>
#include <cstdio>
#include <variant>

#include "util/realarray.h"

struct PatchComponents;

// Output callback of the economization: one finished piece (x, y, z power
// matrices), its global u and v intervals and its error; nonzero accepts.
using EconOutputCallback = int (*)(void* user, PatchComponents* patch, const double u[2], const double v[2],
                                   double error);

// One option value. The kind of each tag is fixed:
//  0 const PatchComponents* (input patch)  1 float (tolerance)
//  2-5 int32_t                             6 EconOutputCallback
//  7 void* (user data)                     8, 13 void*
//  9 const char* (Q(s, m) table file)      10, 12 int32_t
//  11 FILE* (message stream)               14, 15 const double* (global u, v interval)
using EconValue = std::variant<std::monostate, int32_t, float, void*, const char*, FILE*, const double*,
                               const PatchComponents*, EconOutputCallback>;

struct EconOption {
  int tag;
  EconValue value;
};

constexpr int kEconTags = 16;
constexpr uint32_t kEconPresetMask = 0x1C30;  // tags 4, 5, 10, 11, 12 after a reset

// The value kind tag t takes (an index into EconValue); 0 for tags outside 0-15.
std::size_t econ_tag_kind(int tag);

// Resets the options, sets the two intervals, empties the cache (freeing its
// entries) and sets up the Bezier basis module.
void econ_options_init();
// Presets of tags 0-7, 10-12 and the continuity orders to their start
// values; the preset mask becomes 0x1C30. Tags 8, 9, 13-15 keep theirs.
void econ_options_reset();
// Presets tag (0-15) when the value has the tag's kind; answers the tag's
// bit, or 0 (nothing changed) for another tag or kind.
uint32_t econ_option_set(int tag, const EconValue& value);
// The stored preset, or null when the tag has none (always for 14 and 15).
const EconValue* econ_option_get(int tag);
// Working values of tags not in given take their presets; answers given |
// the preset mask.
uint32_t econ_options_apply(uint32_t given);
// The working value of a tag of the running call.
const EconValue& econ_working_value(int tag);
// Writes a working value (the call's own options); false for a bad tag or kind.
bool econ_set_working_value(int tag, const EconValue& value);
uint32_t econ_preset_mask();
int econ_continuity_order(int direction);
// [-1, 1] and [0, 1].
const double* econ_natural_interval();
const double* econ_unit_interval();
void econ_print_tag(int on, FILE* stream, int tag);

// ---- keyed polynomial cache ------------------------------------------------

constexpr int kQsmSlots = 31;

bool qsm_cache_find(int key, int slot, RealArray* out, double* value);
bool qsm_cache_add(double value, const RealArray* polynomial, int slot, int key);
// Frees every entry.
void qsm_cache_clear();
