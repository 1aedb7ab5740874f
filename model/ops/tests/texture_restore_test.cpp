// Textures restored onto modified models: squares cut anew, lifted off the
// source by multiples of the tolerance, and Wuson read from STL onto Wuson
// read from VRML.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/pool.h"
#include "mesh/shells.h"
#include "mesh/tolerance.h"
#include "mesh/tricolour.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_file_fixture.h"
#include "model/op_history.h"
#include "model/operation_values.h"
#include "model/ops/repair_drivers.h"
#include "model/ops/texture_restore.h"
#include "model/temp_files.h"

namespace model_ops_texture_restore_test {

namespace fs = std::filesystem;

namespace {

using Tri = std::array<float, 9>;

std::vector<int32_t> face(const Tri& c, const float rgb[3]) {
  const LongFaceHeaders long_headers;
  std::vector<int32_t> f(static_cast<std::size_t>(get_header_length_for_subtype(FACE)) + 9, 0);
  init_record(f.data(), POLYG3, FACE);
  trirec_set_corners(f.data(), c.data());
  const float uv[6] = {c[0], c[1], c[3], c[4], c[6], c[7]};  // u = x, v = y
  trirec_set_uvs(f.data(), uv);
  const float col[3][3] = {{rgb[0], rgb[1], rgb[2]}, {rgb[0], rgb[1], rgb[2]}, {rgb[0], rgb[1], rgb[2]}};
  trirec_set_vertex_colors(f.data(), col);
  return f;
}

void append(std::vector<int32_t>& to, const std::vector<int32_t>& rec) {
  to.insert(to.end(), rec.begin(), rec.end());
}

std::vector<int32_t> node(int32_t subtype, const std::vector<std::vector<int32_t>>& kids) {
  std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(r.data(), NODE, subtype);
  for (const auto& k : kids) append(r, k);
  r[W_DATALEN] = static_cast<int32_t>(r.size()) - rec_headlen(r.data());
  return r;
}

// The unit square at x0, z as two triangles, or as four around its centre.
std::vector<Tri> square(float x0, float z, bool fan) {
  const float a[3] = {x0, 0, z}, b[3] = {x0 + 1, 0, z}, c[3] = {x0 + 1, 1, z}, d[3] = {x0, 1, z};
  auto tri = [](const float* p, const float* q, const float* r) {
    return Tri{p[0], p[1], p[2], q[0], q[1], q[2], r[0], r[1], r[2]};
  };
  if (!fan) return {tri(a, b, c), tri(a, c, d)};
  const float m[3] = {x0 + 0.5f, 0.5f, z};
  return {tri(a, b, m), tri(b, c, m), tri(c, d, m), tri(d, a, m)};
}

std::vector<int32_t> polyhd(const std::vector<Tri>& tris, const float rgb[3]) {
  std::vector<std::vector<int32_t>> faces;
  for (const Tri& t : tris) faces.push_back(face(t, rgb));
  std::vector<int32_t> r = node(POLYHD, faces);
  set_record_word20(r.data(), 2);  // a triangle model's object
  return r;
}

constexpr float kRed[3] = {1, 0, 0}, kBlue[3] = {0, 0, 1}, kGrey[3] = {0.5f, 0.5f, 0.5f};

int32_t* insert(std::vector<int32_t> g, const char* name) {
  set_record_name(g.data(), name);
  return lastinsert(nullptr, model_buffer, g.data());
}

// Source: red square, its texture space, blue square beside it.
int32_t* source_group() {
  return insert(node(GROUP, {polyhd(square(0, 0, false), kRed), node(TEXTURE_SPACE, {}),
                             polyhd(square(2, 0, false), kBlue)}),
                "Wuson");
}

// Modified: both squares as fans lifted by lift, and one triangle far off.
int32_t* modified_group(float lift, const char* name = "Wuson (Repaired)") {
  std::vector<Tri> tris = square(0, lift, true);
  for (const Tri& t : square(2, lift, true)) tris.push_back(t);
  tris.push_back({10, 10, 10, 11, 10, 10, 10, 11, 10});
  return insert(node(GROUP, {polyhd(tris, kGrey)}), name);
}

int faces_in(const int32_t* obj) { return rec_subtype(obj) == POLYHD ? count_child_records(obj) : -1; }

class TextureRestore : public ModelFileTest {
 protected:
  TextureRestore() : ModelFileTest("texture_restore_test", {}) {}
  void TearDown() override {
    free_contexts(model_buffer);
    ModelFileTest::TearDown();
  }
};

// Gives every triangle of the context (u, v) = (x, y) on texture 0.
void texture_by_position(MeshContext* ctx) {
  tree_for_each_triangle(ctx->tree, ctx, [](TopoTriangle* t) {
    auto* tex = pool_new<TexCorners>(POOL_TEX);
    tex->texture = 0;
    for (int k = 0; k < 3; ++k) {
      tex->uv[2 * k] = t->v[k]->x;
      tex->uv[2 * k + 1] = t->v[k]->y;
    }
    toptri_set_tex(t, tex);
    return true;
  });
}

// Triangles of the context whose pairs are (x, y) at every corner.
int textured_by_position(MeshContext* ctx) {
  int n = 0;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    const TexCorners* tex = toptri_tex(t);
    bool ok = tex != nullptr;
    for (int k = 0; ok && k < 3; ++k)
      ok = std::fabs(tex->uv[2 * k] - t->v[k]->x) <= 1e-4f && std::fabs(tex->uv[2 * k + 1] - t->v[k]->y) <= 1e-4f;
    n += ok;
    return true;
  });
  return n;
}

