// Record trees made in code for the model library's tests: groups, POLYHD
// objects with triangular faces, curve sets with point lists, files of the
// shared data read in. Records are kept as word offsets into model_buffer,
// since inserts move the records behind them.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/io/file_input.h"
#include "model/io/input_merge.h"
#include "model/model_list.h"
#include "model/ops/tests/model_store_fixture.h"

class ModelTreeTest : public ModelStoreTest {
 protected:
  using Off = std::ptrdiff_t;

  static int32_t* at(Off off) { return model_buffer + off; }
  static Off off(const int32_t* rec) { return rec - model_buffer; }
  // An ASCII STL file of `facets` triangles in a strip along x.
  static void write_stl(const std::filesystem::path& path, int facets) {
    std::ofstream out(path);
    out << "solid t\n";
    for (int i = 0; i < facets; ++i)
      out << "facet normal 0 0 1\nouter loop\nvertex " << i << " 0 0\nvertex " << i + 1
          << " 0 0\nvertex " << i << " 1 0\nendloop\nendfacet\n";
    out << "endsolid t\n";
  }
  // The records directly under list, in order.
  static std::vector<const int32_t*> children(const int32_t* list) {
    std::vector<const int32_t*> out;
    rec_for_each_child(list, [&](const int32_t* c) {
      out.push_back(c);
      return true;
    });
    return out;
  }

  static std::vector<int32_t> header(int32_t listtype, int32_t subtype) {
    std::vector<int32_t> h(static_cast<std::size_t>(get_header_length_for_subtype(subtype)) + 4);
    init_record(h.data(), listtype, subtype);
    return h;
  }
  // A group at the end of the ROOT.
  static Off add_group(const char* name, int32_t subtype = GROUP) {
    std::vector<int32_t> h = header(NODE, subtype);
    set_record_name(h.data(), name);
    return off(lastinsert(nullptr, model_buffer, h.data()));
  }
  // A record of the given kind as the last child of parent.
  static Off add_child(Off parent, int32_t listtype, int32_t subtype, const char* name = nullptr) {
    std::vector<int32_t> h = header(listtype, subtype);
    if (name) set_record_name(h.data(), name);
    return off(lastinsert(at(parent), model_buffer, h.data()));
  }
  // A 3D point list (listtype lt) of n points (i, 2i, 3i) under parent.
  static Off add_points(Off parent, int32_t lt, int n, int32_t subtype = PDATA) {
    std::vector<int32_t> r = header(lt, subtype);
    const std::size_t h = static_cast<std::size_t>(rec_headlen(r.data()));
    r.resize(h + static_cast<std::size_t>(3 * n));
    r[W_DATALEN] = 3 * n;
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < 3; ++k) r[h + 3 * i + k] = float_word(static_cast<float>(i * (k + 1)));
    return off(lastinsert(at(parent), model_buffer, r.data()));
  }
  // A point list of the given list type with explicit points under parent.
  static Off add_list(Off parent, int32_t lt, const std::vector<float>& xyz) {
    std::vector<int32_t> r = header(lt, PDATA);
    r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
    for (float v : xyz) r.push_back(float_word(v));
    r[W_DATALEN] = static_cast<int32_t>(xyz.size());
    return off(lastinsert(at(parent), model_buffer, r.data()));
  }
  // A POLYHD object with `faces` triangular faces (x offset by dx).
  static Off add_polyhd(Off group, int faces, float dx = 0, const char* name = nullptr) {
    const Off p = add_child(group, NODE, POLYHD, name);
    for (int f = 0; f < faces; ++f) {
      std::vector<int32_t> r = header(POLYG3, FACE);
      r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
      const float pts[9] = {dx + f, 0, 0, dx + f + 1, 0, 0, dx + f, 1, 1};
      for (float v : pts) r.push_back(float_word(v));
      r[W_DATALEN] = 9;
      lastinsert(at(p), model_buffer, r.data());
    }
    return p;
  }
  // A CURVESET object of curve kind 31 ("3D curves") holding one polyline of
  // n points.
  static Off add_curve_set(Off group, int points, const char* name = nullptr) {
    const Off c = add_child(group, NODE, CURVESET, name);
    set_record_word20(at(c), 31);
    add_points(c, POLYL3, points);
    return c;
  }
  // A file of the shared data read as File > Open reads it (replacing the
  // model, or added to it); the record made current, null when reading failed.
  static int32_t* read_data_file(const std::filesystem::path& name, bool replace) {
    const char* data = std::getenv("RV_TEST_DATA");
    if (!data) return nullptr;
    int result = 0;
    std::string short_name, base_name;
    int32_t* records = nullptr;
    if (!processfile(std::filesystem::path(data) / name, &result, &short_name, &base_name, &records))
      return nullptr;
    return merge_input_into_model(replace ? 1 : 0, result, nullptr, short_name, base_name, "", "",
                                  records);
  }
  // Links nodes for the ROOT, each group and each object, in address order.
  static void build_list() {
    ModelNode* last = model_node_for_entity(model_buffer);
    model_node_link(last, nullptr);
    rec_for_each_child(model_buffer, [&](int32_t* g) {
      ModelNode* n = model_node_for_entity(g);
      model_node_link(n, last);
      last = n;
      rec_for_each_child(g, [&](int32_t* o) {
        ModelNode* m = model_node_for_entity(o);
        model_node_link(m, last);
        last = m;
        return true;
      });
      return true;
    });
  }
};
