// Textured triangles: split lines, cutting and claiming in surface mode,
// mesh projections, and the buffers handed to a callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "core/header_fields.h"
#include "core/records.h"
#include "texture/image_files.h"
#include "texture/mesh_projection.h"
#include "texture/tests/texture_fixtures.h"
#include "texture/texture_images.h"
#include "texture/texture_projection.h"
#include "texture/textured_triangles.h"

namespace texture_textured_triangles_test {

using namespace texture_fixtures;

// A triangle in u v only (positions follow u v, normals +z).
TriangleArrays uv_triangle(const double uv[6]) {
  const double pos[9] = {uv[0], uv[1], 0, uv[2], uv[3], 0, uv[4], uv[5], 0};
  const double nrm[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  TriangleArrays t;
  t.set_one(pos, nrm, uv, nullptr);
  return t;
}

double area_of(const double* p) {
  const double a[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
  const double b[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
  const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / 2;
}

// The area of a buffer's triangles.
double buffer_area(const TexturedVertexBuffer& b) {
  double area = 0;
  for (size_t i = 0; i + 2 < b.size(); i += 3) {
    double p[9];
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c) p[3 * k + c] = b[i + static_cast<size_t>(k)].position[c];
    area += area_of(p);
  }
  return area;
}

class Cycle : public ::testing::Test {
 protected:
  void SetUp() override {
    texture_projection_reset();
    image_ = new_texture_image();
    image_->kind = kImagePng;
    set_current_texture_image(image_);
  }
  void TearDown() override {
    free_textured_triangle_buffers();
    free_texture_split_work();
    free_texture_image(image_);
    texture_projection_reset();
  }
  // The cycle's first steps for the object's textures (mode 1 surface, 0 mesh).
  int start(int32_t* object, int mode, int wrap = 0) {
    int32_t* area = nullptr;
    int32_t* method = nullptr;
    int n = 0;
    for (int32_t* t = find_surface_texture(model_buffer, nullptr, object, &area, &method, 1, nullptr); t;
         t = find_surface_texture(model_buffer, method ? method : t, object, &area, &method, 0, nullptr)) {
      set_texture_projection(object, t, area, method);
      ++n;
    }
    set_texture_split_option(mode);
    build_texture_split_lines(nullptr, wrap);
    alloc_textured_triangle_buffers();
    return n;
  }
  // One surface-mode area over 0..1 with the packed repeats claims the whole
  // triangle: its buffer.
  const TexturedVertexBuffer& claimed_whole(int32_t repeats, const double uv[6]) {
    auto recs = model_with({surface(7, 7), texture_space({area(0, 0, 1, 1, 0, repeats)})});
    EXPECT_EQ(start(recs[0], 1), 1);
    TriangleArrays t = uv_triangle(uv);
    EXPECT_EQ(split_triangles_by_texture(t, nullptr), 0);
    return buffer(0);
  }
  const TexturedVertexBuffer& buffer(int i) { return textured_triangle_buffers().vertices[static_cast<size_t>(i)]; }
  TextureImage* image_ = nullptr;
};

TEST_F(Cycle, InsideIsClaimedWholeOutsideComesBack) {
  auto recs = model_with({surface(7, 7), texture_space({area(0, 0, 1, 1)})});
  ASSERT_EQ(start(recs[0], 1), 1);
  const double inside[6] = {0.2, 0.2, 0.4, 0.2, 0.3, 0.4};
  TriangleArrays t = uv_triangle(inside);
  EXPECT_EQ(split_triangles_by_texture(t, nullptr), 0);
  EXPECT_EQ(buffer(0).size(), 3u);
  const double outside[6] = {2, 2, 2.5, 2, 2.2, 2.5};
  t = uv_triangle(outside);
  EXPECT_EQ(split_triangles_by_texture(t, nullptr), 1);
  EXPECT_EQ(t.uv, std::vector<double>(outside, outside + 6));
  EXPECT_EQ(buffer(0).size(), 3u);
}

TEST_F(Cycle, ARepeatLineCutsATriangleAndAFan) {
  const double uv[6] = {0.3, 0.2, 0.7, 0.1, 0.7, 0.3};
  const auto& b = claimed_whole(1002, uv);
  ASSERT_EQ(b.size(), 15u);
  int fan = 0;
  for (size_t i = 0; i < b.size(); i += 3) {
    fan += b[i + 2].position[0] == b[14].position[0] && b[i + 2].position[1] == b[14].position[1];
    EXPECT_EQ(b[i].normal[2], -1.0f);
  }
  EXPECT_EQ(fan, 4);  // the fan's triangles end at its centre
  EXPECT_NEAR(buffer_area(b), 0.04, 1e-12);
}

TEST(SplitPolygon, ALineThroughAVertexInsertsNone) {
  auto poly = [](std::vector<std::array<double, 2>> uv) {
    TexturePolygon p(uv.size());
    for (size_t i = 0; i < uv.size(); ++i) p[i].uv[0] = uv[i][0], p[i].uv[1] = uv[i][1];
    return p;
  };
  TexturePolygon out[2];
  int lower = -1;
  // Through the apex: two triangles sharing the apex and one made vertex.
  EXPECT_EQ(split_polygon_at_line(poly({{0.5, 0}, {0.2, 1}, {0.8, 1}}), out, 0.5 + 5e-7, 0, &lower), 2);
  EXPECT_EQ(out[0].size(), 3u);
  EXPECT_EQ(out[1].size(), 3u);
  int made = 0;
  for (const auto& o : out)
    for (const auto& v : o) made += (v.flags & kTexturedMade) != 0;
  EXPECT_EQ(made, 2);
  EXPECT_LT(out[lower][1].uv[0] + out[lower][0].uv[0] + out[lower][2].uv[0], 1.5 + 1e-6);
  // Touching one corner only: not divided.
  EXPECT_EQ(split_polygon_at_line(poly({{0.2, 0}, {0.8, 0}, {0.5, 1}}), out, 0.2, 0, &lower), 1);
  EXPECT_EQ(out[0].size(), 3u);
}

TEST_F(Cycle, AnAreaAcrossTheSeamWraps) {
  auto recs = model_with({surface(7, 7), texture_space({area(0, -0.5f, 1, 0.5f)})});
  ASSERT_EQ(start(recs[0], 1, 1), 1);
  std::vector<double> lines;
  for (const auto& l : texturing_state().split_lines[0]) lines.push_back(l.value);
  EXPECT_NE(std::find(lines.begin(), lines.end(), 3.5), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), 0.5), lines.end());
  const double uv[6] = {3.7, 0.2, 3.9, 0.2, 3.8, 0.4};
  TriangleArrays t = uv_triangle(uv);
  EXPECT_EQ(split_triangles_by_texture(t, nullptr), 0);
  ASSERT_EQ(buffer(0).size(), 3u);
  // The piece maps into the area's upper part, past the seam.
  for (const auto& v : buffer(0)) {
    EXPECT_GE(v.uv[0], 0);
    EXPECT_LE(v.uv[0], 1);
  }
}

TEST_F(Cycle, TextureCoordinatesWithRepeatsAndTheCellShift) {
  // v (the area's x) in the middle third: 3 t lies in 1..2, then 0..1.
  const double uv[6] = {0.2, 0.4, 0.2, 0.6, 0.4, 0.5};
  ASSERT_EQ(claimed_whole(3001, uv).size(), 3u);
  const TextureProjection* p = get_texture_projection();
  ASSERT_EQ(p->orientation[0], 0);
  ASSERT_EQ(p->orientation[1], 4);
  const double first[3] = {0.2, 0.8, 0.5}, second[3] = {0.2, 0.2, 0.4};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(buffer(0)[k].uv[0], first[k], 1e-12);
    EXPECT_NEAR(buffer(0)[k].uv[1], second[k], 1e-12);
  }
  // The area's lower corner gets (0, 0).
  TexturedVertex tri[3] = {};
  const double corner[3][2] = {{0, 0}, {0.1, 0}, {0, 0.1}};
  for (int k = 0; k < 3; ++k) tri[k].uv[0] = corner[k][0], tri[k].uv[1] = corner[k][1];
  TextureProjection q = *p;
  q.repeats[0] = q.repeats[1] = 1;
  compute_texture_coordinates(q, tri);
  EXPECT_EQ(tri[0].uv[0], 0);
  EXPECT_EQ(tri[0].uv[1], 0);
}