// The texture space a textured import puts after the group's face.
void add_texture_space(int32_t* group) {
  ASSERT_TRUE(model_buffer_room(static_cast<std::size_t>(rec_totlen(model_buffer)) + 1000));
  int32_t* surface = nullptr;
  rec_for_each_child(group, [&](int32_t* c) {
    if (rec_subtype(c) == ICSURF) surface = c;
    return !surface;
  });
  ASSERT_NE(surface, nullptr);
  ASSERT_NE(nextinsert(surface, model_buffer, node(TEXTURE_SPACE, {}).data()), nullptr);
}

}  // namespace

TEST_F(TextureRestore, EveryTriangleTakesThePairsAndColoursOfTheSourceFaceItLiesOn) {
  int32_t* src = source_group();
  const std::ptrdiff_t src_at = src - model_buffer;
  set_model_size_tolerance(src);  // caches the box
  const std::vector<int32_t> src_before(src, src + rec_totlen(src));
  modified_group(0);
  const float tol_before = point_tolerance;
  int32_t* mod = rec_child_at(model_buffer, 1);
  int32_t* out = restore_vrml_textures(mod, model_buffer + src_at, "VRML Restore", RESTORE_NORMAL);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out, rec_child_at(model_buffer, 2));
  EXPECT_EQ(point_tolerance, tol_before);
  EXPECT_EQ(std::vector<int32_t>(model_buffer + src_at, model_buffer + src_at + src_before.size()),
            src_before);
  EXPECT_STREQ(get_record_name(out), "Wuson (VRML Restore)");
  const std::vector<int32_t*> kids = rec_children(out);
  ASSERT_EQ(kids.size(), 4u);  // red, its texture space, blue, the unmatched
  EXPECT_EQ(rec_subtype(kids[1]), TEXTURE_SPACE);
  EXPECT_EQ(faces_in(kids[0]), 4);
  EXPECT_EQ(faces_in(kids[2]), 4);
  EXPECT_EQ(faces_in(kids[3]), 1);
  for (int k : {0, 2}) {
    EXPECT_EQ(get_record_word20(kids[static_cast<std::size_t>(k)]), 2);
    rec_for_each_child(kids[static_cast<std::size_t>(k)], [&](const int32_t* f) {
      float uv[6], rgb[3][3];
      EXPECT_EQ(trirec_get_uvs(f, uv), 1);
      EXPECT_EQ(trirec_get_vertex_colors(f, rgb), 1);
      for (int c = 0; c < 3; ++c) {
        const float* p = reinterpret_cast<const float*>(f + rec_headlen(f)) + 3 * c;
        // The centre, inside a source triangle, is interpolated: (0.5, 0.5).
        // The blue square has no texture space: no pairs.
        EXPECT_NEAR(uv[2 * c], k == 0 ? p[0] : 0.0f, 1e-5f);
        EXPECT_NEAR(uv[2 * c + 1], k == 0 ? p[1] : 0.0f, 1e-5f);
        EXPECT_NEAR(rgb[c][0], k == 0 ? 1.0f : 0.0f, 1e-6f);
        EXPECT_NEAR(rgb[c][2], k == 0 ? 0.0f : 1.0f, 1e-6f);
      }
      return true;
    });
  }
}

