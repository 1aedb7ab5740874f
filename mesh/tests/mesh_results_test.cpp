#include "mesh/mesh_results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tests/record_fixture.h"
#include "core/tree_edit.h"
#include "mesh/errors.h"
#include "mesh/faces.h"
#include "mesh/polygon.h"
#include "mesh/shell_output.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/topology.h"
#include "mesh/triquery.h"

#include <sys/mman.h>
#include <unistd.h>

namespace mesh_mesh_results_test {

namespace {

class MeshResultsTest : public TopologyTest {
 protected:
  std::vector<MeshContext*> heap_contexts;

  void SetUp() override {
    TopologyTest::SetUp();
    model_block_init();
  }
  void TearDown() override {
    for (MeshContext* c : heap_contexts) mesh_context_free(c);
    TopologyTest::TearDown();
    core_memory_reset();
    extended_face_headers = 0;
  }

  TopoTriangle* tri(Pt a, Pt b, Pt c, int32_t set = 0) {
    TopoTriangle* t = add(a, b, c);
    toptri_set_set_id(t, set);
    toptri_compute_normal(t);
    return t;
  }
  std::vector<TopoTriangle*> cube(float o, float s, int32_t set) {
    std::vector<TopoTriangle*> out;
    for_each_box_triangle(cube_box(o, s),
                          [&](Pt a, Pt b, Pt c) { out.push_back(tri(a, b, c, set)); });
    return out;
  }
  // The listed triangles into c's tree, with topology.
  void build(MeshContext* c, RepairRunState* r) {
    build_tree(c);
    int err = 0;
    ASSERT_EQ(topo_build(c->tree, nullptr, r, &err, c), 1);
  }
  MeshContext* new_context() {
    MeshContext* c = mesh_context_new();
    heap_contexts.push_back(c);
    return c;
  }

