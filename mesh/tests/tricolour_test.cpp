#include "mesh/tricolour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/entity.h"
#include "core/records.h"
#include "mesh/tests/mesh_test_util.h"

namespace mesh_tricolour_test {

namespace {

class TriColourTest : public MeshTest {};

constexpr float kCorners[9] = {0, 0, 0, 2, 0, 0, 0, 2, 0};

// A FACE record with the given header length, the corners above and every
// other header word filled with a marker, so that stray writes show.
std::vector<int32_t> face_record(int headlen) {
  std::vector<int32_t> r(static_cast<size_t>(headlen) + 9, 0x5A5A5A5A);
  r[W_DATALEN] = 9;
  r[W_LISTTYPE] = POLYG3;
  r[W_SUBTYPE] = FACE;
  r[W_HEADLEN] = headlen;
  if (headlen > W_COLOUR) r[W_COLOUR] = static_cast<int32_t>(0x336699FFu);
  for (int i = 0; i < 9; ++i) r[static_cast<size_t>(headlen + i)] = float_word(kCorners[i]);
  return r;
}

// A FACE record made the way the record builders make them.
std::vector<int32_t> new_face(bool extended) {
  std::vector<int32_t> r(17 + 9, 0);
  int saved = extended_face_headers;
  extended_face_headers = extended ? 1 : 0;
  init_record(r.data(), POLYG3, FACE);
  extended_face_headers = saved;
  trirec_set_corners(r.data(), kCorners);
  r.resize(static_cast<size_t>(rec_totlen(r.data())));
  return r;
}

// Header words that differ between two records of the same length.
std::vector<int> changed_words(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  std::vector<int> out;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) out.push_back(static_cast<int>(i));
  return out;
}

std::vector<int> range(int first, int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(first + i);
  return v;
}

const float kUv[6] = {0.25f, 0.5f, 1.25f, 1.5f, 2.25f, 2.5f};
const float kRgb[3][3] = {{1, 0, 0}, {0, 128 / 255.0f, 1}, {20 / 255.0f, 40 / 255.0f, 60 / 255.0f}};

// Each attribute goes exactly where the header length gives it room, and
// nowhere else.
TEST_F(TriColourTest, AttributesLiveWhereTheHeaderHasRoom) {
  struct Case {
    int headlen;
    int attr_word;  // -1: none
    int uv_word;
    int rgb_word;
  };
  const Case cases[] = {
      {6, -1, -1, -1},  {7, 6, -1, -1},   {12, 6, -1, -1}, {13, -1, 6, -1},
      {15, -1, 6, -1},  {16, -1, 6, 13},  {17, 6, 7, 14},  {20, 6, 7, 14},
  };
  const uint8_t attr[2] = {0x21, 0x84};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headlen);
    auto before = face_record(c.headlen);

    auto r = before;
    EXPECT_EQ(trirec_set_attr_bytes(r.data(), attr), c.attr_word >= 0 ? 1 : 0);
    std::vector<int> expect;
    if (c.attr_word >= 0) expect = {c.attr_word};
    EXPECT_EQ(changed_words(before, r), expect);
    uint8_t got[2] = {7, 7};
    EXPECT_EQ(trirec_get_attr_bytes(r.data(), got), c.attr_word >= 0 ? 1 : 0);
    EXPECT_EQ(got[0], c.attr_word >= 0 ? 0x21 : 7);
    EXPECT_EQ(got[1], c.attr_word >= 0 ? 0x84 : 7);

    r = before;
    EXPECT_EQ(trirec_set_uvs(r.data(), kUv), c.uv_word >= 0 ? 1 : 0);
    EXPECT_EQ(changed_words(before, r), c.uv_word >= 0 ? range(c.uv_word, 6) : std::vector<int>{});
    float uv[6];
    EXPECT_EQ(trirec_get_uvs(r.data(), uv), c.uv_word >= 0 ? 1 : 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(uv[i], c.uv_word >= 0 ? kUv[i] : 0.0f);

    r = before;
    EXPECT_EQ(trirec_set_vertex_colors(r.data(), kRgb), c.rgb_word >= 0 ? 1 : 0);
    EXPECT_EQ(changed_words(before, r), c.rgb_word >= 0 ? range(c.rgb_word, 3) : std::vector<int>{});
    int red, green, blue;
    trirec_get_corner_rgb(r.data(), 1, &red, &green, &blue);
    if (c.rgb_word >= 0) {
      EXPECT_EQ(red, 0);
      EXPECT_EQ(green, 128);
      EXPECT_EQ(blue, 255);
      // The low byte of the colour word is kept.
      EXPECT_EQ(static_cast<uint32_t>(r[static_cast<size_t>(c.rgb_word + 1)]), 0x0080FF5Au);
    } else {
      EXPECT_EQ(red, 124);
      EXPECT_EQ(green, 124);
      EXPECT_EQ(blue, 124);
    }
  }
}

