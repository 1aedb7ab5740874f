#include "mesh/shell_output.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <climits>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/core_state.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tests/record_fixture.h"
#include "core/tree_edit.h"
#include "mesh/errors.h"
#include "mesh/mesh_results.h"
#include "mesh/polygon.h"
#include "mesh/pool.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/topology.h"

namespace mesh_shell_output_test {

namespace {

int g_yes_no_calls = 0;
int g_yes_no_answer = 1;
std::string g_yes_no_text;
int counting_yes_no(const char* text) {
  ++g_yes_no_calls;
  g_yes_no_text = text;
  return g_yes_no_answer;
}

class ShellOutputTest : public TopologyTest {
 protected:
  ShellArray shells{};
  ShellOutputParams params;

  void SetUp() override {
    TopologyTest::SetUp();
    model_block_init();
    ShellServices s = shell_services_headless();
    s.msg_box_yes_no = counting_yes_no;
    shell_services_install(s);
    g_yes_no_calls = 0;
    g_yes_no_answer = 1;
    params.model_name = "Part";
    params.name_suffix = "verified";
    params.word71 = 25;
    params.word72 = 7;
  }
  void TearDown() override {
    // Every object's context goes with the test.
    rec_for_each_child(model_buffer, [](int32_t* g) {
      mesh_context_free(mesh_context_from_handle(get_record_word26_ptr(g)));
      return true;
    });
    shells_free(&shells, &ctx);
    TopologyTest::TearDown();
    core_state_reset();
  }

  // A closed cube [o, o + s]^3 of 12 outward triangles in triangle set `set`.
  std::vector<TopoTriangle*> cube(float o, float s, int32_t set, int bit = -1) {
    std::vector<TopoTriangle*> out;
    for_each_box_triangle(cube_box(o, s),
                          [&](Pt a, Pt b, Pt c) { out.push_back(tri(a, b, c, set, bit)); });
    return out;
  }
  TopoTriangle* tri(Pt a, Pt b, Pt c, int32_t set, int bit = -1) {
    TopoTriangle* t = add(a, b, c);
    toptri_set_set_id(t, set);
    if (bit >= 0) toptri_set_bit(t, bit);
    toptri_compute_normal(t);
    return t;
  }
  // Frees the shells and the tree and empties the model, for the next case of a
  // table; the contexts of output objects are the case's to free.
  void next_case() {
    shells_free(&shells, &ctx);
    clear_tree();
    init_record(model_buffer, NODE, ROOT);
  }
  static void give_texture(TopoTriangle* t, int32_t texture) {
    toptri_set_tex(t, pool_new<TexCorners>(POOL_TEX));
    ASSERT_NE(toptri_tex(t), nullptr);
    toptri_tex(t)->texture = texture;
  }

  void build() {
    build_topology();
    int err = 0;
    ASSERT_EQ(shells_build(0, &shells, &err, &ctx), 1);
    shells_sort_by_area(&shells);
  }

  static std::vector<int32_t*> children_of_kind(int32_t* list, int32_t subtype) {
    std::vector<int32_t*> out;
    for (int32_t* c : child_records(list))
      if (rec_subtype(c) == subtype) out.push_back(c);
    return out;
  }
  static MeshContext* context_of(const int32_t* g) {
    return mesh_context_from_handle(get_record_word26_ptr(g));
  }
  // Forty shapes in three sets: nested cubes (shape 0), nested bars (1) or
  // a random soup of cubes (else).
  void add_shapes(int shape, std::mt19937& random) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int k = 0; k < 40; ++k) {
      std::vector<TopoTriangle*> ts;
      if (shape == 0) {
        ts = cube(0, 1.0f + 0.5f * float(k), 5);
      } else if (shape == 1) {
        const float r = 1.0f + 0.1f * float(k), z = 0.02f * float(k);
        for_each_box_triangle({-r, -0.05f, z, r, 0.05f, z + 5.0f},
                              [&](Pt p, Pt q, Pt w) { ts.push_back(tri(p, q, w, 5)); });
      } else {
        ts = cube(20 * unit(random), 0.5f + 5 * unit(random), 5);
      }
      for (TopoTriangle* t : ts) toptri_set_set_id(t, 5 + static_cast<int32_t>(3 * unit(random)));
    }
  }
  // What an output run left: the run's marks, each made object's words (its
  // context cleared) and its triangles' corners in its tree's order, which
  // follows the floods'; the objects' contexts are freed.
  static void take_made_objects(MeshContext* ctx, std::vector<uint32_t>* marks,
                                std::vector<std::vector<int32_t>>* objects,
                                std::vector<std::vector<float>>* corners_of) {
    tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
      marks->push_back(t->mark);
      return true;
    });
    for (int32_t* g : child_records(model_buffer)) {
      std::vector<int32_t> words(g, g + rec_totlen(g));
      set_record_word26_ptr(words.data(), 0);
      objects->push_back(words);
      std::vector<float> corners;
      MeshContext* oc = context_of(g);
      tree_for_each_triangle(oc->tree, oc, [&](TopoTriangle* t) {
        for (const MeshVertex* v : t->v) corners.insert(corners.end(), vertex_point(v), vertex_point(v) + 3);
        return true;
      });
      corners_of->push_back(corners);
      mesh_context_free(oc);
    }
  }
  // Triangles of the context per set_id.
  static std::map<int32_t, int> set_sizes(MeshContext* c) {
    std::map<int32_t, int> n;
    tree_for_each_triangle(c->tree, c, [&](TopoTriangle* t) {
      ++n[toptri_set_id(t)];
      return true;
    });
    return n;
  }
};

