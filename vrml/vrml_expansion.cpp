#include "vrml/vrml_expansion.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "vrml/vrml_nodes.h"
#include "vrml/vrml_parse.h"

int32_t vrml_triangle_budget = kVrmlTriangleBudget;
int64_t vrml_node_budget = kVrmlNodeBudget;

namespace {

uint64_t saturating_add(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

// The triangles a face set gives at most: n - 2 for each face of n >= 3 corners.
uint64_t face_set_triangles(const QvIndexedFaceSet& f) {
  const size_t n = std::min(f.coordIndex.values.size(), f.coordIndex.count());
  uint64_t triangles = 0;
  size_t corners = 0;
  for (size_t i = 0; i <= n; ++i) {
    if (i == n || f.coordIndex.values[i] == -1) {
      if (corners >= 3) triangles += corners - 2;
      corners = 0;
    } else {
      ++corners;
    }
  }
  return triangles;
}

bool is_primitive(const QvNode* n) {
  return dynamic_cast<const QvBox*>(n) != nullptr || dynamic_cast<const QvCone*>(n) != nullptr ||
         dynamic_cast<const QvCylinder*>(n) != nullptr || dynamic_cast<const QvSphere*>(n) != nullptr;
}

// The traversal's walk (vrml_traverse.cpp) without its work: which children
// each class traverses and what converts. Each node is counted once and its
// count reused wherever it stands again.
class ExpansionCounter {
 public:
  explicit ExpansionCounter(bool v2) : v2_(v2) {}

  // The count of node at the given nesting level; below the deepest level
  // allowed nothing more is walked (the whole count is then refused).
  VrmlExpansion of(QvNode* node, uint64_t level = 1) {
    if (node == nullptr) return {};
    if (level > kVrmlExpandedDepth) return {1, 0, 1};
    // A node met again on its own way down (a cycle, which the parse refuses)
    // counts nothing more.
    const auto [at, fresh] = memo_.try_emplace(node);
    if (!fresh) return at->second;
    VrmlExpansion e;
    if (auto* sw = dynamic_cast<QvSwitch*>(node)) {
      const int64_t i = sw->traversedIndex();
      if (i >= 0) e += of(node->child(static_cast<size_t>(i)), level + 1);
    } else if (dynamic_cast<QvLOD*>(node) != nullptr) {
      if (node->childCount() > 0) e += of(node->child(0), level + 1);
    } else if (dynamic_cast<QvTransform*>(node) != nullptr || dynamic_cast<QvIndexedLineSet*>(node) != nullptr) {
      if (v2_) children(*node, e, level);
    } else if (auto* f = dynamic_cast<QvIndexedFaceSet*>(node)) {
      if (v2_)
        children(*node, e, level);
      else
        e.triangles = saturating_add(e.triangles, converted(f, face_set_triangles(*f), once_triangles_));
    } else if (dynamic_cast<QvShape*>(node) != nullptr) {
      // Each child traversed, then each converted.
      children(*node, e, level);
      for (size_t i = 0; i < node->childCount(); ++i) {
        const QvNode* c = node->child(i);
        if (auto* cf = dynamic_cast<const QvIndexedFaceSet*>(c))
          e.triangles = saturating_add(e.triangles, converted(cf, face_set_triangles(*cf), once_triangles_));
        else if (is_primitive(c))
          e.nodes = saturating_add(e.nodes, converted(c, kVrmlPrimitiveNodes, once_nodes_));
      }
    } else if (dynamic_cast<QvAsciiText*>(node) == nullptr && dynamic_cast<QvPointSet*>(node) == nullptr) {
      children(*node, e, level);
    }
    e.nodes = saturating_add(e.nodes, 1);
    ++e.depth;
    memo_[node] = e;
    once_nodes_ = saturating_add(once_nodes_, 1);
    return e;
  }

  // What the nodes counted make once each.
  uint64_t once_nodes() const { return once_nodes_; }
  uint64_t once_triangles() const { return once_triangles_; }

 private:
  // The amount a conversion of node makes, added to once on its first one.
  uint64_t converted(const QvNode* node, uint64_t amount, uint64_t& once) {
    if (converted_.insert(node).second) once = saturating_add(once, amount);
    return amount;
  }

  void children(QvNode& node, VrmlExpansion& e, uint64_t level) {
    for (size_t i = 0; i < node.childCount(); ++i) e += of(node.child(i), level + 1);
  }

  bool v2_;
  std::unordered_map<const QvNode*, VrmlExpansion> memo_;
  std::unordered_set<const QvNode*> converted_;  // face sets and primitives
  uint64_t once_nodes_ = 0;
  uint64_t once_triangles_ = 0;
};

}  // namespace

VrmlExpansion& VrmlExpansion::operator+=(const VrmlExpansion& o) {
  nodes = saturating_add(nodes, o.nodes);
  triangles = saturating_add(triangles, o.triangles);
  depth = std::max(depth, o.depth);
  return *this;
}

VrmlExpansion count_vrml_expansion(const VrmlScene& scene, bool v2) {
  ExpansionCounter counter(v2);
  VrmlExpansion total;
  for (size_t i = 0; i < scene.nodes.count(); ++i) total += counter.of(scene.nodes[i]);
  // Saturated totals stay saturated.
  total.added_nodes = total.nodes - std::min(total.nodes, counter.once_nodes());
  total.added_triangles = total.triangles - std::min(total.triangles, counter.once_triangles());
  if (total.nodes == std::numeric_limits<uint64_t>::max()) total.added_nodes = total.nodes;
  if (total.triangles == std::numeric_limits<uint64_t>::max()) total.added_triangles = total.triangles;
  return total;
}

void vrml_check_expansion(const VrmlExpansion& e) {
  const auto triangle_budget =
      static_cast<uint64_t>(vrml_triangle_budget > 0 ? vrml_triangle_budget : kVrmlTriangleBudget);
  const auto node_budget = static_cast<uint64_t>(vrml_node_budget > 0 ? vrml_node_budget : kVrmlNodeBudget);
  const auto told = [](uint64_t n) {
    return n == std::numeric_limits<uint64_t>::max() ? std::string("more than 10^19") : std::to_string(n);
  };
  const std::string refused = "The VRML file was not imported: ";
  if (e.depth > kVrmlExpandedDepth)
    throw VrmlBudgetExceeded(refused + "with its USE, PROTO and Inline repeats its nodes nest more than " +
                             std::to_string(kVrmlExpandedDepth) + " levels deep, past what the import follows.");
  if (e.added_triangles > triangle_budget)
    throw VrmlBudgetExceeded(refused + "its USE, PROTO and Inline repeats add " + told(e.added_triangles) +
                             " triangles, past the VRML triangle budget of " + std::to_string(triangle_budget) +
                             " (setting STG_VRML_TRIANGLE_BUDGET).");
  if (e.added_nodes > node_budget)
    throw VrmlBudgetExceeded(refused + "its USE, PROTO and Inline repeats add " + told(e.added_nodes) +
                             " nodes, past the VRML node budget of " + std::to_string(node_budget) + ".");
}
