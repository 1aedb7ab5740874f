#include "core/finders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/core_defaults.h"
#include "core/core_state.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tests/curve_service_fakes.h"
#include "core/tree_edit.h"

namespace core_finders_test {

namespace {

// A record to build: kind, name, mark state, children or points.
struct Rec {
  int32_t lt = NODE, st = 0;
  std::string name;
  int mark = 1;  // 1 marked, 0 unmarked
  std::vector<Rec> kids;
  std::vector<float> pts;
};

Rec node(int32_t st, std::string name, std::vector<Rec> kids = {}, int mark = 1) {
  return {NODE, st, std::move(name), mark, std::move(kids), {}};
}
Rec pts(int32_t lt, int32_t st, std::vector<float> p, int mark = 1, std::string name = "") {
  return {lt, st, std::move(name), mark, {}, std::move(p)};
}
// A triangle FACE.
Rec face(float x0, float y0, float z0, float x1, float y1, float z1, int mark = 1) {
  return pts(POLYG3, FACE, {x0, y0, z0, x1, y0, z0, x1, y1, z1}, mark);
}

std::vector<int32_t> build(const Rec& s) {
  std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(s.st)), 0);
  init_record(r.data(), s.lt, s.st);
  r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
  if (!s.name.empty()) set_record_name(r.data(), s.name.c_str());
  set_record_flag_byte(r.data(), s.mark ? DRAW_VISIBLE : DRAW_SHADED);
  if (s.lt == NODE) {
    for (const Rec& k : s.kids) {
      std::vector<int32_t> c = build(k);
      r.insert(r.end(), c.begin(), c.end());
    }
  } else {
    for (float f : s.pts) r.push_back(float_word(f));
  }
  r[W_DATALEN] = static_cast<int32_t>(r.size()) - rec_headlen(r.data());
  return r;
}

// The model: a fresh ROOT in model_buffer with the given children.
int32_t* make_model(const std::vector<Rec>& kids) {
  model_block_init();
  for (const Rec& k : kids) {
    std::vector<int32_t> c = build(k);
    EXPECT_NE(lastinsert(model_buffer, model_buffer, c.data()), nullptr);
  }
  return model_buffer;
}

std::vector<int32_t*> children(int32_t* list) {
  std::vector<int32_t*> v;
  if (rec_listtype(list) != NODE) return v;
  for (int32_t* c = rec_data(list); c < rec_end(list); c = rec_end(c)) v.push_back(c);
  return v;
}

std::vector<std::string> names(int32_t* list) {
  std::vector<std::string> v;
  for (int32_t* c : children(list)) v.emplace_back(get_record_name(c));
  return v;
}

// The first record of the tree (depth first) with that name.
int32_t* named(int32_t* tree, const std::string& name) {
  if (tree != model_buffer && get_record_name(tree) == name) return tree;
  for (int32_t* c : children(tree))
    if (int32_t* f = named(c, name)) return f;
  return nullptr;
}

std::string name_of(const int32_t* r) { return r ? get_record_name(r) : "(null)"; }

struct Finders : ::testing::Test {
  void SetUp() override {
    reset();
    install_curve_service_fakes();
  }
  void TearDown() override { reset(); }
  static void reset() {
    core_state_reset();
  }
};

// ---- By name ------------------------------------------------------------------------

TEST_F(Finders, ChildByNameFromStartAndFromEnd) {
  int32_t* model = make_model({node(MODEL, "twin", {pts(POLYL3, LINESET, {0, 0, 0}, 1, "first")}),
                               node(MODEL, "other"),
                               node(MODEL, "twin", {pts(POLYL3, LINESET, {0, 0, 0}, 1, "second")})});
  int32_t* out = nullptr;
  ASSERT_EQ(find_child_by_name(&out, model, "twin"), 1);
  EXPECT_EQ(name_of(children(out)[0]), "first");
  ASSERT_EQ(find_child_by_name_from_end(&out, model, "twin"), 1);
  EXPECT_EQ(name_of(children(out)[0]), "second");

  out = model;
  EXPECT_EQ(find_child_by_name(&out, model, "Twin"), 0);  // case-sensitive
  EXPECT_EQ(find_child_by_name(&out, model, "twi"), 0);
  EXPECT_EQ(find_child_by_name_from_end(&out, model, "none"), 0);
  EXPECT_EQ(find_child_by_name(&out, nullptr, "twin"), 0);
  EXPECT_EQ(out, model);
  int32_t* empty = named(model, "other");
  EXPECT_EQ(find_child_by_name(&out, empty, "twin"), 0);
  EXPECT_EQ(find_child_by_name_from_end(&out, empty, "twin"), 0);
}