TEST_F(ShellOutputTest, TwoCubesGiveTwoTriangleModelsWithOneFacePerSet) {
  cube(0, 1, 5);
  auto big = cube(5, 2, 8);
  toptri_set_set_id(big[1], 7);
  toptri_set_set_id(big[0], 7);  // the bottom of the large cube is a set of its own
  build();
  ASSERT_EQ(shells.count, 2);

  int err = 0;
  std::size_t index = 0;
  int32_t* last = shells_output_objects(&shells, params, &err, &ctx, &index);
  EXPECT_EQ(err, 0);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(g_yes_no_calls, 0);

  auto groups = child_records(model_buffer);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(last, groups[1]);
  EXPECT_EQ(index, static_cast<std::size_t>(groups[0] - model_buffer));
  const std::size_t faces_expected[2] = {2, 1};  // the larger shell comes first
  std::set<int32_t> stamps;
  for (std::size_t k = 0; k < 2; ++k) {
    int32_t* g = groups[k];
    EXPECT_EQ(rec_subtype(g), ICKTXT);
    EXPECT_STREQ(get_record_name(g), "Part (verified)");
    EXPECT_EQ(get_record_word70(g), 1);
    EXPECT_EQ(get_record_word71(g), 25);
    EXPECT_EQ(get_record_word72(g), 7);
    EXPECT_EQ(get_record_word20(g), 1);  // no errors
    MeshContext* c = context_of(g);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, &ctx);
    EXPECT_EQ(c->tri_count, 12u);

    auto faces = children_of_kind(g, ICSURF);
    ASSERT_EQ(faces.size(), faces_expected[k]);
    EXPECT_EQ(child_records(g).size(), faces.size());
    // Each face's stamp is the set of its triangles, and nothing else's.
    auto sizes = set_sizes(c);
    EXPECT_EQ(sizes.size(), faces.size());
    int total = 0;
    for (int32_t* f : faces) {
      const int32_t stamp = get_record_word34(f);
      EXPECT_TRUE(stamps.insert(stamp).second);
      EXPECT_GT(sizes[stamp], 0);
      total += sizes[stamp];
      EXPECT_EQ(get_record_word20(f), params.output_mode);
      float box[6];
      EXPECT_TRUE(get_record_cached_bbox(f, box));
    }
    EXPECT_EQ(total, 12);
  }
  // The two faces of the large cube: 2 and 10 triangles, largest first.
  auto big_faces = children_of_kind(groups[0], ICSURF);
  auto sizes = set_sizes(context_of(groups[0]));
  EXPECT_EQ(sizes[get_record_word34(big_faces[0])], 10);
  EXPECT_EQ(sizes[get_record_word34(big_faces[1])], 2);
  // Their common edges are face borders.
  int borders = 0;
  for (TopoTriangle* t : big)
    for (int i = 0; i < 3; ++i) borders += toptri_bit(t, TRI_BIT_FACE_BORDER_0 + i);
  EXPECT_EQ(borders, 8);  // the four bottom edges, seen from both sides
}

