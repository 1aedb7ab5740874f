// Build: the 2D sections of a section set swept along one profile curve, or
// between two, into a surface after the curve sets; without a section set a
// pipe (a circle swept along the profile). After each build the sections may
// be mirrored or turned and the surface built again, until "Done" or "Apply
// Silhouette".
#pragma once

#include <cstdint>
#include <vector>

// The command core on a record of the main model's part (any record of its
// GROUP). With support_flag no dialog is shown (the freeform support's
// surface). Every build carries the Build tag of its profile set (a part
// holds one section set), so a rebuild replaces only the earlier Build
// result of the same sets; its material and colour pass on. A B-spline
// profile with B-spline sections gives the B-spline surface through the swept
// patches' corners (reinterpolate_bezier_corners), flagged as refined; when
// that is refused nothing is built. Answers the new
// surface; null after message 186 (the model root), 263 (an empty part),
// 2703 (no profile set), 262 (an empty profile set), 93 (more than two
// profile curves), 3657 (two section sets), a refused section set, a
// Cancel, or a sweep that failed again with the same settings (with
// support_flag: after one failure).
int32_t* build_surface(int32_t* record, int support_flag);

// The working section set: a copy of the section set (subtype SECTIONSET)
// with its sections made 2D (a 3D set turned so that its plane becomes the
// XY plane) and in Bezier form; without a set one section, a circle of
// radius 1 about the origin. *sections_form = 2 when every section was in
// B-spline form, else 3. The sections must have equal point counts (else a
// warning) and pass check_section_set and order_sections_by_number for the
// profile's joint count. Empty after a message (419: a section that cannot be
// brought to 2D Bezier form).
std::vector<int32_t> prepare_build_sections(bool has_section_set, const int32_t* section_set,
                                            int* sections_form, const int32_t* profile_copy);

// After a section was inserted at position index: the section numbers
// (header word 7) outside {0, 1, 2} with index != n and index != n + 1
// become 2n - 2; n with index == n + 1 becomes new_number - 1; n with
// index == n becomes new_number.
void renumber_sections_after_insert(int32_t* section_set, int index, int new_number);