  static int32_t* append(int32_t* parent, int32_t listtype, int32_t subtype) {
    std::vector<int32_t> r(128, 0);
    init_record(r.data(), listtype, subtype);
    return lastinsert(parent, model_buffer, r.data());
  }
};

// ---- Groups --------------------------------------------------------------------------------

TEST_F(MeshResultsTest, NamedGroupsTakeTheSuffix) {
  struct Case {
    const char* name;
    const char* suffix;
    const char* expected;
  } cases[] = {
      {"Bracket (old)", "repaired", "Bracket (repaired)"},
      {"Part", nullptr, "Part"},
      {"Part", "verified", "Part (verified)"},
      {"A rather long model name of forty chars", "verified", "A rather long mod (verified)"},
  };
  for (const Case& c : cases) {
    std::size_t off = 0;
    int32_t* g = model_add_named_group(c.name, c.suffix, 1, &off);
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(get_record_name(g), c.expected);
    EXPECT_EQ(g, model_buffer + off);
    EXPECT_EQ(get_record_word20(g), 1);
    EXPECT_EQ(rec_subtype(g), GROUP);
    init_record(model_buffer, NODE, ROOT);
  }
  int32_t* r = model_add_result_group();
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(get_record_name(r), "Result");
}

TEST_F(MeshResultsTest, GrowthKeepsTheGroupPointer) {
  int32_t* g = model_add_named_group("Big", nullptr, 0, nullptr);
  const std::ptrdiff_t off = g - model_buffer;
  model_buffer_make_room(2 * model_buffer_capacity, &g);
  EXPECT_EQ(g, model_buffer + off);
  EXPECT_GE(model_buffer_capacity, 2 * kModelBufferMinWords);
  EXPECT_STREQ(get_record_name(g), "Big");
}

// ---- Work buffer ---------------------------------------------------------------------------

TEST_F(MeshResultsTest, WorkFacesCarryCornersAttributesAndCounters) {
  TopoTriangle* t = tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  t->status[0] = 0x21;
  t->status[1] = 0x84;  // bit 15: duplicate in separate shells
  TopoTriangle* d = tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  vertex_release(d->v[1]);
  d->v[1] = vertex_addref(d->v[0]);  // two corners on one vertex

  work_start_group();
  CoordTransform tr{1, {1, 0, 0}, 1, {2, 2, 2}};
  int32_t* obj = nullptr;
  ASSERT_EQ(work_add_face(t, &tr, &obj), 1);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(rec_subtype(obj), POLYHD);
  EXPECT_EQ(work_add_face(d, nullptr, &obj), 1);  // skipped
  auto faces = child_records(obj);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(rec_subtype(faces[0]), FACE);
  EXPECT_EQ(rec_datalen(faces[0]), 9);
  const int32_t* c = rec_data(faces[0]);
  const float want[9] = {-1, 0, 0, 1, 0, 0, -1, 2, 0};  // corner * 2 - (1, 0, 0)
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(word_float(c[i]), want[i]) << i;
  uint8_t attr[2] = {};
  ASSERT_EQ(trirec_get_attr_bytes(faces[0], attr), 1);
  EXPECT_EQ(attr[0], 0x21);
  EXPECT_EQ(attr[1], 0x84);
  EXPECT_EQ(result_error_counters.group[0], 1);
  EXPECT_EQ(result_error_counters.run[0], 1);
  EXPECT_EQ(rec_totlen(work_buffer), rec_headlen(work_buffer) + rec_totlen(obj));

  int32_t* g = model_add_named_group("Out", nullptr, 0, nullptr);
  EXPECT_EQ(result_error_counters.group[0], 0);
  EXPECT_EQ(result_error_counters.run[0], 1);
  ASSERT_EQ(work_flush_to_group(&g, 5), 1);
  auto moved = child_records(g);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(get_record_word20(moved[0]), 5);
  EXPECT_EQ(count_child_records(moved[0]), 1);
  EXPECT_EQ(work_buffer_capacity, kWorkBufferMinWords);
  EXPECT_EQ(rec_datalen(work_buffer), 0);
}

// A flushed work buffer holds a fresh buffer's words, whether zeroed in place
// or made again, after words written anywhere in it.
TEST_F(MeshResultsTest, FlushedWorkBufferHoldsTheWordsOfAFreshOne) {
  TopoTriangle* t = tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  std::vector<std::vector<int32_t>> after;
  for (bool in_place : {true, false}) {
    work_buffer_zeroed_in_place(in_place);
    work_start_group();
    int32_t* obj = nullptr;
    ASSERT_EQ(work_add_face(t, nullptr, &obj), 1);
    ASSERT_EQ(work_buffer_capacity, kWorkBufferMinWords);
    for (std::size_t k : {std::size_t{3000}, std::size_t{4096}, kWorkBufferMinWords / 2 + 1,
                          kWorkBufferMinWords - 1})
      work_buffer[k] = 77;
    int32_t* g = model_add_named_group("Out", nullptr, 0, nullptr);
    ASSERT_EQ(work_flush_to_group(&g, 5), 1);
    ASSERT_EQ(work_buffer_capacity, kWorkBufferMinWords);
    after.emplace_back(work_buffer, work_buffer + work_buffer_capacity);
  }
  work_buffer_zeroed_in_place(true);
  EXPECT_TRUE(after[0] == after[1]);
  EXPECT_EQ(std::count(after[0].begin() + rec_headlen(work_buffer), after[0].end(), 0),
            static_cast<std::ptrdiff_t>(kWorkBufferMinWords) - rec_headlen(work_buffer));
}

// A flush clears the work buffer in place and keeps the pages its objects
// filled, so that the next object does not fault them in again.
TEST_F(MeshResultsTest, FlushKeepsThePagesTheWorkBufferFilled) {
  TopoTriangle* t = tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  for (int round = 0; round < 3; ++round) {
    work_start_group();
    int32_t* obj = nullptr;
    for (int i = 0; i < 600; ++i) ASSERT_EQ(work_add_face(t, nullptr, &obj), 1);
    ASSERT_EQ(work_buffer_capacity, kWorkBufferMinWords);
    const int32_t* before = work_buffer;
    const auto from = reinterpret_cast<std::uintptr_t>(work_buffer);
    const std::uintptr_t to = from + static_cast<std::uintptr_t>(rec_totlen(work_buffer)) * 4;
    int32_t* g = model_add_named_group("Out", nullptr, 0, nullptr);
    ASSERT_EQ(work_flush_to_group(&g, 5), 1);
    ASSERT_EQ(work_buffer, before);
    const std::uintptr_t first = (from + page - 1) / page * page, last = to / page * page;
    ASSERT_GE(last - first, 2 * page);
    std::vector<unsigned char> in((last - first) / page);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(first), last - first, in.data()), 0);
    EXPECT_EQ(std::count_if(in.begin(), in.end(), [](unsigned char v) { return (v & 1) == 0; }), 0);
  }
}

