// Texture lists, areas and surfaces built in code, and a model holding them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tests/record_fixture.h"
#include "core/tree_edit.h"
#include "model/model_list.h"
#include "model/ops/model_init.h"
#include "model/selection.h"
#include "texture/texture_record_ops.h"
#include "texture/texture_space.h"

namespace texture_fixtures {

// A surface of rows x per_row control points (listtype BSP_CTRL3 or BEZ_CTRL3).
inline Words surface(int rows, int per_row, int32_t listtype = BSP_CTRL3, int32_t subtype = SURFACE) {
  std::vector<Words> kids;
  for (int r = 0; r < rows; ++r) {
    std::vector<float> xs;
    for (int c = 0; c < per_row; ++c) xs.insert(xs.end(), {float(c), float(r), 0});
    kids.push_back(point_list(listtype, ROW, 8, xs));
  }
  Words s = node_list(subtype, get_header_length_for_subtype(subtype), kids);
  s[W_SUBTYPE] = subtype;
  return s;
}

// A texture area over x0..x1 by y0..y1 (corners xmin ymin, xmax ymin, xmax
// ymax, xmin ymax), its arrow, code and packed repeats; extra data words
// (a ProjectionBlock) follow the nine points.
inline Words area(float x0, float y0, float x1, float y1, int32_t code = 0, int32_t repeats = 0,
                  const char* name = "wood.png", const std::vector<int32_t>& block = {}) {
  Words a(99 + 18, 0);
  init_record(a.data(), POLYL2, TEXTURE_BOX);
  const float pts[18] = {x0, y0, x1, y0, x1, y1, x0, y1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 18; ++k) a[99 + static_cast<size_t>(k)] = float_word(pts[k]);
  a[W_DATALEN] = 18;
  set_texture_area_arrow(a.data());
  set_record_word14(a.data(), code);
  set_texture_word15(a.data(), repeats);
  if (name) {
    set_record_name(a.data(), name);
    set_texture_long_name(a.data(), name);
  }
  a.insert(a.end(), block.begin(), block.end());
  a[W_DATALEN] += static_cast<int32_t>(block.size());
  return a;
}

inline Words frame() { return point_list(POLYG2, FRAME, 8, {-0.1f, -0.1f, 1.1f, -0.1f, 1.1f, 1.1f, -0.1f, 1.1f}); }

inline Words texture_space(const std::vector<Words>& areas) {
  std::vector<Words> kids{frame()};
  kids.insert(kids.end(), areas.begin(), areas.end());
  return node_list(TEXTURE_SPACE, get_header_length_for_subtype(TEXTURE_SPACE), kids);
}

// A ProjectionBlock of type 1: plane, flags and the frame P0..P3.
struct PlanarBlock {
  int32_t type = 1;
  float plane[4] = {0, 0, 1, 0};
  int32_t restrict_depth = 0;
  float depth[2] = {-1, 1};
  int32_t perpendicular = 0;
  float cutoff = 0;
  int32_t visible_only = 0, invert = 0;
  float frame[4][3] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
  int32_t corner_count = 4;
  std::vector<int32_t> words() const {
    std::vector<int32_t> w(38, 0);
    auto f = [&](int at, float v) { w[static_cast<size_t>(at)] = float_word(v); };
    w[0] = 3456, w[1] = type, w[2] = 3457;
    for (int k = 0; k < 4; ++k) f(3 + k, plane[k]);
    w[7] = 3458, w[8] = restrict_depth, w[9] = 3459;
    f(10, depth[0]), f(11, depth[1]);
    w[12] = 3460, w[16] = 3461, w[17] = corner_count, w[18] = 3462, w[19] = perpendicular;
    w[20] = 3463;
    f(21, cutoff);
    w[22] = 3464, w[23] = visible_only, w[24] = 3465, w[25] = invert;
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 3; ++k) f(26 + 3 * i + k, frame[i][k]);
    return w;
  }
};

// A projection area (code -1, method 7) carrying the block.
inline Words projection_area(const std::vector<int32_t>& block) {
  Words a = area(0, 0, 1, 1, -1, 0, "image.png", block);
  set_texture_word17(a.data(), 7);
  return a;
}

// A fresh model whose one GROUP holds the records; their addresses.
inline std::vector<int32_t*> model_with(const std::vector<Words>& records) {
  model_block_init();
  Words group(99, 0);
  init_record(group.data(), NODE, GROUP);
  set_record_name(group.data(), "G");
  for (const Words& r : records) group.insert(group.end(), r.begin(), r.end());
  group[W_DATALEN] = static_cast<int32_t>(group.size()) - 99;
  if (model_buffer_capacity < static_cast<size_t>(rec_totlen(model_buffer)) + group.size() + 16)
    grow_model_buffer(nullptr, &model_buffer, rec_totlen(model_buffer) + group.size() + 16);
  int32_t* g = lastinsert(nullptr, model_buffer, group.data());
  return child_records(g);
}

// The model list made anew: a node for the ROOT, each group, each object
// other than a texture list and each texture area, in address order. Nodes
// of objects in order (texture areas left out).
inline std::vector<ModelNode*> link_model_nodes() {
  model_list_reset();
  std::vector<ModelNode*> objects;
  ModelNode* last = model_node_create(model_buffer, "root");
  model_node_link(last, nullptr);
  const auto add = [&](int32_t* rec) {
    ModelNode* n = model_node_create(rec, get_record_name(rec));
    model_node_link(n, last);
    last = n;
    return n;
  };
  for (int32_t* g : child_records(model_buffer)) {
    add(g);
    for (int32_t* o : child_records(g)) {
      if (rec_subtype(o) != TEXTURE_SPACE) {
        objects.push_back(add(o));
        continue;
      }
      for (int32_t* a : child_records(o))
        if (rec_subtype(a) == TEXTURE_BOX) add(a);
    }
  }
  return objects;
}

// Surfaces S1, S2, ... (4 by 2 spans) each followed by a list of as many
// areas as given (none: no list); the model list linked, the surfaces'
// nodes returned.
inline std::vector<ModelNode*> surfaces_with_areas(const std::vector<int>& areas) {
  std::vector<Words> records;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    Words s = surface(5, 7);
    set_record_name(s.data(), ("S" + std::to_string(i + 1)).c_str());
    records.push_back(s);
    std::vector<Words> list;
    for (int k = 0; k < areas[i]; ++k) list.push_back(area(0, 0, 1, 1, 0, 1001, "a.png"));
    if (!list.empty()) records.push_back(texture_space(list));
  }
  model_with(records);
  return link_model_nodes();
}

// The nodes selected in order, the first current.
inline void select_nodes(const std::vector<ModelNode*>& nodes) {
  selection_clear();
  for (ModelNode* n : nodes) selection_add(n);
  current_node = nodes.empty() ? nullptr : nodes.front();
}

// Tests on a model with its model list: the model library started once,
// warnings collected in warnings(); selection, list, services and the kept
// texture list reset afterwards.
class TextureModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool started = false;
    if (!started) model_init();
    started = true;
    warnings().clear();
    shell_services_reset();
    shell_services().msg_box_warn = [](const char* t) {
      warnings().emplace_back(t);
      return 1;
    };
  }
  void TearDown() override {
    selection_clear();
    model_list_reset();
    shell_services_reset();
    drop_kept_texture_list();
  }
  static std::vector<std::string>& warnings() {
    static std::vector<std::string> w;
    return w;
  }
};

}  // namespace texture_fixtures
