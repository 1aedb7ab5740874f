// The expansion budget of the VRML import. A scene graph shares what USE,
// PROTO instances and Inline files repeat, but its traversal walks a shared
// node again at every place it stands, so a few kilobytes can stand for
// billions of shapes. Before the traversal starts, the import counts what it
// would make (every node visit and every triangle of the face sets, a shared
// node once per place) and refuses a file whose repeats add more than the
// budget to one copy of each node, before anything was converted. What the
// files hold once is bounded by their size, as in any other format. Counting
// goes once over each node.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

class QvNode;
struct VrmlScene;

// The triangles the repeats of one import may add (the setting
// STG_VRML_TRIANGLE_BUDGET; a value below 1 stands for the default), and the
// node visits.
inline constexpr int32_t kVrmlTriangleBudget = 50'000'000;
inline constexpr int64_t kVrmlNodeBudget = 10'000'000;
extern int32_t vrml_triangle_budget;
extern int64_t vrml_node_budget;

// A primitive shape reads a primitive file and copies its surfaces: it counts
// as this many node visits.
inline constexpr uint64_t kVrmlPrimitiveNodes = 100;

// How deep the traversal may go: a USE inside a deep body of a node that is
// itself used deep down nests the graph deeper than any one reading, and the
// traversal walks it recursively.
inline constexpr uint64_t kVrmlExpandedDepth = 1000;

// What a traversal makes; the sums saturate.
struct VrmlExpansion {
  uint64_t nodes = 0;  // node visits (a primitive shape's conversion as kVrmlPrimitiveNodes)
  uint64_t triangles = 0;  // triangles of the face sets converted (an upper bound)
  uint64_t depth = 0;  // the deepest nesting walked (counted up to just past kVrmlExpandedDepth)
  // Of those, what the repeats add to one visit of each node and one
  // conversion of each face set and primitive.
  uint64_t added_nodes = 0;
  uint64_t added_triangles = 0;
  // Adds the visits and triangles, keeps the deeper nesting.
  VrmlExpansion& operator+=(const VrmlExpansion& o);
};

// What traversing the scene's top-level nodes in turn makes, in a file of
// VRML 2.0 (v2) or of another version.
VrmlExpansion count_vrml_expansion(const VrmlScene& scene, bool v2);

// The text of the refusal, naming the budget.
struct VrmlBudgetExceeded : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws VrmlBudgetExceeded when what the repeats add is past either budget
// or the traversal nests deeper than kVrmlExpandedDepth.
void vrml_check_expansion(const VrmlExpansion& e);
