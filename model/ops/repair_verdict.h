// What Verify finds in triangle models, counted by error kind, and Verify's
// checks run on groups in place, so that a repair is judged by the same
// checks the user's next Verify runs.
//
// The counts are those of the groups' error counters as the last run left
// them (the kinds Verify's report names, the between-shell kinds added to
// their own kind) and the closed gap outlines (holes). A group verified by
// Verify itself (its error filter and repair type words say so) has counts
// that Verify's report shows; verify_in_place makes such groups.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

enum VerifyKind {
  VERIFY_GAPS = 0,
  VERIFY_HOLES,
  VERIFY_INVERTED,
  VERIFY_INTERSECTING,
  VERIFY_OVERLAPPING,
  VERIFY_DUPLICATE,
  VERIFY_MULTI_EDGE,
  VERIFY_FLOATING,
  kVerifyKinds
};

struct VerifyCounts {
  std::array<int64_t, kVerifyKinds> n{};
  // The kinds counted more here than in `before`.
  std::vector<int> worse_than(const VerifyCounts& before) const;
};

// "gaps", "holes", "inverted", "intersecting", "overlapping", "duplicate",
// "multi_edge", "floating".
const char* verify_kind_key(int kind);
// The kind as a report names it ("inverted normals").
const char* verify_kind_name(int kind);

// The counts over the groups (null entries and records that are no group
// count nothing).
VerifyCounts verify_counts(const std::vector<const int32_t*>& groups);
VerifyCounts verify_counts(const std::vector<int32_t*>& groups);
// The counts over the model's groups.
VerifyCounts model_verify_counts();

// Whether the group's counts are Verify's own: verified with every error
// counted and not changed since.
bool verified_by_verify(const int32_t* group);

// Runs Verify's checks with the user's Verify settings (the triangle-error
// check on, as Verify Shells runs) on the groups in place of them: one run
// over them all, or one per group when Verify separates parts. The groups
// the run made, by offset in the model; empty when it made none, failed or
// was stopped (progress_stop_flag set).
std::vector<std::ptrdiff_t> verify_in_place(const std::vector<int32_t*>& groups,
                                            const char* name_suffix);

// The triangle-model groups among the ROOT's children at child indexes
// first <= i < end (0-based): a run that takes models out and puts its
// results in finds them by where it put them.
std::vector<int32_t*> model_mesh_groups(int first = 0, int end = INT32_MAX);
// The position of a ROOT's child among the children (0-based), or -1.
int model_child_index(const int32_t* child);