TEST_F(TextureRestore, WhenEveryTriangleMatchesTheResultHasExactlyTheSourcesChildren) {
  const std::ptrdiff_t src_at = source_group() - model_buffer;
  std::vector<Tri> tris = square(0, 0, true);
  const std::ptrdiff_t mod_at = insert(node(GROUP, {polyhd(tris, kGrey)}), "Fan") - model_buffer;
  int32_t* out = restore_vrml_textures(model_buffer + mod_at, model_buffer + src_at, "VRML Restore",
                                       RESTORE_LOOSE);
  ASSERT_NE(out, nullptr);
  const std::vector<int32_t*> kids = rec_children(out);
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_EQ(faces_in(kids[0]), 4);
  EXPECT_EQ(faces_in(kids[2]), 0);  // nothing matched the blue square: its header, no triangles
}

// Lifted off the source by a multiple of the tolerance: matched by the
// choices whose retries reach that far; the rest end in the last object.
TEST_F(TextureRestore, RetriesReachAsFarAsTheChoiceSays) {
  struct Case {
    float lift;  // times the tolerance
    int choice;
    int matched;  // triangles in the two squares' objects
  } cases[] = {{0.5f, RESTORE_NORMAL, 8},  {50, RESTORE_NORMAL, 0},  {50, RESTORE_RELAXED, 8},
               {200, RESTORE_RELAXED, 0}, {200, RESTORE_LOOSE, 8}, {900, RESTORE_LOOSE, 8},
               {1500, RESTORE_LOOSE, 0}};
  for (const Case& c : cases) {
    model_block_init();
    const std::ptrdiff_t src_at = source_group() - model_buffer;
    set_model_size_tolerance(model_buffer + src_at);
    const float tol = point_tolerance;
    const std::ptrdiff_t mod_at = modified_group(c.lift * tol) - model_buffer;
    int32_t* out = restore_vrml_textures(model_buffer + mod_at, model_buffer + src_at, "VRML Restore",
                                         c.choice);
    ASSERT_NE(out, nullptr);
    const std::vector<int32_t*> kids = rec_children(out);
    ASSERT_EQ(kids.size(), 4u) << c.lift << " " << c.choice;
    EXPECT_EQ(faces_in(kids[0]) + faces_in(kids[2]), c.matched) << c.lift << " " << c.choice;
    EXPECT_EQ(faces_in(kids[3]), 9 - c.matched) << c.lift << " " << c.choice;
    free_contexts(model_buffer);
  }
  const double* f = nullptr;
  EXPECT_EQ(texture_restore_retries(RESTORE_NORMAL, &f), 0);
  EXPECT_EQ(texture_restore_retries(RESTORE_RELAXED, &f), 1);
  ASSERT_EQ(texture_restore_retries(RESTORE_LOOSE, &f), 4);
  EXPECT_EQ(std::vector<double>(f, f + 4), (std::vector<double>{100, 250, 500, 1000}));
}

TEST_F(TextureRestore, TheNameIsCutToTheFieldWidth) {
  const std::ptrdiff_t src_at = source_group() - model_buffer;
  const std::ptrdiff_t mod_at =
      modified_group(0, "A very long model name of forty letters (Repaired)") - model_buffer;
  int32_t* out = restore_vrml_textures(model_buffer + mod_at, model_buffer + src_at, "VRML Restore",
                                       RESTORE_NORMAL);
  ASSERT_NE(out, nullptr);
  const std::string name = get_record_name(out);
  EXPECT_LT(name.size(), 32u);
  EXPECT_NE(name.find(" (VRML Restore)"), std::string::npos) << name;
  EXPECT_EQ(name.rfind("A very", 0), 0u) << name;
}