TEST_F(Cycle, ATriangleCutIntoManyPiecesStaysInBounds) {
  const double uv[6] = {0.0005, 0.2, 0.9995, 0.25, 0.5, 0.3};
  const auto& b = claimed_whole(1999, uv);
  EXPECT_GT(b.size() / 3, 500u);
  const double area = buffer_area(b);
  double src[9] = {uv[0], uv[1], 0, uv[2], uv[3], 0, uv[4], uv[5], 0};
  EXPECT_NEAR(area, area_of(src), 1e-12);
}

TEST_F(Cycle, TheCallbackSeesEachBufferOnceUntexturedFirst) {
  auto recs = model_with({surface(7, 7), texture_space({area(0, 0, 1, 1), area(2, 2, 3, 3)})});
  TextureImage* plain = new_texture_image();
  plain->kind = kImageWithoutFile;
  int32_t* a = nullptr;
  int32_t* m = nullptr;
  int32_t* t = find_surface_texture(model_buffer, nullptr, recs[0], &a, &m, 1, nullptr);
  set_texture_projection(recs[0], t, a, m);  // the image of record 0
  set_current_texture_image(plain);
  t = find_surface_texture(model_buffer, t, recs[0], &a, &m, 0, nullptr);
  set_texture_projection(recs[0], t, a, m);  // record 1: no image
  set_texture_split_option(1);
  build_texture_split_lines(nullptr, 0);
  ASSERT_EQ(alloc_textured_triangle_buffers(), 1);
  const double one[6] = {0.2, 0.2, 0.4, 0.2, 0.3, 0.4}, two[6] = {2.2, 2.2, 2.4, 2.2, 2.3, 2.4};
  TriangleArrays tri = uv_triangle(one);
  EXPECT_EQ(split_triangles_by_texture(tri, nullptr), 0);
  tri = uv_triangle(two);
  EXPECT_EQ(split_triangles_by_texture(tri, nullptr), 0);
  std::vector<TextureImage*> seen;
  const size_t total = draw_textured_triangles(1, recs[0], [&](const int32_t*, TextureImage* image,
                                                               const TexturedVertex*, size_t count) {
    seen.push_back(image);
    EXPECT_EQ(count, 3u);
  });
  EXPECT_EQ(total, 6u);
  EXPECT_EQ(seen, (std::vector<TextureImage*>{plain, image_}));
  EXPECT_EQ(get_current_projection(), -1);
  EXPECT_EQ(draw_textured_triangles(1, recs[0], [](auto...) { ADD_FAILURE(); }), 0u);
  free_texture_image(plain);
}