// A flush moves the work buffer's objects into the group as one block with
// the words the insertions one by one give: into a group of the model's own
// children and into a nested one, after a sibling, with objects of several
// sizes, none, and a group that already holds one.
TEST_F(MeshResultsTest, FlushAsOneBlockGivesTheWordsOfOneByOne) {
  TopoTriangle* a = tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* b = tri({0, 0, 1}, {1, 0, 1}, {0, 1, 1});
  struct Case {
    const char* name;
    int objects;  // objects in the buffer, object k holding k + 1 faces
    bool nested;
    bool held;  // the group holds an object already
  } cases[] = {{"one", 1, false, false}, {"several", 5, false, false},
               {"none", 0, false, false}, {"nested", 4, true, false},
               {"after one", 3, false, true}, {"nested after one", 2, true, true}};
  for (const Case& c : cases) {
    std::vector<std::vector<int32_t>> out;
    for (bool one_by_one : {true, false}) {
      work_flush_one_by_one(one_by_one);
      modification_stamps_reset([] { return 1000u; });  // the same stamps both ways
      std::size_t off = 0;
      ASSERT_NE(model_add_named_group("Out", nullptr, 1, &off), nullptr);
      model_add_named_group("Beside", nullptr, 0, nullptr);
      int32_t* g = model_buffer + off;
      if (c.nested) {
        std::vector<int32_t> inner(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)), 0);
        init_record(inner.data(), NODE, GROUP);
        g = lastinsert(g, model_buffer, inner.data());
        ASSERT_NE(g, nullptr);
      }
      if (c.held) {
        work_start_group();
        int32_t* obj = nullptr;
        ASSERT_EQ(work_add_face(a, nullptr, &obj), 1);
        ASSERT_EQ(c.nested ? work_flush_to_group(&g, 3) : work_flush_to_model_group(&g, 3), 1);
      }
      work_start_group();
      for (int k = 0; k < c.objects; ++k) {
        int32_t* obj = work_add_mesh_object(nullptr);
        for (int f = 0; f <= k; ++f) ASSERT_EQ(work_add_face(f % 2 ? a : b, nullptr, &obj), 1);
      }
      ASSERT_EQ(c.nested ? work_flush_to_group(&g, 7) : work_flush_to_model_group(&g, 7), 1);
      const int32_t* top = model_buffer + off;
      out.emplace_back(top, top + rec_totlen(top));
    }
    work_flush_one_by_one(false);
    modification_stamps_reset();
    EXPECT_TRUE(out[0] == out[1]) << c.name;
    EXPECT_EQ(count_child_records(c.nested ? rec_data(out[1].data()) : out[1].data()),
              c.objects + (c.held ? 1 : 0))
        << c.name;
  }
}

TEST_F(MeshResultsTest, FaceListsWriteWhatModeAndKindSelect) {
  TopoTriangle* plain = tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* bit13 = tri({0, 0, 1}, {1, 0, 1}, {0, 1, 1});
  toptri_set_bit(bit13, TRI_BIT_OUTPUT_SELECT);
  TopoTriangle* isect = tri({0, 0, 2}, {1, 0, 2}, {0, 1, 2});
  toptri_set_bit(isect, TRI_BIT_INTERSECT);
  (void)plain;
  (void)isect;
  struct Case {
    int mode;
    int32_t kind;
    int faces;
  } cases[] = {{0, 4, 2}, {1, 5, 2}, {2, 5, 1}, {0, 5, 0}};
  for (const Case& c : cases) {
    int32_t* g = model_add_named_group("Errors", nullptr, 0, nullptr);
    ASSERT_EQ(work_add_face_list(&g, c.mode, c.kind, list, 3, nullptr), 1);
    auto objs = child_records(g);
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_EQ(get_record_word20(objs[0]), c.kind);
    EXPECT_EQ(count_children_of_subtype(objs[0], FACE), c.faces) << c.mode << "/" << c.kind;
    init_record(model_buffer, NODE, ROOT);
  }
  int32_t* g = model_add_named_group("Empty", nullptr, 0, nullptr);
  ASSERT_EQ(work_add_face_list(&g, 1, 5, nullptr, 0, nullptr), 1);
  EXPECT_EQ(count_child_records(g), 0);
}