// ---- By kind --------------------------------------------------------------------------

TEST_F(Finders, KindCodes) {
  const std::vector<int32_t> blend = build(node(BLEND, ""));
  struct Case {
    int32_t code;
    bool match;
  } cases[] = {{SURFACE, true}, {BLEND, true}, {BUILD, false}, {LINESET, false}, {ROOT, false}};
  for (const Case& c : cases) EXPECT_EQ(record_matches_kind(blend.data(), c.code), c.match) << c.code;
}

TEST_F(Finders, FirstInGroupAndNextOfType) {
  int32_t* model = make_model(
      {node(MODEL, "g",
            {pts(POLYL3, LINESET, {0, 0, 0}, 1, "curve"), node(POLYHD, "mesh", {face(0, 0, 0, 1, 1, 1)}),
             node(BLEND, "blend"), node(BUILD, "build"), node(BLEND, "blend2")}),
       pts(POLYL3, LINESET, {0, 0, 0}, 1, "loose"), node(MODEL, "empty")});
  int32_t* curve = named(model, "curve");
  struct Case {
    int32_t code;
    const char* expect;  // null: not found
  } cases[] = {{SURFACE, "blend"}, {POLYHD, "mesh"}, {BUILD, "build"}, {LINESET, "curve"},
               {ROOT, nullptr}, {MATERIAL, nullptr}};
  for (const Case& c : cases) {
    int32_t* r = curve;
    EXPECT_EQ(find_first_in_group(&r, model, c.code), c.expect ? 1 : 0) << c.code;
    EXPECT_EQ(name_of(r), c.expect ? c.expect : "curve") << c.code;
  }

  // A direct child of the model has no group; an empty group has no children.
  int32_t* r = named(model, "loose");
  EXPECT_EQ(find_first_in_group(&r, model, LINESET), 0);
  r = named(model, "empty");
  EXPECT_EQ(find_first_in_group(&r, model, 0), 0);
  r = model;
  EXPECT_EQ(find_first_in_group(&r, model, SURFACE), 0);

  // Next of type steps through the siblings, then starts again in the group.
  r = named(model, "blend");
  const char* expect[] = {"build", "blend2", "blend", "build"};
  for (const char* e : expect) {
    ASSERT_EQ(find_next_of_type(&r, model, SURFACE), 1);
    EXPECT_EQ(name_of(r), e);
  }
  r = named(model, "blend");
  ASSERT_EQ(find_next_of_type(&r, model, BLEND), 1);
  EXPECT_EQ(name_of(r), "blend2");
  // A GROUP is not an object: its first match.
  r = named(model, "g");
  ASSERT_EQ(find_next_of_type(&r, model, SURFACE), 1);
  EXPECT_EQ(name_of(r), "blend");
}

TEST_F(Finders, NextMarkedSurfaceWalksTheModel) {
  int32_t* model = make_model(
      {node(MODEL, "g1",
            {node(BUILD, "s1"), pts(POLYL3, LINESET, {0, 0, 0}, 1, "c"), node(BUILD, "s2", {}, 0),
             node(BLEND, "s3")}),
       node(MODEL, "none", {pts(POLYL3, LINESET, {0, 0, 0}, 1, "c2")}),
       node(BUILD, "s0"),  // a surface right under the model
       node(MODEL, "g2", {node(POLYHD, "mesh"), node(SWEEP, "s4")}),
       node(SCENE, "SCENE", {node(LIGHTOBJ, "")})});
  struct Case {
    const char* skip;
    std::vector<std::string> expect;
  } cases[] = {{nullptr, {"s1", "s3", "s0", "s4"}}, {"s3", {"s1", "s0", "s4"}}, {"s0", {"s1", "s3", "s4"}}};
  for (const Case& c : cases) {
    const int32_t* skip = c.skip ? named(model, c.skip) : nullptr;
    std::vector<std::string> got;
    for (int32_t* r = find_next_marked_surface(model, skip, model); r && got.size() < 10;
         r = find_next_marked_surface(r, skip, model))
      got.push_back(name_of(r));
    EXPECT_EQ(got, c.expect) << (c.skip ? c.skip : "no skip");
  }
  EXPECT_EQ(find_next_marked_surface(rec_end(model), nullptr, model), nullptr);
}