// Mesh projections through a projection area's block.
class Mesh : public Cycle {
 protected:
  TextureProjection& with_block(const PlanarBlock& b) {
    recs_ = model_with({surface(2, 2, POLYL3), texture_space({projection_area(b.words())})});
    EXPECT_EQ(start(recs_[0], 0), 1);
    return *texture_projection_at(0);
  }
  // One record per block, in order.
  void with_blocks(const std::vector<PlanarBlock>& blocks) {
    std::vector<Words> areas;
    for (const PlanarBlock& b : blocks) areas.push_back(projection_area(b.words()));
    recs_ = model_with({surface(2, 2, POLYL3), texture_space(areas)});
    EXPECT_EQ(start(recs_[0], 0), static_cast<int>(blocks.size()));
  }
  std::vector<int32_t*> recs_;
};

// Sets a flag for a scope.
class SetFlag {
 public:
  SetFlag(bool& flag, bool value) : flag_(flag), was_(flag) { flag_ = value; }
  ~SetFlag() { flag_ = was_; }
  SetFlag(const SetFlag&) = delete;
  SetFlag& operator=(const SetFlag&) = delete;

 private:
  bool& flag_;
  bool was_;
};

// Strips of triangles of three shapes and several widths.
void strip_triangle(std::size_t i, double pos[9], double nrm[9]) {
  const double x = double(i % 3) * 0.3, y = double(i / 3) * 1e-4, w = 0.2 + double(i % 7) * 0.05;
  const double p[9] = {x, y, 0, x + w, y, 0, x + w / 2, y + 1e-4, 0.1 * x};
  std::copy(p, p + 9, pos);
  for (int k = 0; k < 9; ++k) nrm[k] = k % 3 == 2;
}