TEST_F(MeshResultsTest, ErrorListsGoOutWithTheirKinds) {
  tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  struct Case {
    int mode, flag;
    std::vector<int32_t> kinds;
  } cases[] = {{1, 0, {5, 43}}, {1, 1, {5}}, {2, 0, {6}}};
  for (const Case& c : cases) {
    rs.error_lists[0] = list;
    rs.error_lists[7] = list;
    int32_t* g = model_add_named_group("Errors", nullptr, 0, nullptr);
    ASSERT_EQ(work_add_error_lists(&g, nullptr, c.mode, &rs, c.flag), 1);
    std::vector<int32_t> kinds;
    for (int32_t* o : child_records(g)) kinds.push_back(get_record_word20(o));
    EXPECT_EQ(kinds, c.kinds);
    init_record(model_buffer, NODE, ROOT);
  }
  rs.error_lists[0] = rs.error_lists[7] = nullptr;
}

// ---- Polygon sets ----------------------------------------------------------------------------

IntersectionPolygon* add_polygon(PolygonNode** l, std::vector<Pt> pts) {
  IntersectionPolygon* p = nullptr;
  if (!plg_list_new(&p, l, 0, 0, nullptr)) return nullptr;
  for (const Pt& q : pts) plg_add_point(p, q.data(), nullptr, 0);
  return p;
}

TEST_F(MeshResultsTest, BufferPolygonSetClosesClosedPolygons) {
  PolygonNode* l = nullptr;
  add_polygon(&l, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}});
  add_polygon(&l, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  RecordBuffer target{};
  ASSERT_NE(buffer_append_new_record(&target, NODE, ROOT, nullptr), nullptr);
  ASSERT_EQ(buffer_add_polygon_set(l, &target), 1);
  auto sets = child_records(target.root);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(rec_subtype(sets[0]), INTERSET3);
  auto polys = child_records(sets[0]);
  ASSERT_EQ(polys.size(), 2u);
  EXPECT_EQ(rec_listtype(polys[0]), POLYG3);
  EXPECT_EQ(rec_datalen(polys[0]), 12);  // the repeated first point dropped
  EXPECT_FLOAT_EQ(word_float(rec_data(polys[0])[0]), 1.0f);
  EXPECT_FLOAT_EQ(word_float(rec_data(polys[0])[9]), 0.0f);
  EXPECT_EQ(rec_listtype(polys[1]), POLYL3);
  EXPECT_EQ(rec_datalen(polys[1]), 9);
  free_record_buffer(&target);
  plg_list_free(&l);
}

TEST_F(MeshResultsTest, ModelPolygonSetKeepsClosedPolygonsOfFourPoints) {
  struct Case {
    int flag1;
    double area_factor;
    int kept;
  } cases[] = {{0, 1e9, 2}, {1, 1.0, 2}, {1, 5e4, 1}, {1, 1e9, 0}};
  PolygonNode* l = nullptr;
  add_polygon(&l, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}});  // area 1
  add_polygon(&l, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 0}});              // area 8
  add_polygon(&l, {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}});                         // 3 points
  add_polygon(&l, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}});   // open
  for (const Case& c : cases) {
    int32_t* g = model_add_named_group("Gaps", nullptr, 0, nullptr);
    ASSERT_EQ(model_add_polygon_set(&g, l, c.area_factor, c.flag1, 0), 1);
    EXPECT_EQ(get_record_word20(g), 2);
    auto sets = child_records(g);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(get_record_word20(sets[0]), 16);
    EXPECT_EQ(count_child_records(sets[0]), c.kept) << c.flag1 << " " << c.area_factor;
    for (int32_t* p : child_records(sets[0])) EXPECT_EQ(rec_listtype(p), POLYG3);
    init_record(model_buffer, NODE, ROOT);
  }
  int32_t* g = model_add_named_group("None", nullptr, 0, nullptr);
  EXPECT_EQ(model_add_polygon_set(&g, nullptr, 1.0, 0, 0), 1);
  EXPECT_EQ(count_child_records(g), 0);
  plg_list_free(&l);
}