// ---- By position -------------------------------------------------------------------------

TEST_F(Finders, BoundingRecordIsTheLastOfItsName) {
  int32_t* model = make_model({node(MODEL, "g1", {node(BOUNDING, "box"), node(BOUNDING, "other")}),
                               node(MODEL, "g2", {node(BUILD, "box"), node(BOUNDING, "box")}),
                               node(MODEL, "g3", {node(BUILD, "x")})});
  int32_t* out = nullptr;
  find_bounding_record(model, "box", &out);
  EXPECT_EQ(out, children(named(model, "g2"))[1]);
  int32_t* keep = model;
  find_bounding_record(model, "nothing", &keep);
  EXPECT_EQ(keep, model);
}

TEST_F(Finders, PrecedingSurface) {
  int32_t* model = make_model(
      {node(MODEL, "g",
            {pts(POLYL3, LINESET, {0, 0, 0}, 1, "lead"), node(BUILD, "s1"),
             node(CURVESET, "cs", {pts(POLYL3, SECTION, {0, 0, 0}, 1, "sec")}),
             node(BLEND, "s2", {pts(BSP_CTRL3, CONTROL, {0, 0, 0}, 1, "row")}),
             node(INTERSET2, "trims", {pts(POLYL2, INTER, {0, 0}, 1, "trim")}),
             node(POLYHD, "mesh")})});
  struct Case {
    const char* from;
    const char* expect;
  } cases[] = {{"trim", "s2"}, {"row", "s2"}, {"trims", "s2"}, {"sec", "s1"},
               {"cs", "s1"},   {"s1", "s1"},  {"mesh", "mesh"}, {"lead", nullptr},
               {"g", nullptr}};
  for (const Case& c : cases)
    EXPECT_EQ(name_of(find_preceding_surface(named(model, c.from), model)),
              c.expect ? c.expect : "(null)")
        << c.from;
  std::vector<int32_t> outside = build(node(BUILD, "x", {pts(BSP_CTRL3, CONTROL, {0, 0, 0})}));
  EXPECT_EQ(find_preceding_surface(outside.data(), model), nullptr);
  EXPECT_EQ(find_preceding_surface(model, model), nullptr);
}

// ---- Collectors -----------------------------------------------------------------------------

TEST_F(Finders, CollectMarkedObjects) {
  int32_t* model = make_model(
      {node(MODEL, "g",
            {node(BUILD, "s1", {pts(BSP_CTRL3, CONTROL, {1, 2, 3})}),
             node(INTERSET2, "trims", {pts(POLYL2, INTER, {0, 0}, 1, "trim")}),
             node(TEXTURE_SPACE, "tex"), pts(POLYL3, LINESET, {0, 0, 0}, 1, "loose"),
             node(BLEND, "hidden", {}, 0), node(INTERSET2, "t2", {pts(POLYL2, INTER, {0, 0}, 0, "x")}),
             pts(POLYL3, LINESET, {0, 0, 0}, 0, "unmarked"),
             node(CURVESET, "cs", {pts(POLYL3, SECTION, {0, 0, 0}, 1, "sec"),
                                   pts(POLYL3, SECTION, {0, 0, 0}, 0, "sec2")})})});
  std::vector<int32_t> out(4000, 0);
  ASSERT_EQ(collect_marked_objects(model, out.data(), out.size(), 1), 1);
  EXPECT_EQ(rec_subtype(out.data()), GROUP);
  std::vector<int32_t*> top = children(out.data());
  ASSERT_EQ(top.size(), 4u);
  EXPECT_EQ(rec_subtype(top[0]), DRAWING);
  EXPECT_EQ(names(top[0]), (std::vector<std::string>{"loose", "sec"}));
  EXPECT_EQ(name_of(top[1]), "s1");
  EXPECT_EQ(rec_datalen(top[1]), rec_datalen(named(model, "s1")));
  EXPECT_EQ(name_of(top[2]), "trims");
  EXPECT_EQ(name_of(top[3]), "tex");

  // A block too small takes what fits and says so; nothing is written past it.
  const std::size_t small = 2 * 99 + 50;
  std::vector<int32_t> tight(small + 16, -7);
  EXPECT_EQ(collect_marked_objects(model, tight.data(), small, 1), 0);
  EXPECT_LE(static_cast<std::size_t>(rec_totlen(tight.data())), small);
  for (std::size_t i = small; i < tight.size(); ++i) EXPECT_EQ(tight[i], -7);
  EXPECT_EQ(collect_marked_objects(model, tight.data(), 100, 1), 0);
}