// Attribute bytes on a header without room for them leave corner 0's u alone,
// both in the record and when a triangle is loaded from it.
TEST_F(TriColourTest, AttributeBytesNeverOverwriteTextureCoordinates) {
  for (int headlen : {13, 14, 15, 16}) {
    SCOPED_TRACE(headlen);
    auto r = face_record(headlen);
    trirec_set_uvs(r.data(), kUv);
    const uint8_t attr[2] = {0xFF, 0xFF};
    EXPECT_EQ(trirec_set_attr_bytes(r.data(), attr), 0);
    float uv[6];
    trirec_get_uvs(r.data(), uv);
    EXPECT_EQ(uv[0], 0.25f);

    int err = 0;
    TopoTriangle* t = toptri_from_record(r.data(), 4, &err);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->status[0], 2);  // only the loaded-from-record bit
    EXPECT_EQ(t->status[1], 0);
    ASSERT_NE(toptri_tex(t), nullptr);
    EXPECT_EQ(toptri_tex(t)->uv[0], 0.25f);
    toptri_release(t);
  }
}

// A textured 17-word FACE and a triangle carry the same colours, pairs and
// attribute bytes both ways.
TEST_F(TriColourTest, ExtendedFaceRoundTripsThroughATriangle) {
  auto rec = new_face(true);
  ASSERT_EQ(rec_headlen(rec.data()), 17);
  const uint8_t attr[2] = {0x03, 0x40};
  ASSERT_EQ(trirec_set_attr_bytes(rec.data(), attr), 1);
  ASSERT_EQ(trirec_set_uvs(rec.data(), kUv), 1);
  ASSERT_EQ(trirec_set_vertex_colors(rec.data(), kRgb), 1);

  int err = 0;
  TopoTriangle* t = toptri_from_record(rec.data(), 9, &err);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->status[0], 0x03);
  EXPECT_EQ(t->status[1], 0x40);
  ASSERT_NE(toptri_tex(t), nullptr);
  EXPECT_EQ(toptri_tex(t)->texture, 9);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(toptri_tex(t)->uv[i], kUv[i]);
  EXPECT_EQ(toptri_rgb(t)[0], 0xFF000000u);
  EXPECT_EQ(toptri_rgb(t)[1], 0x0080FF00u);
  EXPECT_EQ(toptri_rgb(t)[2], 0x14283C00u);

  auto back = new_face(true);
  float col[3][3];
  toptri_get_corner_colors(t, col);
  trirec_set_vertex_colors(back.data(), col);
  trirec_set_uvs(back.data(), toptri_tex(t)->uv);
  trirec_set_attr_bytes(back.data(), t->status);
  EXPECT_EQ(back, rec);
  toptri_release(t);
  EXPECT_EQ(err, 0);
}

// A plain 7-word FACE carries no per-corner data: colours read as 124 or as
// the record's colour, pairs as zeros, and writes change nothing.
TEST_F(TriColourTest, PlainFaceHasNoPerCornerData) {
  auto rec = new_face(false);
  ASSERT_EQ(rec_headlen(rec.data()), 7);
  const float red[3] = {1, 0, 0};
  entity_set_color(rec.data(), red);
  auto before = rec;

  int r, g, b;
  trirec_get_corner_rgb(rec.data(), 0, &r, &g, &b);
  EXPECT_EQ(r, 124);
  EXPECT_EQ(g, 124);
  EXPECT_EQ(b, 124);
  float col[3][3];
  EXPECT_EQ(trirec_get_vertex_colors(rec.data(), col), 0);
  for (auto& c : col) {
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_EQ(c[1], 0.0f);
    EXPECT_EQ(c[2], 0.0f);
  }
  float uv[6];
  EXPECT_EQ(trirec_get_uvs(rec.data(), uv), 0);
  for (float x : uv) EXPECT_EQ(x, 0.0f);

  EXPECT_EQ(trirec_set_vertex_colors(rec.data(), kRgb), 0);
  EXPECT_EQ(trirec_set_corner_rgb(rec.data(), 2, 1, 2, 3), 0);
  EXPECT_EQ(trirec_set_uvs(rec.data(), kUv), 0);
  EXPECT_EQ(rec, before);

  // The triangle takes the record's colour on all three corners.
  int err = 0;
  TopoTriangle* t = toptri_from_record(rec.data(), -1, &err);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(toptri_tex(t), nullptr);
  for (uint32_t w : toptri_rgb(t)) EXPECT_EQ(w, 0xFF000000u);
  toptri_release(t);
}