void expect_same_vertices(const TexturedVertexBuffer& one, const TexturedVertexBuffer& two) {
  ASSERT_EQ(one.size(), two.size());
  for (std::size_t i = 0; i < one.size(); ++i) {
    const TexturedVertex& a = one[i];
    const TexturedVertex& e = two[i];
    for (int c = 0; c < 3; ++c) {
      ASSERT_EQ(a.position[c], e.position[c]) << i;
      ASSERT_EQ(a.normal[c], e.normal[c]) << i;
      ASSERT_EQ(a.colour[c], e.colour[c]) << i;
    }
    ASSERT_EQ(a.uv[0], e.uv[0]) << i;
    ASSERT_EQ(a.uv[1], e.uv[1]) << i;
    ASSERT_EQ(a.source_tag, e.source_tag) << i;
    ASSERT_EQ(a.flags, e.flags) << i;
  }
}

TEST_F(Mesh, FramePointsMapToTheUnitSquare) {
  PlanarBlock b;
  const float frame[4][3] = {{1, 1, 0}, {1, 3, 0}, {4, 3, 0}, {4, 1, 0}};
  std::copy(&frame[0][0], &frame[0][0] + 12, &b.frame[0][0]);
  TextureProjection& p = with_block(b);
  ASSERT_EQ(p.mesh.type, 1);
  const double pos[3][3] = {{1, 1, 0}, {4, 1, 0}, {1, 3, 0}};
  const double nrm[3][3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  double uv[3][2], box[4];
  ASSERT_EQ(project_mesh_triangle(p, pos, nrm, uv, box), 1);
  EXPECT_EQ(uv[0][0], 0);
  EXPECT_EQ(uv[0][1], 0);
  EXPECT_EQ(uv[1][0], 1);
  EXPECT_EQ(uv[2][1], 1);
  const double unit[4] = {0, 0, 1, 1};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(box[k], unit[k]);
}

TEST_F(Mesh, FacingAndCutoffRules) {
  const double pos[3][3] = {{0.1, 0.1, 0}, {0.5, 0.1, 0}, {0.1, 0.5, 0}};
  auto normals = [](double x, double z) {
    std::array<std::array<double, 3>, 3> n;
    for (auto& v : n) v = {x, 0, z};
    return n;
  };
  const double r85 = 85 * 3.141592654 / 180, r70 = 70 * 3.141592654 / 180;
  struct Case {
    int visible, invert, perpendicular;
    float cutoff;
    std::array<std::array<double, 3>, 3> n;
    int accepted;
  } cases[] = {
      {1, 1, 0, 0, normals(0, -1), 0},  // all facing away: the inverted test rejects
      {1, 0, 0, 0, normals(0, -1), 1},
      {1, 0, 0, 0, normals(0, 1), 0},
      {0, 0, 1, 80, normals(std::sin(r85), std::cos(r85)), 0},
      {0, 0, 1, 80, normals(std::sin(r70), std::cos(r70)), 1},
  };
  for (const Case& c : cases) {
    PlanarBlock b;
    b.visible_only = c.visible, b.invert = c.invert, b.perpendicular = c.perpendicular, b.cutoff = c.cutoff;
    TextureProjection& p = with_block(b);
    double nrm[3][3], uv[3][2], box[4];
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 3; ++i) nrm[k][i] = c.n[static_cast<size_t>(k)][static_cast<size_t>(i)];
    EXPECT_EQ(project_mesh_triangle(p, pos, nrm, uv, box), c.accepted) << c.visible << c.invert << c.cutoff;
  }
}