TEST_F(Finders, CollectMarked3d) {
  int32_t* model = make_model(
      {node(MODEL, "g",
            {node(POLYHD, "mesh", {face(0, 0, 0, 1, 1, 1)}), node(LINESET, "l3"),
             node(INTERSET2, "trims"), node(TEXTURE_SPACE, "tex"),
             node(CURVESET3D, "cs", {pts(POLYL3, SECTION, {0, 0, 0}, 1, "in"),
                                     pts(POLYL3, SECTION, {0, 0, 0}, 0, "out"),
                                     pts(POLYL2, SECTION, {0, 0}, 1, "flat")}),
             node(CURVESET3D, "nothing", {pts(POLYL3, SECTION, {0, 0, 0}, 0, "out2")}),
             node(CURVESET, "two", {pts(POLYL2, SECTION, {0, 0}, 1, "f2")}),
             node(POINTCLOUD, "cloud", {pts(POLYL3, PDATA, {1, 1, 1})}, 0)})});
  std::vector<int32_t> out(4000, 0);
  ASSERT_EQ(collect_marked_objects_3d(model, out.data(), out.size(), 1), 1);
  EXPECT_EQ(names(out.data()), (std::vector<std::string>{"mesh", "trims", "tex", "cs"}));
  EXPECT_EQ(names(children(out.data())[3]), (std::vector<std::string>{"in"}));
}

TEST_F(Finders, WireframeOfMarkedObjectsTakesMarked3dCurves) {
  // 70,000 points: the output list must grow past its 200,000 words.
  std::vector<float> many(3 * 70000, 1.5f);
  int32_t* model = make_model({node(
      MODEL, "g",
      {node(CURVESET3D, "cs", {pts(POLYL3, SECTION, {1, 2, 3}, 1, "a"), pts(POLYL3, SECTION, {4, 5, 6}, 0, "b"),
                               pts(POLYL3, SECTION, many, 1, "big")}),
       node(CURVESET, "flat", {pts(POLYL2, SECTION, {1, 2}, 1, "c")}),
       node(POLYHD, "mesh", {face(0, 0, 0, 1, 1, 1)}),
       node(BUILD, "surf", {pts(BSP_CTRL3, CONTROL, {0, 0, 0})})})});
  int32_t* out = nullptr;
  std::size_t cap = 0;
  wireframe_of_marked_objects(model, &out, &cap, 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(rec_subtype(out), INTERSET3);
  EXPECT_GE(cap, static_cast<std::size_t>(rec_totlen(out)));
  EXPECT_GT(cap, kSurfaceBufferWords);
  EXPECT_EQ(names(out), (std::vector<std::string>{"a", "big"}));
  // Without the start flag the curves are added to the same list.
  wireframe_of_marked_objects(model, &out, &cap, 0);
  EXPECT_EQ(children(out).size(), 4u);
  free_words(out);
}

// A surface whose wireframe cannot be built (as B-spline surfaces answer for
// now) gives no curves, and the collectors say so while still taking
// everything else.
TEST_F(Finders, CollectorsSayWhenASurfaceGivesNoWireframe) {
  int32_t* model = make_model(
      {node(MODEL, "g",
            {node(CURVESET3D, "cs", {pts(POLYL3, SECTION, {1, 2, 3}, 1, "a")}),
             node(BUILD, "surf", {pts(BEZ_CTRL3, CONTROL, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0})})})});
  int32_t* out = nullptr;
  std::size_t cap = 0;
  EXPECT_EQ(wireframe_of_marked_objects(model, &out, &cap, 1), 0);
  EXPECT_EQ(names(out), (std::vector<std::string>{"a"}));
  EXPECT_EQ(build_snap_buffer(model, &out, &cap, 1), 0);
  EXPECT_EQ(names(out), (std::vector<std::string>{"a"}));
  int32_t* without = make_model({node(MODEL, "g", {node(CURVESET3D, "cs", {pts(POLYL3, SECTION, {1, 2, 3})})})});
  EXPECT_EQ(wireframe_of_marked_objects(without, &out, &cap, 1), 1);
  EXPECT_EQ(build_snap_buffer(without, &out, &cap, 1), 1);
  free_words(out);
}

