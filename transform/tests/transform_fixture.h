// Models made in code for the transform tests: parts holding closed POLYHD
// cubes of 12 faces, with the model list built over them.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "model/model_buffer.h"
#include "model/model_list.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "model/selection.h"
#include "transform/fixpoint.h"

// The model's first triangle model made current and selected, over a fresh
// model list: its offset in the model buffer, or -1 without one.
inline std::ptrdiff_t select_first_mesh_group() {
  model_list_reset();
  std::ptrdiff_t at = -1;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (rec_subtype(g) == ICKTXT && at < 0) at = g - model_buffer;
    return true;
  });
  if (at < 0) return -1;
  ModelNode* root = model_node_for_entity(model_buffer);
  model_node_link(root, nullptr);
  ModelNode* g = model_node_for_entity(model_buffer + at);
  model_node_link(g, root);
  selection_add(g);
  current_node = g;
  return at;
}

class TransformModelTest : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    fixpoint_state_reset();
  }
  void TearDown() override {
    fixpoint_state_reset();
    ModelTreeTest::TearDown();
  }

  // A closed cube [lo, lo + size]^3 with outward faces, as a POLYHD under
  // group.
  static Off add_cube(Off group, float lo, float size = 1, const char* name = nullptr) {
    const Off p = add_child(group, NODE, POLYHD, name);
    const float a = lo, b = lo + size;
    const float c[8][3] = {{a, a, a}, {b, a, a}, {b, b, a}, {a, b, a},
                           {a, a, b}, {b, a, b}, {b, b, b}, {a, b, b}};
    static constexpr int kTri[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7},
                                        {0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5},
                                        {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    for (const auto& t : kTri) {
      std::vector<float> xyz;
      for (int k : t) xyz.insert(xyz.end(), c[k], c[k] + 3);
      std::vector<int32_t> r = header(POLYG3, FACE);
      r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
      for (float v : xyz) r.push_back(float_word(v));
      r[W_DATALEN] = 9;
      lastinsert(at(p), model_buffer, r.data());
    }
    return p;
  }

  // Signed volume of the faces of a record tree (sum of det(v0, v1, v2) / 6).
  static double signed_volume(const int32_t* rec) {
    double v = 0;
    if (rec_listtype(rec) == NODE) {
      rec_for_each_child(rec, [&](const int32_t* c) {
        v += signed_volume(c);
        return true;
      });
      return v;
    }
    if (rec_subtype(rec) != FACE || rec_datalen(rec) != 9) return 0;
    const int32_t* d = rec + rec_headlen(rec);
    double p[9];
    for (int i = 0; i < 9; ++i) p[i] = word_float(d[i]);
    return (p[0] * (p[4] * p[8] - p[5] * p[7]) - p[1] * (p[3] * p[8] - p[5] * p[6]) +
            p[2] * (p[3] * p[7] - p[4] * p[6])) / 6.0;
  }

  // The first point of the first face of a record tree.
  static std::vector<float> first_point(const int32_t* rec) {
    std::vector<float> out;
    if (rec_listtype(rec) == NODE) {
      rec_for_each_child(rec, [&](const int32_t* c) {
        out = first_point(c);
        return out.empty();
      });
      return out;
    }
    const int32_t* d = rec + rec_headlen(rec);
    if (rec_datalen(rec) >= 3) out = {word_float(d[0]), word_float(d[1]), word_float(d[2])};
    return out;
  }

  // A part "g" holding a unit cube at each of lows, the model list built.
  static std::vector<Off> part_of_cubes(std::initializer_list<float> lows) {
    const Off g = add_group("g");
    std::vector<Off> out;
    for (float lo : lows) out.push_back(add_cube(g, lo));
    build_list();
    return out;
  }

  static ModelNode* node_of(Off rec) { return model_node_find(at(rec)); }
  // The node of rec made current and the only one selected.
  static void select_only(Off rec) {
    selection_clear();
    current_node = node_of(rec);
    selection_add(current_node);
  }
  // Several nodes selected, the last current.
  static void select_all(const std::vector<Off>& recs) {
    selection_clear();
    for (Off r : recs) {
      current_node = node_of(r);
      selection_add(current_node);
    }
  }
};