TEST_F(Mesh, TilingWidensTheBox) {
  PlanarBlock b;
  b.type = 2;
  b.invert = 1;
  TextureProjection& p = with_block(b);
  p.mesh.local_box[0] = 0.2, p.mesh.local_box[2] = 0.8;
  const double pos[3][3] = {{2.3, 0.2, 0}, {2.7, 0.2, 0}, {2.5, 0.6, 0}};
  const double nrm[3][3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  double uv[3][2], box[4];
  ASSERT_EQ(project_mesh_triangle(p, pos, nrm, uv, box), 1);
  EXPECT_EQ(box[0], 0);
  EXPECT_EQ(box[2], 3);
  EXPECT_NEAR(uv[0][0], 2.3, 1e-6);
  EXPECT_EQ(triangle_touches_box(uv, box, nullptr, nullptr), 1);
  p.mesh.invert_or_tile = 0;
  ASSERT_EQ(project_mesh_triangle(p, pos, nrm, uv, box), 1);
  EXPECT_EQ(triangle_touches_box(uv, box, nullptr, nullptr), 0);
}

TEST_F(Mesh, ADegenerateFrameConcernsNoTriangle) {
  PlanarBlock b;
  const float frame[4][3] = {{0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, 0}};
  std::copy(&frame[0][0], &frame[0][0] + 12, &b.frame[0][0]);
  TextureProjection& p = with_block(b);
  EXPECT_EQ(p.mesh.type, 0);
  const double uv[6] = {0, 0, 1, 0, 0, 1};
  TriangleArrays t = uv_triangle(uv);
  EXPECT_EQ(split_triangles_by_texture(t, nullptr), 1);
  EXPECT_EQ(t.uv, std::vector<double>(uv, uv + 6));
}

TEST_F(Mesh, SplittingOnAllThreadsMatchesOneByOne) {
  PlanarBlock b;
  const float frame[4][3] = {{-1, -1, 0}, {-1, 2, 0}, {0.55f, 2, 0}, {0.55f, -1, 0}};
  std::copy(&frame[0][0], &frame[0][0] + 12, &b.frame[0][0]);
  // A strip of 3 x 10000 triangles across the frame's edge x = 0.55.
  const std::size_t n = 30000;
  auto triangle = [](std::size_t i, double pos[9]) {
    const double x = double(i % 3) * 0.4, y = double(i / 3) * 1e-4;
    const double p[9] = {x, y, 0, x + 0.4, y, 0, x + 0.2, y + 1e-4, 0};
    std::copy(p, p + 9, pos);
  };
  auto run = [&](bool parallel, std::vector<double>* unclaimed) {
    with_block(b);
    TexturedVertexBuffer out;
    unclaimed->assign(n * 18, -1);
    std::vector<std::size_t> counts(n, 0);
    if (parallel) {
      ParallelTriangles job;
      job.count = n;
      job.source = [&](std::size_t i, double pos[9], double nrm[9], double*, const void**) {
        triangle(i, pos);
        for (int k = 0; k < 9; ++k) nrm[k] = k % 3 == 2;
      };
      job.unclaimed = [&](std::size_t i, const TriangleArrays& pieces) {
        counts[i] = pieces.count();
        std::copy(pieces.positions.begin(), pieces.positions.begin() + std::min<std::ptrdiff_t>(18, pieces.positions.size()),
                  unclaimed->begin() + static_cast<std::ptrdiff_t>(18 * i));
      };
      split_triangles_in_parallel(job);
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        double pos[9], nrm[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
        const double uv[6] = {};
        triangle(i, pos);
        TriangleArrays t;
        t.set_one(pos, nrm, uv, nullptr);
        counts[i] = static_cast<std::size_t>(split_triangles_by_texture(t, nullptr));
        std::copy(t.positions.begin(), t.positions.begin() + std::min<std::ptrdiff_t>(18, t.positions.size()),
                  unclaimed->begin() + static_cast<std::ptrdiff_t>(18 * i));
      }
    }
    out = buffer(0);
    free_textured_triangle_buffers();
    return std::make_pair(out, counts);
  };
  std::vector<double> u1, u2;
  const auto [one, c1] = run(false, &u1);
  const auto [all, c2] = run(true, &u2);
  ASSERT_EQ(one.size(), all.size());
  EXPECT_GT(one.size(), 3 * n / 3);
  for (std::size_t i = 0; i < one.size(); ++i)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(one[i].position[c], all[i].position[c]) << i;
  EXPECT_EQ(c1, c2);
  EXPECT_EQ(u1, u2);
}

TEST_F(Mesh, OnePassSplitMatchesTwoPassesOnAnyThreadCount) {
  PlanarBlock b;
  const float frame[4][3] = {{-1, -1, 0}, {-1, 2, 0}, {0.55f, 2, 0}, {0.55f, -1, 0}};
  std::copy(&frame[0][0], &frame[0][0] + 12, &b.frame[0][0]);
  // Three chunks and a part of one, cut by the frame's edge x = 0.55.
  const std::size_t n = 3 * kTextureSplitChunk + 1001;
  std::vector<int> tags(n);
  auto run = [&](bool two_passes, int threads, std::vector<std::size_t>* counts) {
    with_block(b);
    counts->assign(n, 0);
    ParallelTriangles job;
    job.count = n;
    job.source = [&](std::size_t i, double pos[9], double nrm[9], double*, const void** tag) {
      strip_triangle(i, pos, nrm);
      *tag = &tags[i];
    };
    job.unclaimed = [&](std::size_t i, const TriangleArrays& pieces) { (*counts)[i] = pieces.count(); };
    const SetFlag hook(texture_split_in_two_passes, two_passes);
    oneapi::tbb::task_arena arena(threads);
    arena.execute([&] { split_triangles_in_parallel(job); });
    TexturedVertexBuffer out = buffer(0);
    free_textured_triangle_buffers();
    return out;
  };
  std::vector<std::size_t> c0, c1;
  const TexturedVertexBuffer two = run(true, 2, &c0);
  ASSERT_GT(two.size(), 3 * n / 2);
  for (int threads : {1, 2}) {
    const TexturedVertexBuffer one = run(false, threads, &c1);
    expect_same_vertices(one, two);
    EXPECT_EQ(c1, c0) << threads;
  }
  EXPECT_GT(std::count_if(c0.begin(), c0.end(), [](std::size_t k) { return k > 0; }), 0);
}

// Buffers moved by every chunk while the earlier chunks are being copied
// into them, on several records: the same as two passes.
TEST_F(Mesh, BuffersGrowingWhileCopiedMatchTwoPasses) {
  PlanarBlock left, right;
  const float a[4][3] = {{-1, -1, 0}, {-1, 2, 0}, {0.55f, 2, 0}, {0.55f, -1, 0}};
  const float c[4][3] = {{0.35f, -1, 0}, {0.35f, 2, 0}, {1.3f, 2, 0}, {1.3f, -1, 0}};
  std::copy(&a[0][0], &a[0][0] + 12, &left.frame[0][0]);
  std::copy(&c[0][0], &c[0][0] + 12, &right.frame[0][0]);
  const std::size_t n = 6 * kTextureSplitChunk + 77;
  auto run = [&](bool two_passes, int threads) {
    with_blocks({left, right});
    ParallelTriangles job;
    job.count = n;
    job.source = [&](std::size_t i, double pos[9], double nrm[9], double*, const void**) { strip_triangle(i, pos, nrm); };
    const SetFlag passes(texture_split_in_two_passes, two_passes), exact(texture_split_exact_room, true);
    oneapi::tbb::task_arena arena(threads);
    arena.execute([&] { split_triangles_in_parallel(job); });
    std::array<TexturedVertexBuffer, 2> out = {buffer(0), buffer(1)};
    free_textured_triangle_buffers();
    return out;
  };
  const auto two = run(true, 1);
  ASSERT_GT(two[0].size(), n);
  ASSERT_GT(two[1].size(), n / 2);
  for (int round = 0; round < 3; ++round) {
    const auto one = run(false, 8);
    expect_same_vertices(one[0], two[0]);
    expect_same_vertices(one[1], two[1]);
  }
}

// A source that throws midway: the exception comes out and the buffers keep
// no unset vertices, on one thread or several, in one pass or two.
TEST_F(Mesh, AThrowingSourceLeavesTheBuffersAsTheyWere) {
  PlanarBlock b;
  const std::size_t n = 4 * kTextureSplitChunk;
  for (bool two_passes : {false, true}) {
    for (int threads : {1, 2}) {
      with_block(b);
      TriangleArrays first;
      const double pos[9] = {0.1, 0.1, 0, 0.3, 0.1, 0, 0.1, 0.3, 0}, nrm[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
      const double uv[6] = {};
      first.set_one(pos, nrm, uv, nullptr);
      ASSERT_EQ(split_triangles_by_texture(first, nullptr), 0);
      ASSERT_EQ(buffer(0).size(), 3u);
      ParallelTriangles job;
      job.count = n;
      std::atomic<int> calls{0};
      job.source = [&](std::size_t i, double p[9], double q[9], double*, const void**) {
        // The second pass of two throws where the first did not.
        if (i == 2 * kTextureSplitChunk + 5 && (!two_passes || ++calls == 2)) throw std::runtime_error("source");
        strip_triangle(i % 3, p, q);
      };
      const SetFlag hook(texture_split_in_two_passes, two_passes);
      oneapi::tbb::task_arena arena(threads);
      EXPECT_THROW(arena.execute([&] { split_triangles_in_parallel(job); }), std::runtime_error);
      EXPECT_EQ(buffer(0).size(), 3u) << two_passes << threads;
      free_textured_triangle_buffers();
    }
  }
}

// A record's buffer keeps room for about what it claims: for a few early
// triangles not a triangle for each one left.
TEST_F(Mesh, BuffersKeepRoomForWhatTheyClaim) {
  PlanarBlock b;
  const std::size_t n = 8 * kTextureSplitChunk;
  struct Case {
    std::size_t inside;  // the first triangles inside the frame; the rest beyond it
  } cases[] = {{300}, {n}};
  const SetFlag one_pass(texture_split_in_two_passes, false);
  for (const Case& c : cases) {
    with_block(b);
    ParallelTriangles job;
    job.count = n;
    job.source = [&](std::size_t i, double p[9], double q[9], double*, const void**) {
      strip_triangle(i % 3, p, q);
      if (i >= c.inside)
        for (int k = 0; k < 3; ++k) p[3 * k + 1] += 5;
    };
    split_triangles_in_parallel(job);
    const TexturedVertexBuffer& v = buffer(0);
    EXPECT_GE(v.size(), 3 * c.inside) << c.inside;
    EXPECT_LT(v.capacity(), std::max<std::size_t>(n, v.size() + v.size() / 4)) << c.inside;
    free_textured_triangle_buffers();
  }
}

// A type-10 block: axis point, wrap, keep, radius, height and frame.
std::vector<int32_t> cylinder_block(int32_t wrap) {
  std::vector<int32_t> w(37, 0);
  auto f = [&](int at, float v) { w[static_cast<size_t>(at)] = float_word(v); };
  w[0] = 3456, w[1] = 10, w[15] = 3468, w[16] = wrap, w[19] = 3469, w[20] = 0;
  f(22, 1), f(24, 2);
  const float frame[4][3] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) f(25 + 3 * i + k, frame[i][k]);
  return w;
}

TEST_F(Mesh, CylinderFacingTheEyeAndTheBackSeam) {
  set_cylinder_setup_flag();
  recs_ = model_with({surface(2, 2, POLYL3), texture_space({projection_area(cylinder_block(1))})});
  ASSERT_EQ(start(recs_[0], 0), 1);
  TextureProjection& p = *texture_projection_at(0);
  ASSERT_EQ(p.mesh.type, 10);
  const double nrm[3][3] = {};
  double uv[3][2], box[4];
  const double front[3][3] = {{0, 0, 1}, {0.1, 0, 0.995}, {0, 0.1, 1}};
  ASSERT_EQ(project_mesh_triangle(p, front, nrm, uv, box), 1);
  EXPECT_NEAR(uv[0][0], 0.5, 1e-6);
  const double a = 175 * 3.141592654 / 180;
  const double back[3][3] = {{std::sin(a), 0, std::cos(a)}, {-std::sin(a), 0, std::cos(a)}, {0, 0.1, -1}};
  ASSERT_EQ(project_mesh_triangle(p, back, nrm, uv, box), 1);
  const double lo = std::min({uv[0][0], uv[1][0], uv[2][0]}), hi = std::max({uv[0][0], uv[1][0], uv[2][0]});
  EXPECT_LT(hi - lo, 0.05);
  EXPECT_GT(lo, 0.9);
}

}  // namespace texture_textured_triangles_test