TEST_F(TriColourTest, ColourWordsKeepTheLowByteAndHoldChannelsInRange) {
  uint32_t w = 0xFFFFFF7Bu;
  rgb_pack(&w, 1, 2, 3);
  EXPECT_EQ(w, 0x0102037Bu);
  rgb_pack(&w, -5, 300, 255);
  EXPECT_EQ(w, 0x00FFFF7Bu);
  const float odd[3] = {-0.5f, 2.0f, std::nanf("")};
  rgb_from_float(&w, odd);
  EXPECT_EQ(w, 0x00FF007Bu);
  float f[3];
  rgb_to_float(nullptr, f);
  EXPECT_EQ(f[0] + f[1] + f[2], 0.0f);
  // Every byte survives the trip through a float.
  for (int v = 0; v < 256; ++v) {
    uint32_t a = 0;
    rgb_pack(&a, v, v, v);
    rgb_to_float(&a, f);
    uint32_t b = 0;
    rgb_from_float(&b, f);
    ASSERT_EQ(a, b) << v;
  }
}

TEST_F(TriColourTest, StlFifteenBitColours) {
  struct Case {
    uint16_t attr;
    uint32_t rgb;  // red, green, blue at the top, as packed
    uint32_t bgr;
  };
  const Case cases[] = {
      {0x7C00, 0xFF000000u, 0x0000FF00u},  // bits 10-14
      {0x03E0, 0x00FF0000u, 0x00FF0000u},  // bits 5-9
      {0x001F, 0x0000FF00u, 0xFF000000u},  // bits 0-4
      {0xC210, 0x83838300u, 0x83838300u},  // 16 / 31 of each; bit 15 ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attr);
    TopoTriangle* t = make_tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    toptri_addref(t);
    toptri_set_color_15bit(c.attr, t);
    for (uint32_t w : toptri_rgb(t)) EXPECT_EQ(w, c.rgb);
    toptri_set_color_15bit_bgr(c.attr, t);
    for (uint32_t w : toptri_rgb(t)) EXPECT_EQ(w, c.bgr);
    toptri_release(t);
  }
}