// The set added to a group known to be one of the model's own children gives
// the model words of the search from the model's root: into each of several
// groups (one holding a nested group, one that is no list), with and without
// the area filter.
TEST_F(MeshResultsTest, ModelPolygonSetIntoAModelGroupEqualsTheSearchedOne) {
  PolygonNode* l = nullptr;
  add_polygon(&l, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}});
  add_polygon(&l, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 0}});
  std::vector<int32_t> nested(static_cast<std::size_t>(get_header_length_for_subtype(POLYHD)), 0);
  init_record(nested.data(), NODE, POLYHD);
  for (int not_list : {0, 1})
    for (int flag1 : {0, 1})
      for (int target : {0, 1, 2, 3, 4}) {
        std::vector<int32_t> words[2];
        for (int known = 0; known < 2; ++known) {
          init_record(model_buffer, NODE, ROOT);
          std::size_t off[5] = {};
          for (std::size_t k = 0; k < 5; ++k) {
            ASSERT_NE(model_add_named_group("G", nullptr, 1, &off[k]), nullptr);
            int32_t* g = model_buffer + off[k];
            if (k % 2) {
              ASSERT_EQ(model_add_polygon_set(&g, l, 1.0, 0, 0), 1);
            }
            if (k == 2) {
              int32_t* n = lastinsert(g, model_buffer, nested.data());
              ASSERT_NE(n, nullptr);
              ASSERT_EQ(model_add_polygon_set(&n, l, 1.0, 0, 0), 1);
            }
          }
          int32_t* g = model_buffer + off[target];
          if (not_list) g[W_LISTTYPE] = POLYG3;
          ASSERT_EQ(known ? model_add_polygon_set_to_model_group(&g, l, 5e4, flag1, 0)
                          : model_add_polygon_set(&g, l, 5e4, flag1, 0),
                    1);
          EXPECT_EQ(g, model_buffer + off[target]);
          words[known].assign(model_buffer, model_buffer + rec_totlen(model_buffer));
        }
        EXPECT_TRUE(words[0] == words[1]) << not_list << " " << flag1 << " " << target;
      }
  init_record(model_buffer, NODE, ROOT);
  plg_list_free(&l);
}

// ---- Triangle models --------------------------------------------------------------------------

TEST_F(MeshResultsTest, GroupsThatDoNotQualifyComeBackUnchanged) {
  MeshContext* empty = new_context();
  MeshContext* full = new_context();
  cube(0, 1, 1);
  build(full, full->run_state);
  struct Case {
    int32_t subtype;
    MeshContext* c;
    bool in_model;
  } cases[] = {{GROUP, full, true}, {ICKTXT, nullptr, true}, {ICKTXT, empty, true},
               {ICKTXT, full, false}};
  for (const Case& k : cases) {
    std::vector<int32_t> outside(200, 0);
    int32_t* g = k.in_model ? append(model_buffer, NODE, GROUP) : outside.data();
    if (!k.in_model) init_record(g, NODE, GROUP);
    set_record_subtype(g, k.subtype);
    set_record_word26_ptr(g, mesh_context_handle(k.c));
    const std::vector<int32_t> before(model_buffer, model_buffer + rec_totlen(model_buffer));
    EXPECT_EQ(mesh_group_to_face_objects(g), g);
    EXPECT_EQ(std::vector<int32_t>(model_buffer, model_buffer + rec_totlen(model_buffer)), before);
    init_record(model_buffer, NODE, ROOT);
  }
}