// Its box is unknown: no answer, the cached box kept, and the same for the
// groups that hold it; a cached box is still used.
TEST_F(Finders, BoxOfASurfaceWithoutWireframeIsUnknown) {
  int32_t* model = make_model(
      {node(MODEL, "g",
            {node(BUILD, "surf", {pts(BEZ_CTRL3, CONTROL, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0})}),
             node(CURVESET3D, "cs", {pts(POLYL3, SECTION, {1, 2, 3, 4, 5, 6})})})});
  int32_t* group = children(model)[0];
  int32_t* surf = children(group)[0];
  float box[6];
  EXPECT_EQ(record_box(surf, box), 0);
  EXPECT_FALSE(get_record_cached_bbox(surf, box));
  EXPECT_EQ(record_box(group, box), 0);
  const float cached[6] = {-1, -2, -3, 1, 2, 3};
  set_record_cached_bbox(surf, cached);
  ASSERT_EQ(record_box(surf, box), 1);
  EXPECT_EQ(std::vector<float>(box, box + 6), std::vector<float>(cached, cached + 6));
  set_bbox_force_recompute(1);  // not trusted: unknown again, yet kept
  EXPECT_EQ(record_box(surf, box), 0);
  set_bbox_force_recompute(0);
  ASSERT_TRUE(get_record_cached_bbox(surf, box));
  EXPECT_EQ(box[0], -1.0f);
}

TEST_F(Finders, SnapBufferTakesPolygonsAndSampledCurves) {
  int32_t* model = make_model(
      {node(MODEL, "g",
            {node(POLYHD, "mesh", {face(0, 0, 0, 1, 1, 1), face(1, 1, 1, 2, 2, 2)}),
             node(POLYHD, "hidden", {face(0, 0, 0, 1, 1, 1)}, 0),
             node(CURVESET3D, "cs", {pts(BSP_CURV3, SECTION, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}, 1, "spline"),
                                     pts(POLYL3, SECTION, {0, 0, 0, 1, 1, 1}, 1, "poly"),
                                     pts(POLYL3, SECTION, {0, 0, 0}, 0, "off")}),
             node(INTERSET2, "trims", {pts(POLYL2, INTER, {0, 0, 1, 1})})})});
  int32_t* out = nullptr;
  std::size_t cap = 0;
  build_snap_buffer(model, &out, &cap, 1);
  ASSERT_NE(out, nullptr);
  std::vector<int32_t*> got = children(out);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(rec_subtype(got[0]), FACE);
  EXPECT_EQ(rec_subtype(got[1]), FACE);
  EXPECT_EQ(rec_listtype(got[2]), POLYL3);  // the spline, sampled
  EXPECT_GT(rec_datalen(got[2]), 3 * 2);
  EXPECT_EQ(name_of(got[3]), "poly");
  EXPECT_EQ(rec_datalen(got[3]), 6);
  free_words(out);
}

TEST_F(Finders, SnapBufferSwitchesOffWhenItCannotGrow) {
  std::vector<float> many(3 * 20000, 1.0f);  // 60,000 words: more than the 30,000 at start
  int32_t* model = make_model({node(MODEL, "g", {node(CURVESET3D, "cs", {pts(POLYL3, SECTION, many)})})});
  int32_t* out = nullptr;
  std::size_t cap = 0;
  testing::internal::CaptureStderr();
  alloc_simulate_failure_from(100000);
  build_snap_buffer(model, &out, &cap, 1);
  alloc_simulate_failure_from(0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("note: not enough memory for snap buffer"),
            std::string::npos);
  EXPECT_FALSE(snap_buffer_enabled());
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(rec_datalen(out), 0);
  build_snap_buffer(model, &out, &cap, 0);  // switched off: adds nothing
  EXPECT_EQ(rec_datalen(out), 0);
  free_words(out);
}