// A triangle (0,0,0) (2,0,0) (0,2,0) with pairs and red, green, blue corners.
class TriInterpolationTest : public TriColourTest {
 protected:
  TopoTriangle* t = nullptr;
  void SetUp() override {
    TriColourTest::SetUp();
    point_tolerance = 0.001f;
    t = make_tri({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    toptri_addref(t);
    const float col[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    toptri_set_corner_colors(t, col);
  }
  void TearDown() override {
    toptri_release(t);
    TriColourTest::TearDown();
  }
  void give_texture(int32_t texture) {
    toptri_set_tex(t, pool_new<TexCorners>(POOL_TEX));
    ASSERT_NE(toptri_tex(t), nullptr);
    toptri_tex(t)->texture = texture;
    const float uv[6] = {0, 0, 1, 0, 0, 1};
    std::memcpy(toptri_tex(t)->uv, uv, sizeof uv);
  }
};

TEST_F(TriInterpolationTest, InteriorPointsAreWeightedByArea) {
  give_texture(1);
  struct Case {
    Pt p;
    float u, v, r, g, b;
  };
  const Case cases[] = {
      {{2.0005f, 0, 0}, 1, 0, 0, 1, 0},        // within tolerance of corner 1: taken as is
      {{2 / 3.0f, 2 / 3.0f, 0}, 1 / 3.0f, 1 / 3.0f, 1 / 3.0f, 1 / 3.0f, 1 / 3.0f},
      {{1, 1, 0}, 0.5f, 0.5f, 0, 0.5f, 0.5f},  // on edge 1: the flat triangle weighs 0
      {{0.5f, 0, 0}, 0.25f, 0, 0.75f, 0.25f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p[0]);
    float uv[2], rgb[3];
    toptri_attrs_at_point(t, c.p.data(), uv, rgb);
    EXPECT_NEAR(uv[0], c.u, 1e-5);
    EXPECT_NEAR(uv[1], c.v, 1e-5);
    EXPECT_NEAR(rgb[0], c.r, 1e-5);
    EXPECT_NEAR(rgb[1], c.g, 1e-5);
    EXPECT_NEAR(rgb[2], c.b, 1e-5);
    float uv2[2];
    toptri_uv_at_point(t, c.p.data(), uv2);
    EXPECT_EQ(uv2[0], uv[0]);
    EXPECT_EQ(uv2[1], uv[1]);
  }
}

// On this edge Heron's product for the flat triangle rounds below zero; the
// weight must be 0, not a NaN.
TEST_F(TriInterpolationTest, FlatTrianglesWeighNothing) {
  give_texture(1);
  t->v[1]->x = 1;
  t->v[2]->y = 1;
  const float p[3] = {0.87f, 0.13f, 0};
  float uv[2], rgb[3];
  toptri_attrs_at_point(t, p, uv, rgb);
  EXPECT_NEAR(uv[0], 0.87f, 1e-6);
  EXPECT_NEAR(uv[1], 0.13f, 1e-6);
  EXPECT_EQ(rgb[0], 0.0f);
  EXPECT_NEAR(rgb[1], 0.87f, 1e-6);
  EXPECT_NEAR(rgb[2], 0.13f, 1e-6);
}

TEST_F(TriInterpolationTest, NoTextureBlockGivesZeroPairs) {
  const float p[3] = {0.5f, 0.5f, 0};
  float uv[2] = {9, 9};
  toptri_uv_at_point(t, p, uv);
  EXPECT_EQ(uv[0], 0.0f);
  EXPECT_EQ(uv[1], 0.0f);
  float foot[3];
  const float q[3] = {1, 0, 0};
  ASSERT_EQ(toptri_attrs_on_edge(q, t, foot, uv, nullptr), 1);
  EXPECT_EQ(uv[0], 0.0f);
}

TEST_F(TriInterpolationTest, PairsAlongAnEdgeNeedOneTexture) {
  float uv[2] = {9, 9};
  EXPECT_EQ(toptri_uv_on_edge(t, 0, 0.5, uv), 0);  // no block
  give_texture(-1);
  EXPECT_EQ(toptri_uv_on_edge(t, 0, 0.5, uv), 0);  // mixed textures
  EXPECT_EQ(uv[0], 9.0f);
  toptri_tex(t)->texture = 3;
  ASSERT_EQ(toptri_uv_on_edge(t, 2, 0.25, uv), 1);  // corner 2 to corner 0
  EXPECT_FLOAT_EQ(uv[0], 0.0f);
  EXPECT_FLOAT_EQ(uv[1], 0.75f);
  EXPECT_EQ(toptri_uv_on_edge(t, 3, 0.5, uv), 0);
}

TEST_F(TriInterpolationTest, AttributesOnAnEdge) {
  give_texture(1);
  struct Case {
    Pt p;
    int found;
    Pt foot;
    float u, v, r, g, b;
  };
  const Case cases[] = {
      {{1, 0.0005f, 0}, 1, {1, 0, 0}, 0.5f, 0, 0.5f, 0.5f, 0},     // edge 0, foot below p
      {{0.5f, 1.5f, 0}, 1, {0.5f, 1.5f, 0}, 0.25f, 0.75f, 0, 0.25f, 0.75f},  // edge 1
      {{0, 0.5f, 0}, 1, {0, 0.5f, 0}, 0, 0.25f, 0.75f, 0, 0.25f},  // edge 2
      {{0.5f, 0.5f, 0}, 0, {}, 0, 0, 0, 0, 0},                     // inside
      {{3, 0, 0}, 0, {}, 0, 0, 0, 0, 0},                           // beyond corner 1
      {{-1, 0, 0}, 0, {}, 0, 0, 0, 0, 0},                          // before corner 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p[0] + 10 * c.p[1]);
    float foot[3] = {7, 7, 7}, uv[2], rgb[3];
    ASSERT_EQ(toptri_attrs_on_edge(c.p.data(), t, foot, uv, rgb), c.found);
    if (!c.found) {
      EXPECT_EQ(foot[0], 7.0f);
      continue;
    }
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(foot[i], c.foot[i], 1e-6);
    EXPECT_NEAR(uv[0], c.u, 1e-6);
    EXPECT_NEAR(uv[1], c.v, 1e-6);
    EXPECT_NEAR(rgb[0], c.r, 1e-6);
    EXPECT_NEAR(rgb[1], c.g, 1e-6);
    EXPECT_NEAR(rgb[2], c.b, 1e-6);
  }
}

TEST_F(TriColourTest, FacetOfARecord) {
  auto rec = new_face(false);
  float f[12];
  ASSERT_EQ(trirec_to_facet(rec.data(), 0, f), 1);
  const float expect[12] = {0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(f[i], expect[i]) << i;
  // Reversing swaps corners 0 and 2; the normal stays that of the stored order.
  ASSERT_EQ(trirec_to_facet(rec.data(), 1, f), 1);
  const float reversed[12] = {0, 0, 1, 0, 2, 0, 2, 0, 0, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(f[i], reversed[i]) << i;

  const float line[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
  trirec_set_corners(rec.data(), line);
  ASSERT_EQ(trirec_to_facet(rec.data(), 0, f), 1);
  EXPECT_EQ(f[0], 0.0f);
  EXPECT_EQ(f[1], 0.0f);
  EXPECT_EQ(f[2], 1.0f);

  set_record_datalen(rec.data(), 6);
  f[0] = 5;
  EXPECT_EQ(trirec_to_facet(rec.data(), 0, f), 0);
  EXPECT_EQ(f[0], 5.0f);
}

TEST_F(TriColourTest, FacetTransformScalesThenOffsetsCorners) {
  float f[12] = {0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  CoordTransform tr{1, {1, 1, 1}, 1, {2, 3, 4}};
  facet_transform(&tr, f);
  const float expect[12] = {0, 0, 1, 1, 5, 11, 7, 14, 23, 13, 23, 35};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(f[i], expect[i]) << i;
  tr.scale_flag = 0;
  facet_transform(&tr, f);
  EXPECT_EQ(f[3], 0.0f);
  facet_transform(nullptr, f);
  EXPECT_EQ(f[3], 0.0f);
}

TEST_F(TriColourTest, FacetCornersAndNormalToAndFromATriangle) {
  TopoTriangle* t = make_tri({0, 0, 0}, {0, 0, 0}, {0, 0, 0});
  toptri_addref(t);
  const float f[12] = {0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  facet_to_toptri_corners(f, t);
  EXPECT_EQ(t->v[2]->z, 9.0f);
  t->normal[0] = 0.5f;
  float g[12] = {};
  toptri_to_facet_corners(g, t);
  toptri_to_facet_normal(g, t);
  EXPECT_EQ(g[0], 0.5f);
  for (int i = 3; i < 12; ++i) EXPECT_EQ(g[i], f[i]);
  toptri_release(t);
}

TEST_F(TriColourTest, BestCornerNormal) {
  struct Case {
    Pt a, b, c;
    int ok;
    Pt n;
  };
  const Case cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, {0, 0, 1}},
      {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, 1, {0, 0, -1}},
      // A sliver: the right angle at corner 1 gives the normal.
      {{0, 0, 0}, {1000, 0, 0}, {1000, 0.001f, 0}, 1, {0, 0, 1}},
      {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, 0, {0, 0, 0}},  // collinear
      {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 0, {0, 0, 0}},  // one point
  };
  for (const Case& c : cases) {
    TopoTriangle* t = make_tri(c.a, c.b, c.c);
    toptri_addref(t);
    t->normal[0] = 9;
    EXPECT_EQ(toptri_best_corner_normal(t), c.ok);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(t->normal[i], c.n[i], 1e-6);
    toptri_release(t);
  }
}

}  // namespace

}  // namespace mesh_tricolour_test