TEST_F(MeshResultsTest, TriangleModelGetsItsFacesRebuilt) {
  MeshContext* c = new_context();
  auto t = cube(0, 1, 8);
  for (int i = 0; i < 2; ++i) {
    toptri_set_set_id(t[i], 7);
    toptri_set_tex(t[i], pool_new<TexCorners>(POOL_TEX));
    toptri_tex(t[i])->texture = 3;
  }
  build(c, c->run_state);
  ASSERT_EQ(mesh_mark_face_corners(c), 1);
  append(model_buffer, NODE, GROUP);  // another group before the model
  int32_t* g = append(model_buffer, NODE, GROUP);
  set_record_subtype(g, ICKTXT);
  const int32_t handle = mesh_context_handle(c);
  set_record_word26_ptr(g, handle);
  int32_t* old_face = append(g, NODE, ICSURF);
  set_record_name(old_face, "Face");
  int32_t* space = append(g, NODE, TEXTURE_SPACE);
  set_record_word35(space, 3);
  int32_t* curves = append(g, NODE, INTERSET3);
  append(curves, POLYG3, PDATA);

  int32_t* out = mesh_group_to_face_objects(g);
  ASSERT_NE(out, nullptr);
  auto groups = child_records(model_buffer);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(out, groups[1]);
  EXPECT_EQ(rec_subtype(out), ICKTXT);
  EXPECT_EQ(get_record_word26_ptr(out), handle);
  auto kids = child_records(out);
  ASSERT_EQ(kids.size(), 4u);
  EXPECT_EQ(rec_subtype(kids[0]), ICSURF);
  EXPECT_EQ(rec_subtype(kids[1]), ICSURF);
  EXPECT_EQ(rec_subtype(kids[2]), TEXTURE_SPACE);
  EXPECT_EQ(rec_subtype(kids[3]), INTERSET3);
  EXPECT_EQ(count_child_records(kids[3]), 1);
  // Untextured face first (texture order), both named like the old face.
  EXPECT_EQ(get_record_word35(kids[0]), -1);
  EXPECT_EQ(get_record_word35(kids[1]), 3);
  EXPECT_STREQ(get_record_name(kids[0]), "Face");
  std::map<int32_t, int> sets;
  tree_for_each_triangle(c->tree, c, [&](TopoTriangle* x) {
    ++sets[toptri_set_id(x)];
    return true;
  });
  EXPECT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[get_record_word34(kids[0])], 10);
  EXPECT_EQ(sets[get_record_word34(kids[1])], 2);
}

// ---- Attributes ---------------------------------------------------------------------------------

TEST_F(MeshResultsTest, CoplanarMeansParallelNormals) {
  TopoTriangle* a = tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* same = tri({5, 5, 3}, {6, 5, 3}, {5, 6, 3});
  TopoTriangle* flipped = tri({0, 0, 0}, {0, 1, 0}, {1, 0, 0});
  TopoTriangle* tilted = tri({0, 0, 0}, {1, 0, 0}, {0, 1, 1});
  TopoTriangle* flat = tri({0, 0, 0}, {1, 0, 0}, {2, 0, 0});
  float n[3] = {};
  EXPECT_EQ(faces_coplanar(a, same, n), 1);
  EXPECT_FLOAT_EQ(n[2], 1.0f);
  EXPECT_EQ(faces_coplanar(a, flipped, nullptr), 1);
  EXPECT_EQ(faces_coplanar(a, tilted, nullptr), 0);
  EXPECT_EQ(faces_coplanar(a, flat, nullptr), 0);
}

class TransferTest : public MeshResultsTest {
 protected:
  // Two old triangles over the square [0, 2]^2 with (u, v) = (x / 2, y / 2) and
  // a colour that is red = x / 2.
  void SetUp() override {
    MeshResultsTest::SetUp();
    old_tri({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, 11);
    old_tri({2, 0, 0}, {2, 2, 0}, {0, 2, 0}, 12);
    build(&ctx, &rs);
    extended_face_headers = 1;
  }
  void old_tri(Pt a, Pt b, Pt c, int32_t set) {
    TopoTriangle* t = tri(a, b, c, set);
    toptri_set_tex(t, pool_new<TexCorners>(POOL_TEX));
    toptri_tex(t)->texture = 1;
    const Pt* p[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
      toptri_tex(t)->uv[2 * k] = (*p[k])[0] / 2;
      toptri_tex(t)->uv[2 * k + 1] = (*p[k])[1] / 2;
      const float rgb[3] = {(*p[k])[0] / 2, 0, 1};
      uint32_t word = toptri_rgb(t)[k];
      rgb_from_float(&word, rgb);
      toptri_set_rgb(t, k, word);
    }
  }
  static std::vector<int32_t> face(Pt a, Pt b, Pt c) {
    std::vector<int32_t> f(64, 0);
    init_record(f.data(), POLYG3, FACE);
    const float cs[9] = {a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]};
    trirec_set_corners(f.data(), cs);
    return f;
  }
};