// ---- Special groups ---------------------------------------------------------------------------

TEST_F(Finders, OrderSpecialGroups) {
  struct Case {
    std::vector<std::string> before, after;
  } cases[] = {
      {{"SCENE", "g", "MAT"}, {"g", "SCENE", "MAT"}},
      {{"ALL", "MAT", "g", "SCENE", "h"}, {"g", "h", "ALL", "SCENE", "MAT"}},
      {{"g", "ALL", "SCENE", "MAT"}, {"g", "ALL", "SCENE", "MAT"}},
      {{"MAT", "SCENE", "ALL", "g"}, {"g", "ALL", "SCENE", "MAT"}},
      {{"g", "h"}, {"g", "h"}},
  };
  for (const Case& c : cases) {
    std::vector<Rec> kids;
    for (const std::string& n : c.before)
      kids.push_back(node(n == "SCENE" ? SCENE : MODEL, n, {pts(POLYL3, LINESET, {0, 0, 0}, 1, n + "1")}));
    int32_t* model = make_model(kids);
    int32_t* group = named(model, "g");
    ASSERT_EQ(order_special_groups(&group, model), 1);
    EXPECT_EQ(names(model), c.after);
    EXPECT_EQ(group, named(model, "g"));
    for (int32_t* k : children(model)) EXPECT_EQ(name_of(children(k)[0]), name_of(k) + "1");
  }
  // Only groups are ordered.
  int32_t* model = make_model({node(MODEL, "SCENE"), node(MODEL, "g", {node(BUILD, "s")})});
  int32_t* s = named(model, "s");
  EXPECT_EQ(order_special_groups(&s, model), 0);
  EXPECT_EQ(names(model), (std::vector<std::string>{"SCENE", "g"}));
}

// ---- Boxes -------------------------------------------------------------------------------------

TEST_F(Finders, MarkedBoxes) {
  int32_t* model = make_model(
      {node(MODEL, "g",
            {node(POLYHD, "a", {face(0, 0, 0, 1, 1, 1)}),
             node(POLYHD, "b", {face(5, 5, 5, 6, 6, 6, 0), face(10, 10, 10, 11, 11, 11)}, 0),
             pts(POLYL3, LINESET, {-50, -50, -50}, 1, "curve")})});
  float box[6];
  ASSERT_EQ(marked_surfaces_box(model, box), 1);
  EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{0, 0, 0, 1, 1, 1}));
  ASSERT_EQ(marked_geometry_box(model, box), 1);
  EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{0, 0, 0, 11, 11, 11}));

  int32_t* empty = make_model({node(MODEL, "g", {node(POLYHD, "a", {face(0, 0, 0, 1, 1, 1)}, 0)})});
  EXPECT_EQ(marked_surfaces_box(empty, box), 0);
  EXPECT_EQ(box[0], 1e30f);
  EXPECT_EQ(box[3], -1e30f);

  EXPECT_EQ(record_box(nullptr, box), 0);
  std::vector<int32_t> bare = build(node(POLYHD, ""));
  EXPECT_EQ(record_box(bare.data(), box), 0);
  std::vector<int32_t> mesh = build(node(POLYHD, "", {face(1, 2, 3, 4, 5, 6)}));
  ASSERT_EQ(record_box(mesh.data(), box), 1);
  EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

// ---- Copying and splitting -------------------------------------------------------------------------

TEST_F(Finders, CopyListChildrenCopiesNestedLists) {
  int32_t* model = make_model({node(MODEL, "src", {node(CURVESET, "cs", {pts(POLYL3, SECTION, {1, 2, 3}, 1, "k")}),
                                                   pts(POLYL3, LINESET, {4, 5, 6}, 1, "p")}),
                               node(MODEL, "dst")});
  ASSERT_EQ(copy_list_children(named(model, "src"), model, named(model, "dst")), 1);
  int32_t* dst = named(model, "dst");
  EXPECT_EQ(names(dst), (std::vector<std::string>{"cs", "p"}));
  EXPECT_EQ(names(children(dst)[0]), (std::vector<std::string>{"k"}));
  EXPECT_EQ(rec_totlen(dst) - rec_headlen(dst), rec_totlen(named(model, "src")) - rec_headlen(named(model, "src")));
  // Copying a list into itself takes its children as they were.
  int32_t* src = named(model, "src");
  ASSERT_EQ(copy_list_children(src, model, src), 1);
  EXPECT_EQ(names(named(model, "src")), (std::vector<std::string>{"cs", "p", "cs", "p"}));
}