TEST_F(ShellOutputTest, GapDisplayQuestionForManyMostlyOpenShells) {
  struct Case {
    int shells, open, asked;
  } cases[] = {
      {10001, 5001, 1},
      {10001, 5000, 0},   // exactly half open
      {10000, 10000, 0},  // not more than 10,000 shells
  };
  for (const Case& c : cases) {
    g_yes_no_calls = 0;
    ShellArray a{};
    for (int i = 0; i < c.shells; ++i) {
      ShellRecord* r = shell_array_add(&a);
      ASSERT_NE(r, nullptr);
      r->number = a.count;
      r->tri_count = 1;  // a single triangle: negligible, no object
      r->open_count = i < c.open ? 1 : 0;
    }
    int err = 0;
    EXPECT_EQ(shells_output_objects(&a, params, &err, &ctx, nullptr), nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(g_yes_no_calls, c.asked) << c.shells << " shells, " << c.open << " open";
    if (c.asked) {
      EXPECT_NE(g_yes_no_text.find("large number of shells (10001) which are mostly open (5001)"),
                std::string::npos);
    }
    shells_free(&a, &ctx);
  }
}

// A closed square gap curve of 5 points around (0, 0) with side s, at height z.
PolygonNode* square_gap(PolygonNode** list, float s, float z) {
  IntersectionPolygon* p = nullptr;
  int err = 0;
  if (!plg_list_new(&p, list, 0, 0, &err)) return nullptr;
  const float pts[5][3] = {{0, 0, z}, {s, 0, z}, {s, s, z}, {0, s, z}, {0, 0, z}};
  for (const auto& q : pts) plg_add_point(p, q, nullptr, 0);
  return *list;
}

TEST_F(ShellOutputTest, AnsweringYesLeavesTheGapCurvesOut) {
  struct Case {
    int extra;   // negligible shells with gap curves besides the cube
    int answer;  // of the question
    int asked;
    bool gap_set;
  } cases[] = {{9999, 1, 0, true}, {10000, 1, 1, false}, {10000, 0, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    cube(0, 1, 3);
    build();
    ASSERT_EQ(shells.count, 1);
    ASSERT_NE(square_gap(&shells.records[0].gaps, 1, 0), nullptr);
    for (int i = 0; i < c.extra; ++i) {
      ShellRecord* r = shell_array_add(&shells);
      r->number = shells.count;
      r->tri_count = 1;
      IntersectionPolygon* p = nullptr;
      ASSERT_NE(plg_list_new(&p, &r->gaps, 0, 0, nullptr), nullptr);
    }
    g_yes_no_calls = 0;
    g_yes_no_answer = c.answer;
    int err = 0;
    int32_t* g = shells_output_objects(&shells, params, &err, &ctx, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g_yes_no_calls, c.asked);
    auto sets = children_of_kind(g, INTERSET3);
    EXPECT_EQ(sets.size(), c.gap_set ? 1u : 0u);
    if (c.gap_set) {
      EXPECT_EQ(count_child_records(sets[0]), 1);
      EXPECT_EQ(get_record_word20(sets[0]), 16);
    }
    // Clean up for the next case.
    mesh_context_free(context_of(g));
    next_case();
  }
}

TEST_F(ShellOutputTest, DifferentTexturesInOneSetMakeTwoFaces) {
  auto t = cube(0, 1, 4);
  for (int i = 0; i < 12; ++i) give_texture(t[i], i < 2 ? 3 : 9);
  build();
  // A texture space for texture 3 after a surface-like record of a model group.
  std::vector<int32_t> grp(600, 0);
  init_record(grp.data(), NODE, GROUP);
  int32_t* poly = grp.data() + rec_headlen(grp.data());
  init_record(poly, NODE, POLYHD);
  int32_t* space = rec_end(poly);
  init_record(space, NODE, TEXTURE_SPACE);
  set_record_word35(space, 3);
  grp[W_DATALEN] = rec_totlen(poly) + rec_totlen(space);
  TextureSpaces ts;
  ASSERT_EQ(collect_texture_spaces(grp.data(), &ts), 1);
  ASSERT_EQ(ts.entries.size(), 1u);
  EXPECT_NE(texture_space_find(3, &ts), nullptr);
  EXPECT_EQ(texture_space_find(9, &ts), nullptr);
  params.textures = &ts;

  int err = 0;
  int32_t* g = shells_output_objects(&shells, params, &err, &ctx, nullptr);
  ASSERT_NE(g, nullptr);
  auto faces = children_of_kind(g, ICSURF);
  ASSERT_EQ(faces.size(), 2u);
  // Sorted by texture: 3 first, with its texture space right behind it.
  EXPECT_EQ(get_record_word35(faces[0]), 3);
  EXPECT_EQ(get_record_word35(faces[1]), -1);
  EXPECT_EQ(rec_subtype(rec_end(faces[0])), TEXTURE_SPACE);
  auto sizes = set_sizes(context_of(g));
  EXPECT_EQ(sizes[get_record_word34(faces[0])], 2);
  EXPECT_EQ(sizes[get_record_word34(faces[1])], 10);
  texture_spaces_free(&ts);
  EXPECT_TRUE(ts.entries.empty());
}

TEST_F(ShellOutputTest, NormalAngleSplitsAFoldBeyondTheLimit) {
  struct Case {
    double fold_deg;
    int normal_angle;
    std::size_t faces;
  } cases[] = {{20.0, 1, 1}, {30.0, 1, 2}, {30.0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fold_deg);
    const double a = c.fold_deg * std::acos(-1.0) / 180.0;
    const float y = static_cast<float>(-std::cos(a)), z = static_cast<float>(std::sin(a));
    tri({0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, 1);
    tri({1, 0, 0}, {0, 0, 0}, {0.5f, y, z}, 1);
    build();
    params.normal_angle = c.normal_angle;
    params.cos_limit = 0.9;  // about 25.8 degrees
    int err = 0;
    int32_t* g = shells_output_objects(&shells, params, &err, &ctx, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(children_of_kind(g, ICSURF).size(), c.faces);
    mesh_context_free(context_of(g));
    next_case();
  }
}

TEST_F(ShellOutputTest, OffsetAndHollowingShellsOnlyInTheSingleObject) {
  struct Case {
    int bit;
    bool single;
    bool merge;  // the inner shell lies inside the outer one and is merged
    std::size_t groups;
    uint32_t tris;  // of the first object
  } cases[] = {
      {2, false, false, 1, 12},  {41, false, false, 1, 12}, {2, true, false, 1, 24},
      {41, true, false, 1, 24},  {2, false, true, 1, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bit * 10 + c.single);
    cube(0, 10, 1);
    cube(c.merge ? 2 : 20, 2, 2, c.bit);
    build();
    ASSERT_EQ(shells.count, 2);
    if (c.merge) shells_merge_inner(&shells, &ctx);
    int err = 0;
    int32_t* g = c.single ? shells_output_single(&shells, params, &err, &ctx, nullptr)
                          : shells_output_objects(&shells, params, &err, &ctx, nullptr);
    ASSERT_NE(g, nullptr);
    auto groups = child_records(model_buffer);
    ASSERT_EQ(groups.size(), c.groups);
    EXPECT_EQ(context_of(groups[0])->tri_count, c.tris);
    EXPECT_EQ(get_record_word70(groups[0]), c.single ? 2 : 1);
    for (int32_t* x : groups) mesh_context_free(context_of(x));
    next_case();
  }
}

TEST_F(ShellOutputTest, HeldSetIsReleasedWithItsNewStamp) {
  cube(0, 1, 6);
  build();
  shell_output_state().held_set = 6;
  int err = 0;
  int32_t* g = shells_output_objects(&shells, params, &err, &ctx, nullptr);
  ASSERT_NE(g, nullptr);
  auto faces = children_of_kind(g, ICSURF);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(shell_output_state().held_set, 0u);
  EXPECT_EQ(shell_output_state().held_stamp, static_cast<uint32_t>(get_record_word34(faces[0])));
}

TEST_F(ShellOutputTest, FloodCountsTheJoiningTrianglesWithErrors) {
  cube(0, 1, 2, 15);  // every triangle a duplicate
  build();
  int err = 0;
  ASSERT_NE(shells_output_objects(&shells, params, &err, &ctx, nullptr), nullptr);
  EXPECT_EQ(face_flood_error_counters[0], 11);  // all but the seed
  EXPECT_EQ(face_flood_error_counters[1], 0);
  face_flood_error_counters_reset();
  EXPECT_EQ(face_flood_error_counters[0], 0);
}

TEST_F(ShellOutputTest, ExhaustedMemoryEndsTheOutputWithTheErrorSet) {
  for (long n : {0L, 3L, 10L, 30L, 60L, 120L, 250L, 500L, 5000L}) {
    SCOPED_TRACE(n);
    cube(0, 1, 5);
    cube(5, 2, 8);
    build();
    int err = 0;
    mesh_alloc_fail_after(n);
    shells_output_objects(&shells, params, &err, &ctx, nullptr);
    mesh_alloc_fail_after(-1);
    const auto groups = child_records(model_buffer);
    if (n == 0) {
      EXPECT_EQ(err, 1);
    }
    if (n == 5000) {
      EXPECT_EQ(err, 0);
    }
    if (err == 0) {
      EXPECT_EQ(groups.size(), 2u);
      for (int32_t* g : groups) EXPECT_EQ(context_of(g)->tri_count, 12u);
    }
    for (int32_t* g : groups) mesh_context_free(context_of(g));
    next_case();
    expect_pools_empty();
  }
}

TEST_F(ShellOutputTest, FaceVariantsWriteFaceRecordsWithoutContexts) {
  for (bool sorted : {false, true}) {
    SCOPED_TRACE(sorted);
    auto big = cube(0, 1, 8);
    toptri_set_set_id(big[1], 7);
    toptri_set_set_id(big[0], 7);
    build();
    int err = 0;
    int32_t* g = sorted ? shells_output_faces_sorted(&shells, params, &err, &ctx, nullptr)
                        : shells_output_faces(&shells, params, &err, &ctx, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(rec_subtype(g), GROUP);
    EXPECT_EQ(get_record_word26_ptr(g), 0);
    auto objs = children_of_kind(g, POLYHD);
    ASSERT_EQ(objs.size(), 2u);
    int faces = 0;
    for (int32_t* o : objs) faces += count_children_of_subtype(o, FACE);
    EXPECT_EQ(faces, 12);
    if (sorted) {
      EXPECT_EQ(count_children_of_subtype(objs[0], FACE), 10);
    }
    next_case();
  }
}

// Shells whose floods left none of their triangles are not searched again,
// and the gap sets go into their objects without a search of the model: the
// objects, their names (past ten children of the model), faces, gap sets and
// records are those of searching every shell's box and the model. Copies of
// one triangle, copies lifted a little, and cubes among copies.
TEST_F(ShellOutputTest, PassingOverFinishedShellsGivesTheSearchedObjects) {
  struct Case {
    const char* name;
    int copies;
    float lift;
    bool cubes;
  };
  const Case cases[] = {{"identical", 14, 0.0f, false},
                        {"lifted", 14, 0.25f, false},
                        {"cubes among copies", 11, 0.0f, true}};
  for (const Case& c : cases) {
    std::vector<std::vector<int32_t>> outcome[2];
    for (int every = 0; every < 2; ++every) {
      SCOPED_TRACE(std::string(c.name) + (every ? ", every shell searched" : ""));
      if (c.cubes) {
        auto big = cube(0, 1, 5);
        toptri_set_set_id(big[0], 7);
        cube(0.5f, 1, 8);
      }
      for (int k = 0; k < c.copies; ++k) {
        const float z = c.lift * static_cast<float>(k);
        tri({0, 0, z}, {3, 0, z}, {0, 3, z}, 9);
      }
      build();
      for (int i = 0; i < shells.count; i += 3)
        ASSERT_NE(square_gap(&shells.records[i].gaps, 1.0f + float(i), 0.1f), nullptr);
      params.keep_triangles = true;  // lone triangles are objects too, as Verify keeps them
      modification_stamps_reset([] { return 1000u; });  // the same stamps in both runs
      shells_output_search_every_shell(every != 0);
      shells_output_search_model_for_gaps(every != 0);
      int err = 0;
      ASSERT_NE(shells_output_objects(&shells, params, &err, &ctx, nullptr), nullptr);
      shells_output_search_every_shell(false);
      shells_output_search_model_for_gaps(false);
      modification_stamps_reset();
      EXPECT_EQ(err, 0);
      std::size_t gap_sets = 0;
      for (int32_t* g : child_records(model_buffer)) {
        gap_sets += children_of_kind(g, INTERSET3).size();
        std::vector<int32_t> words(g, g + rec_totlen(g));
        set_record_word26_ptr(words.data(), 0);
        outcome[every].push_back(words);
        mesh_context_free(context_of(g));
      }
      EXPECT_GT(gap_sets, 1u);
      next_case();
    }
    EXPECT_GT(outcome[0].size(), 10u) << c.name;
    EXPECT_TRUE(outcome[0] == outcome[1]) << c.name;
  }
  expect_pools_empty();
}

// Shells of several faces whose boxes hold most of the tree: their seeds taken
// from their members in the walk's order give the objects, faces and marks of
// searching every shell's box. Nested cubes on one corner, bars across one
// axis, and a soup of random cubes whose triangles are in random sets.
TEST_F(ShellOutputTest, MembersInWalkOrderGiveTheSearchedObjects) {
  struct Case {
    const char* name;
    int shape;  // 0 nested, 1 bars across an axis, 2 random soup
    int normal_angle;
  };
  const Case cases[] = {{"nested cubes", 0, 1},
                        {"bars across one axis", 1, 1},
                        {"random soup", 2, 0},
                        {"random soup, split by normals", 2, 1}};
  for (const Case& c : cases) {
    std::vector<std::vector<int32_t>> outcome[2];
    std::vector<uint32_t> marks[2];
    std::vector<std::vector<float>> triangles[2];
    for (int every = 0; every < 2; ++every) {
      SCOPED_TRACE(std::string(c.name) + (every ? ", every shell searched" : ""));
      std::mt19937 random(17);
      add_shapes(c.shape, random);
      build();
      params.normal_angle = c.normal_angle;
      params.cos_limit = 0.9;
      params.keep_triangles = true;
      modification_stamps_reset([] { return 1000u; });  // the same stamps in both runs
      shells_output_search_every_shell(every != 0);
      int err = 0;
      ASSERT_NE(shells_output_objects(&shells, params, &err, &ctx, nullptr), nullptr);
      shells_output_search_every_shell(false);
      modification_stamps_reset();
      EXPECT_EQ(err, 0);
      take_made_objects(&ctx, &marks[every], &outcome[every], &triangles[every]);
      next_case();
    }
    EXPECT_GT(outcome[0].size(), 10u) << c.name;
    EXPECT_TRUE(outcome[0] == outcome[1]) << c.name;
    EXPECT_TRUE(triangles[0] == triangles[1]) << c.name;
    EXPECT_EQ(marks[0].size(), 480u) << c.name;
    EXPECT_TRUE(marks[0] == marks[1]) << c.name;
  }
  expect_pools_empty();
}

// The check that a shell's box search enters the leaves of all its triangles
// gives on all cores what it gives member after member, and the members'
// leaves found without starting every record of the tree first what they
// give with it: the same shells seeded from their members (some, not all),
// objects, object triangles and marks. Nested cubes, bars across one axis and a random soup in three sets,
// every third shell's box shrunk.
TEST_F(ShellOutputTest, BoxChecksOnAllCoresSeedTheShellsOfOneAfterAnother) {
  std::size_t seeded[2] = {}, shell_count = 0;
  for (int shape = 0; shape < 3; ++shape) {
    std::vector<std::vector<int32_t>> outcome[2];
    std::vector<uint32_t> marks[2];
    std::vector<std::vector<float>> triangles[2];
    for (int at_once = 0; at_once < 2; ++at_once) {
      SCOPED_TRACE(testing::Message() << "shape " << shape << (at_once ? ", on all cores" : ""));
      std::mt19937 random(23);
      add_shapes(shape, random);
      build();
      // Every third shell's box shrunk to its lowest corner: its search
      // enters few of its leaves.
      for (int32_t i = 0; i < shells.count; i += 3)
        for (int a = 0; a < 3; ++a) shells.records[i].box[a + 3] = shells.records[i].box[a];
      if (at_once == 0) shell_count += static_cast<std::size_t>(shells.count);
      params.keep_triangles = true;
      modification_stamps_reset([] { return 1000u; });  // the same stamps in both runs
      const std::size_t before = shells_output_parallel_enters_from(at_once ? 1 : SIZE_MAX);
      const bool unseen = shells_output_unseen_start(at_once == 0);
      const std::size_t seeded_before = shells_output_member_seeded();
      int err = 0;
      ASSERT_NE(shells_output_objects(&shells, params, &err, &ctx, nullptr), nullptr);
      seeded[at_once] += shells_output_member_seeded() - seeded_before;
      shells_output_parallel_enters_from(before);
      shells_output_unseen_start(unseen);
      modification_stamps_reset();
      EXPECT_EQ(err, 0);
      take_made_objects(&ctx, &marks[at_once], &outcome[at_once], &triangles[at_once]);
      next_case();
    }
    EXPECT_GT(outcome[0].size(), 10u) << shape;
    EXPECT_TRUE(outcome[0] == outcome[1]) << shape;
    EXPECT_TRUE(triangles[0] == triangles[1]) << shape;
    EXPECT_TRUE(marks[0] == marks[1]) << shape;
  }
  EXPECT_EQ(seeded[0], seeded[1]);
  EXPECT_GT(seeded[0], 0u);
  EXPECT_LT(seeded[0], shell_count);
  expect_pools_empty();
}

// A big face's records in order without those of triangles that have none,
// gathered in one pass as when counted first: none missing, runs of them
// missing, some missing at random.
TEST(FaceRecordsTest, OnePassGivesTheCountedRecords) {
  constexpr std::size_t n = 100000;
  std::vector<TopoTriangle> tris(n);
  std::vector<TriRecord> recs(n);
  std::vector<TopoTriangle*> ptrs(n);
  struct Case {
    const char* name;
    std::size_t from, to;  // triangles without a record
    int every;             // and each every-th one (0: none)
  };
  const Case cases[] = {{"all kept", 0, 0, 0},
                        {"a run missing", 20000, 50000, 0},
                        {"the first missing, some at random", 0, 1, 7},
                        {"all missing", 0, n, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(3);
    std::vector<TriRecord*> expected;
    for (std::size_t i = 0; i < n; ++i) {
      ptrs[i] = &tris[i];
      const bool none = (i >= c.from && i < c.to) || (c.every && random() % c.every == 0);
      tris[i].rec = none ? nullptr : &recs[i];
      if (!none) expected.push_back(&recs[i]);
    }
    std::vector<TriRecord*> got[2];
    for (int one = 0; one < 2; ++one) {
      const bool before = shells_output_gather_records_in_one_pass(one != 0);
      got[one] = face_records_in_order(ptrs.data(), n);
      shells_output_gather_records_in_one_pass(before);
    }
    EXPECT_TRUE(got[0] == expected);
    EXPECT_TRUE(got[1] == expected);
  }
}

// Calls fn with the 4^level triangles of a's, b's, c's triangle cut at the
// sides' middles, each turned as the whole.
template <class Fn>
void subdivide(Pt a, Pt b, Pt c, int level, const Fn& fn) {
  if (level == 0) return fn(a, b, c);
  auto mid = [](Pt p, Pt q) { return Pt{(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2}; };
  const Pt ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
  subdivide(a, ab, ca, level - 1, fn);
  subdivide(ab, b, bc, level - 1, fn);
  subdivide(ca, bc, c, level - 1, fn);
  subdivide(ab, bc, ca, level - 1, fn);
}

// The objects are oriented at the same time: they end as oriented one after
// another (the order failures injected by count need). Closed boxes of 768
// triangles each, their corners turned and swapped at random.
TEST_F(ShellOutputTest, ObjectsOrientedAtOnceEndAsOneAfterAnother) {
  std::vector<std::vector<float>> corners[2];
  std::vector<std::vector<uint64_t>> bits[2];  // in id order (the ids go on counting)
  for (int serial = 0; serial < 2; ++serial) {
    SCOPED_TRACE(serial ? "one after another" : "at once");
    std::mt19937 random(5);
    for (int k = 0; k < 6; ++k)
      for_each_box_triangle(cube_box(3.0f * float(k), 1.0f + 0.1f * float(k)), [&](Pt a, Pt b, Pt c) {
        subdivide(a, b, c, 3, [&](Pt p, Pt q, Pt r) {
          switch (random() % 4) {
            case 0: tri(p, q, r, 5); break;
            case 1: tri(q, r, p, 5); break;
            case 2: tri(p, r, q, 5); break;
            default: tri(r, q, p, 5); break;
          }
        });
      });
    build();
    ASSERT_EQ(shells.count, 6);
    if (serial) mesh_alloc_fail_after(LONG_MAX);
    int err = 0;
    int32_t* last = shells_output_objects(&shells, params, &err, &ctx, nullptr);
    mesh_alloc_fail_after(-1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(err, 0);
    for (int32_t* g : child_records(model_buffer)) {
      MeshContext* oc = context_of(g);
      std::vector<float> cs;
      tree_for_each_triangle(oc->tree, oc, [&](TopoTriangle* t) {
        for (const MeshVertex* v : t->v) cs.insert(cs.end(), vertex_point(v), vertex_point(v) + 3);
        cs.insert(cs.end(), t->normal, t->normal + 3);
        return true;
      });
      corners[serial].push_back(cs);
      bits[serial].emplace_back();
      for (const auto& [id, w] : triangle_status_bits(oc)) bits[serial].back().push_back(w);
      mesh_context_free(oc);
    }
    next_case();
  }
  ASSERT_EQ(corners[0].size(), 6u);
  std::size_t flipped = 0;
  for (const auto& object : bits[1])
    for (uint64_t w : object) flipped += w >> TRI_BIT_FLIP_PARITY & 1u;
  EXPECT_GT(flipped, 1000u);
  EXPECT_TRUE(corners[0] == corners[1]);
  EXPECT_TRUE(bits[0] == bits[1]);
  expect_pools_empty();
}

// A run without correction starts its objects' orientations from one walk
// each: the objects end as from a walk each for the marks, the flip
// parities and the normals. Stale bits on every triangle, one box of
// hollowing triangles; at once and one after another.
TEST_F(ShellOutputTest, KeptObjectsStartedInOneWalkEndAsFromAWalkEach) {
  std::vector<std::vector<float>> corners[2];
  std::vector<std::vector<uint64_t>> bits[2];
  for (int serial = 0; serial < 2; ++serial)
    for (int fused = 0; fused < 2; ++fused) {
      SCOPED_TRACE(testing::Message() << "serial " << serial << " fused " << fused);
      std::mt19937 random(9);
      for (int k = 0; k < 4; ++k)
        for_each_box_triangle(cube_box(3.0f * float(k), 1.0f + 0.1f * float(k)), [&](Pt a, Pt b, Pt c) {
          subdivide(a, b, c, 3, [&](Pt p, Pt q, Pt r) {
            if (random() % 3 == 0)
              tri(r, q, p, 5);
            else
              tri(p, q, r, 5);
          });
        });
      build();
      ASSERT_EQ(shells.count, 4);
      int n = 0;
      tree_for_each_triangle(ctx.tree, &ctx, [&](TopoTriangle* t) {
        if (n % 3 == 0) toptri_set_bit(t, TRI_BIT_FLIP_PARITY);
        if (n % 5 == 0) toptri_set_bit(t, TRI_BIT_INVERTED_NORMAL);
        if (n % 7 == 0) toptri_set_bit(t, TRI_BIT_ORIENT_TURN);
        if (t->v[0]->x >= 5.5f && t->v[0]->x <= 8.5f) toptri_set_bit(t, TRI_BIT_HOLLOWING);
        t->mark = n % 4;
        ++n;
        return true;
      });
      params.keep_triangles = true;
      const bool before = shells_output_fused_orient_start(fused != 0);
      if (serial) mesh_alloc_fail_after(LONG_MAX);
      int err = 0;
      int32_t* last = shells_output_objects(&shells, params, &err, &ctx, nullptr);
      mesh_alloc_fail_after(-1);
      shells_output_fused_orient_start(before);
      ASSERT_NE(last, nullptr);
      EXPECT_EQ(err, 0);
      std::vector<float> cs;
      std::vector<uint64_t> ws;
      for (int32_t* g : child_records(model_buffer)) {
        MeshContext* oc = context_of(g);
        tree_for_each_triangle(oc->tree, oc, [&](TopoTriangle* t) {
          for (const MeshVertex* v : t->v) cs.insert(cs.end(), vertex_point(v), vertex_point(v) + 3);
          cs.insert(cs.end(), t->normal, t->normal + 3);
          cs.push_back(static_cast<float>(t->mark));
          return true;
        });
        for (const auto& [id, w] : triangle_status_bits(oc)) ws.push_back(w);
        mesh_context_free(oc);
      }
      corners[fused].push_back(cs);
      bits[fused].push_back(ws);
      next_case();
    }
  ASSERT_EQ(corners[1].size(), 2u);
  EXPECT_FALSE(corners[1][0].empty());
  EXPECT_TRUE(corners[0] == corners[1]);
  EXPECT_TRUE(bits[0] == bits[1]);
  expect_pools_empty();
}


// An object without an open edge skips the walk for its outline: every
// shell's outline is the walk's, with one thread and with eight. Closed and
// holed boxes, of a few triangles and of more than one core checks.
TEST_F(ShellOutputTest, ObjectsWithoutOpenEdgesHaveTheWalkedOutlines) {
  using Outlines = std::vector<std::vector<float>>;  // of each shell: its polygons' points
  Outlines want;
  for (int threads : {1, 8})
    for (int walk = 1; walk >= 0; --walk) {
      SCOPED_TRACE(testing::Message() << threads << " threads" << (walk ? ", walked" : ""));
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      for (int box = 0; box < 4; ++box) {
        const bool holed = box % 2 == 1;
        int m = 0;
        for_each_box_triangle(cube_box(4.0f * float(box), 2.0f), [&](Pt a, Pt b, Pt c) {
          subdivide(a, b, c, box < 2 ? 0 : 6, [&](Pt p, Pt q, Pt r) {
            if (!(holed && m++ % 997 == 0)) tri(p, q, r, 5);
          });
        });
      }
      build();
      ASSERT_EQ(shells.count, 4);
      const bool before = shells_output_walk_closed_outlines(walk != 0);
      int err = 0;
      ASSERT_NE(shells_output_objects(&shells, params, &err, &ctx, nullptr), nullptr);
      shells_output_walk_closed_outlines(before);
      EXPECT_EQ(err, 0);
      Outlines got;
      int open = 0;
      for (int32_t i = 0; i < shells.count; ++i) {
        std::vector<float> points;
        for (const PolygonNode* n = shells.records[i].outline; n; n = n->next) {
          for (int32_t j = 0; j < n->polygon->count; ++j)
            points.insert(points.end(), n->polygon->points[j].pos, n->polygon->points[j].pos + 3);
          points.push_back(-1.0f);
        }
        open += points.empty() ? 0 : 1;
        got.push_back(points);
      }
      EXPECT_EQ(open, 2);
      if (want.empty())
        want = got;
      else
        EXPECT_TRUE(got == want);
      rec_for_each_child(model_buffer, [](int32_t* g) {
        mesh_context_free(context_of(g));
        return true;
      });
      next_case();
    }
  expect_pools_empty();
}

}  // namespace

}  // namespace mesh_shell_output_test