TEST_F(TransferTest, AttributesComeFromTheOldTriangleHoldingAllCorners) {
  struct Case {
    Pt a, b, c;
    int result;
    int32_t set;
  } cases[] = {
      {{2, 0, 0}, {0, 2, 0}, {0, 0, 0}, 1, 11},           // same corners, other order
      {{0.2f, 0.2f, 0}, {1, 0.2f, 0}, {0.2f, 1, 0}, 1, 11},  // inside the first
      {{2, 1, 0}, {1.5f, 1.5f, 0}, {1, 1, 0}, 1, 12},     // edges and inside of the second
      {{0.5f, 0.5f, 0}, {1.9f, 0.5f, 0}, {0.5f, 1.9f, 0}, 0, 0},  // across both
  };
  for (const Case& k : cases) {
    std::vector<int32_t> in = face(k.a, k.b, k.c);
    std::vector<int32_t> out(64, 0);
    int32_t set = 0;
    EXPECT_EQ(face_transfer_attributes(in.data(), out.data(), &set, &ctx), k.result);
    EXPECT_EQ(rec_subtype(out.data()), FACE);
    if (!k.result) continue;
    EXPECT_EQ(set, k.set);
    float uv[6];
    ASSERT_EQ(trirec_get_uvs(out.data(), uv), 1);
    float rgb[3][3];
    ASSERT_EQ(trirec_get_vertex_colors(out.data(), rgb), 1);
    const Pt* p[3] = {&k.a, &k.b, &k.c};
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(uv[2 * j], (*p[j])[0] / 2, 1e-5);
      EXPECT_NEAR(uv[2 * j + 1], (*p[j])[1] / 2, 1e-5);
      EXPECT_NEAR(rgb[j][0], (*p[j])[0] / 2, 0.01);
      EXPECT_NEAR(rgb[j][2], 1.0, 0.01);
    }
    EXPECT_EQ(rec_datalen(out.data()), 9);
  }
}

// ---- Edge split -----------------------------------------------------------------------------------

TEST_F(MeshResultsTest, SplittingAnEdgePairGivesFourLinkedTriangles) {
  struct Case {
    bool pair;
    uint32_t tris;
  } cases[] = {{true, 4}, {false, 2}};
  for (const Case& k : cases) {
    TopoTriangle* a = tri({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, 4);
    TopoTriangle* b = k.pair ? tri({2, 0, 0}, {2, 2, 0}, {0, 2, 0}, 4) : nullptr;
    build(&ctx, &rs);
    int ea = -1, eb = -1;
    if (b) {
      ASSERT_EQ(toptri_mutual_slots(a, b, &ea, &eb), 1);
    }
    const int edges[2] = {b ? ea : 1, eb};
    const float p[3] = {1, 1, 0};
    TopoTriangle* out[4];
    TriCell* made = nullptr;
    int count = 0, err = 0;
    ASSERT_EQ(split_edge_pair(a, b, edges, p, out, &made, &count, &err, &ctx), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ctx.tri_count, k.tris);
    EXPECT_EQ(count, static_cast<int>(k.tris));
    double area = 0;
    for (uint32_t i = 0; i < k.tris; ++i) {
      ASSERT_NE(out[i], nullptr);
      area += toptri_area(out[i]);
      EXPECT_EQ(toptri_set_id(out[i]), 4);
      EXPECT_TRUE(toptri_bit(out[i], TRI_BIT_NORMAL_VALID));
      EXPECT_EQ(toptri_neighbour_count(out[i]), k.pair ? 2 : 1);
    }
    EXPECT_NEAR(area, k.pair ? 4.0 : 2.0, 1e-6);
    if (!k.pair) {
      EXPECT_EQ(out[2], nullptr);
    }
    trilist_free(&made, &ctx);
    clear_tree();
    ctx.tri_count = 0;
  }
}

}  // namespace

}  // namespace mesh_mesh_results_test