// Wuson from VRML, given (u, v) = (x, y) on texture 0, restored onto Wuson
// read again without them: every triangle finds its pairs again.
TEST_F(TextureRestore, WusonReadAgainTakesThePairsOfTheTexturedWuson) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_TRUE(read_into_model(fs::path(data) / "assimp/wrl/Wuson.wrl", 1));
  ASSERT_TRUE(read_into_model(fs::path(data) / "assimp/wrl/Wuson.wrl", 0));
  std::vector<int32_t*> groups = icktxt_groups();
  ASSERT_EQ(groups.size(), 2u);
  MeshContext* vrml = context_of(groups[0]);
  ASSERT_NE(vrml, nullptr);
  const std::size_t triangles = vrml->tri_count;
  texture_by_position(vrml);
  add_texture_space(groups[0]);
  groups = icktxt_groups();
  int32_t* out = restore_vrml_textures(groups[1], groups[0], "VRML Restore", RESTORE_NORMAL);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(rec_subtype(out), ICKTXT);
  EXPECT_EQ(count_children_of_subtype(out, ICSURF), 1);  // no unmatched face
  MeshContext* ctx = context_of(out);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->tri_count, triangles);
  EXPECT_EQ(textured_by_position(ctx), static_cast<int>(triangles));
}

class TextureRestoreRepaired : public TextureRestore {
 protected:
  void services(ShellServices& s) override {
    s.msg_box_yes_no = [](const char*) { return 1; };
    s.msg_box_ok_cancel = s.msg_box_yes_no;
    s.msg_box_ok = s.msg_box_yes_no;
  }
  void SetUp() override {
    TextureRestore::SetUp();
    operation_values_reset();
    repair_drivers_reset();
    op_history_reset();
    ASSERT_TRUE(temp_dir_set(dir_));
  }
  void TearDown() override {
    repair_drivers_reset();
    operation_values_reset();
    TextureRestore::TearDown();
  }
};

// Wuson read again and repaired by the program's own Repair: every triangle
// the repair kept on the surface takes its pairs again; the triangles it
// made elsewhere end in the last face.
TEST_F(TextureRestoreRepaired, WusonRepairedTakesThePairsOfTheTexturedWuson) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_TRUE(read_into_model(fs::path(data) / "assimp/wrl/Wuson.wrl", 1));
  ASSERT_TRUE(read_into_model(fs::path(data) / "assimp/wrl/Wuson.wrl", 0));
  RepairRunRequest req;
  req.entity = icktxt_groups()[1];
  req.delete_sources = 1;
  req.mode = 1;
  req.name_suffix = "Repaired";
  ASSERT_NE(verify_repair_shells(req), nullptr);
  std::vector<int32_t*> groups = icktxt_groups();
  ASSERT_GE(groups.size(), 2u);  // the repair keeps a model per shell
  texture_by_position(context_of(groups[0]));
  add_texture_space(groups[0]);
  groups = icktxt_groups();
  const std::size_t repaired = context_of(groups[1])->tri_count;
  int32_t* out = restore_vrml_textures(groups[1], groups[0], "VRML Restore", RESTORE_NORMAL);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(get_record_name(out), "Wuson (VRML Restore)") << get_record_name(out);
  MeshContext* ctx = context_of(out);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->tri_count, repaired);
  const int matched = textured_by_position(ctx);
  EXPECT_GE(matched, static_cast<int>(repaired * 95 / 100)) << repaired;
  std::printf("%zu repaired models; the first: %zu triangles, restored %d, unmatched faces %d\n", groups.size() - 1, repaired, matched,
              count_children_of_subtype(out, ICSURF) - 1);
}

}  // namespace model_ops_texture_restore_test
