// Section sets: SECTIONSET (305) lists of 2D section curves for the sweeps.
// Each section carries its number (the path position it belongs to) in
// header word 7 and its scale in the float at header word 6; the set's own
// header words 6 to 12 hold its sweep settings.
//
// Checks and sorts a set, expands it into one slot per path position, merges
// sections of a new set into an old one as the user picks them, and moves
// sections to the origin around a sweep and back (the centres go to the
// sweep context's centre tables).
#pragma once

#include <cstdint>
#include <vector>

// Every record of the tree scaled by (sx, sy) and turned by angle (radians)
// in its plane: scaled first, or turned first.
void turn_record_2d(int32_t* rec, float sx, float sy, float angle, bool scale_first);

// A section's scale (float word 6); a scale below 1e-6 (or not a number)
// counts as 1, so that dividing by it is safe.
float section_scale(const int32_t* section);

// 1 when every section has the curve form of the first, that form is a
// B-spline or Bezier one, and all sections have the same datalen. Otherwise
// 0 after catalogue message 83 (no SECTIONSET), 103 (an empty set, mixed or
// linear forms) or 104 (sizes differ).
int check_section_set(const int32_t* set);

// Sorts the sections by number in place (the set lies in the tree `root`,
// or is the root). A set of one section is left alone; when `expected`
// equals the section count and all numbers are equal, the sections are
// numbered 1..n in their order. 1; 0 after message 107 (a number of 0 or
// below), 105 (a number above expected) or 108 (a number twice), the set
// then unchanged.
int order_sections_by_number(int32_t* set, int32_t* root, int expected);

// Writes into `out` the set's header and `count` section slots. One section:
// count copies of it. Otherwise the first section (number c) goes to slot c,
// and the slots before it hold copies of it; each further section goes to
// the slot of its number, empty sections (no points) filling the gaps; the
// slots after the last section hold copies of it. With mode 2 the slots
// before the first and after the last section are empty too. The slots are
// numbered 1..their count. 1; 0 after message 101 (no SECTIONSET) or 102 (no
// section, or more sections than slots), `out` then unchanged.
int expand_section_set(const int32_t* set, int count, int mode, std::vector<int32_t>* out);

// Merges sections of `new_set` into `set` (in the tree `root`, the model
// buffer or a tree with room for the result) as the user picks them through
// the query window: the whole new set (message 1314), or its sections one by
// one by number (1315, with "last" 651, preset once the suggested number is
// beyond the new set; status 842) while refusing numbers beyond it (105) and
// numbers the set holds (106); the set is then sorted
// (order_sections_by_number, expected 10000). new_set's sections are
// numbered 1..n first. Cancel changes nothing else. Answers where the set
// lies afterwards (the model buffer may move), or null when the tree had no
// room (the set unchanged).
int32_t* pick_sections_interactive(int32_t* set, int32_t* root, int32_t* new_set);

// Before a sweep: a Y- or Z-projection set becomes an X-projection set (its
// partner, another record, a Y-projection set, mirrored or turned to match)
// and *code (may be null) is mapped to the X view's codes. With a section
// list, each section is moved so that its centre (its box's middle when the
// list's word 10 is set, else its stored reference point) lies at the
// origin, the centre kept in the sweep context under the section's number;
// a list of one section numbered 0 gets number 1. A number outside 0..999
// shows message 2367, clears the set's word 10 and moves nothing.
void centre_sections_for_sweep(int32_t* set, int32_t* partner, int32_t* sections, int* code);

// After a sweep: undoes centre_sections_for_sweep for a set of the original
// kind `kind` and a partner of the original kind `partner_kind`, turns the
// 3D result (may be null) back to the set's view, and moves each section
// numbered 0..999 back by its kept centre.
void restore_sections_after_sweep(int32_t* set, int kind, int32_t* partner, int partner_kind,
                                  int32_t* result3d, int32_t* sections);