TEST_F(Finders, CopiesKeepNoMeshContextHandle) {
  int32_t* model = make_model({node(MODEL, "src", {node(ICKTXT, "mesh", {node(ICSURF, "part")}),
                                                   node(CURVESET, "cs", {node(ICKTXT, "inner")})}),
                               node(MODEL, "dst")});
  named(named(model, "src"), "mesh")[26] = 77;
  children(named(named(model, "src"), "cs"))[0][26] = 78;
  ASSERT_EQ(copy_list_children(named(model, "src"), model, named(model, "dst")), 1);
  int32_t* dst = named(model, "dst");
  EXPECT_EQ(named(dst, "mesh")[26], 0);
  EXPECT_EQ(children(named(dst, "cs"))[0][26], 0);  // nested
  EXPECT_EQ(named(named(model, "src"), "mesh")[26], 77);  // the source keeps its own
}

TEST_F(Finders, SplitChildrenByRegion) {
  // Square region 0..10 in the plane of the view.
  std::vector<int32_t> region = build(pts(POLYG2, PDATA, {0, 0, 10, 0, 10, 10, 0, 10}));
  Rec src = node(CURVESET3D, "src",
                  {pts(POLYL3, SECTION, {1, 1, 5, 9, 9, 5}, 1, "in"),
                   pts(POLYL3, SECTION, {1, 1, -3, 20, 1, -3}, 1, "across"),
                   pts(POLYL3, SECTION, {0, 0, -2, 10, 10, -2}, 1, "edge"),
                   pts(POLYL3, SECTION, {}, 1, "empty")});
  std::vector<int32_t> source = build(src);
  struct Case {
    float dir[3];
    int mode;
    std::vector<std::string> outside, inside;
  } cases[] = {
      {{0, 0, 1}, 2, {"across", "empty"}, {"in", "edge"}},
      {{0, 0, 1}, 1, {"across", "empty"}, {}},
      // Seen along X a point (x, y, z) lies at (-z, y).
      {{1, 0, 0}, 2, {"in", "empty"}, {"across", "edge"}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> outside(1000, 0), inside = build(node(CURVESET3D, "inside"));
    inside.resize(1000, 0);
    ASSERT_EQ(split_children_by_region(source.data(), outside.data(), outside.size(), inside.data(),
                                       inside.size(), region.data(), c.mode, c.dir),
              1);
    EXPECT_EQ(name_of(outside.data()), "src");
    EXPECT_EQ(names(outside.data()), c.outside) << c.dir[0];
    EXPECT_EQ(names(inside.data()), c.inside) << c.dir[0];
  }
  std::vector<int32_t> tiny(120, 0);
  EXPECT_EQ(split_children_by_region(source.data(), tiny.data(), tiny.size(), nullptr, 0, region.data(),
                                     1, nullptr),
            0);
}

// ---- Asking the user -------------------------------------------------------------------------------

struct Answers {
  static inline int calls = 0;
  static inline int warnings = 0;
  static inline bool ok = true;
  static inline std::string text;
  static inline int number = 0;
  static inline std::vector<int> asked;  // message numbers of the fields
  static int run(std::vector<QueryField>& fields, bool) {
    ++calls;
    for (QueryField& f : fields) {
      asked.push_back(f.msg);
      if (f.kind == 6) f.text_value = text;
      if (f.kind == 1 && number != 0) f.int_value = number;
    }
    return ok ? 1 : 0;
  }
  static int warn(const char*) {
    ++warnings;
    return 1;
  }
  static void install(bool ok_, std::string text_, int number_ = 0) {
    calls = warnings = 0;
    ok = ok_;
    text = std::move(text_);
    number = number_;
    asked.clear();
    ShellServices s = shell_services_headless();
    s.run_query = run;
    s.msg_box_warn = warn;
    s.msg_box_ok = warn;
    shell_services_install(s);
  }
};

TEST_F(Finders, NewPartGroup) {
  int32_t* model = make_model({node(MODEL, "g"), node(MODEL, "ALL"), node(SCENE, "SCENE")});
  int32_t* group = nullptr;

  Answers::install(false, "wing");
  EXPECT_EQ(new_part_group(&group, model), 0);  // Cancel
  EXPECT_EQ(Answers::asked, (std::vector<int>{1670}));
  Answers::install(true, "");
  EXPECT_EQ(new_part_group(&group, model), 0);
  EXPECT_EQ(Answers::warnings, 1);  // message 331
  EXPECT_EQ(children(model).size(), 3u);

  Answers::install(true, "wing");
  ASSERT_EQ(new_part_group(&group, model), 1);
  EXPECT_EQ(names(model), (std::vector<std::string>{"g", "wing", "ALL", "SCENE"}));
  EXPECT_EQ(group, named(model, "wing"));
  EXPECT_EQ(rec_subtype(group), MODEL);

  // A name that is taken gives the new group, not the old one.
  Answers::install(true, "g");
  ASSERT_EQ(new_part_group(&group, model), 1);
  EXPECT_EQ(names(model), (std::vector<std::string>{"g", "wing", "g", "ALL", "SCENE"}));
  EXPECT_EQ(group, children(model)[2]);
}

TEST_F(Finders, NewPartGroupProposesTheNextPartName) {
  int32_t* model = make_model({node(MODEL, "g"), node(MODEL, "h")});
  ShellServices s = shell_services_headless();  // OK with the proposal
  shell_services_install(s);
  int32_t* group = nullptr;
  ASSERT_EQ(new_part_group(&group, model), 1);
  EXPECT_EQ(name_of(group), "part3");
}

TEST_F(Finders, PickGroupChild) {
  int32_t* model = make_model({node(MODEL, "g", {node(BUILD, "s1", {pts(BSP_CTRL3, CONTROL, {0, 0, 0}, 1, "row")}),
                                                 node(BUILD, "s2")})});
  struct Case {
    int number;
    const char* expect;
  } cases[] = {{2, "s2"}, {1, "s1"}, {3, nullptr}, {-1, nullptr}};
  for (const Case& c : cases) {
    Answers::install(true, "", c.number);
    int32_t* r = named(model, "row");
    EXPECT_EQ(pick_group_child(&r, model), c.expect ? 1 : 0) << c.number;
    EXPECT_EQ(name_of(r), c.expect ? c.expect : "row");
    EXPECT_EQ(Answers::warnings, c.expect ? 1 : 2);  // 332, and 334 out of range
  }
  Answers::install(true, "", 1);
  int32_t* r = model;
  EXPECT_EQ(pick_group_child(&r, model), 0);
  EXPECT_EQ(Answers::calls, 0);
}

TEST_F(Finders, PickListChild) {
  int32_t* model = make_model(
      {node(MODEL, "g",
            {node(CURVESET, "cs", {pts(POLYL3, SECTION, {0, 0, 0}, 1, "a"), pts(POLYL3, SECTION, {0, 0, 0}, 1, "b"),
                                   pts(POLYL3, SECTION, {0, 0, 0}, 1, "c")}),
             node(CURVESET, "one", {pts(POLYL3, SECTION, {0, 0, 0}, 1, "only")}), node(CURVESET, "none")})});
  struct Case {
    const char* from;
    int number;  // 0: keep the proposed number
    const char* expect;
    int calls;
  } cases[] = {{"b", 3, "c", 1}, {"b", 0, "b", 1},   {"cs", 0, "a", 1},     {"cs", 4, nullptr, 1},
               {"only", 0, "only", 0}, {"one", 0, "only", 0}, {"none", 0, nullptr, 0}, {"g", 0, nullptr, 0}};
  for (const Case& c : cases) {
    Answers::install(true, "", c.number);
    int32_t* r = named(model, c.from);
    EXPECT_EQ(pick_list_child(&r, model), c.expect ? 1 : 0) << c.from;
    EXPECT_EQ(name_of(r), c.expect ? c.expect : c.from) << c.from;
    EXPECT_EQ(Answers::calls, c.calls) << c.from;
  }
}

}  // namespace

}  // namespace core_finders_test
