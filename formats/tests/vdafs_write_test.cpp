#include "formats/vdafs_write.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "formats/tests/record_words.h"
#include "formats/trim_loops.h"
#include "formats/vdafs_import.h"

namespace formats_vdafs_write_test {

namespace {

namespace fs = std::filesystem;
using formats_record_words::node;
using formats_record_words::record;
using formats_record_words::Words;

std::vector<std::string> cards(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

std::vector<std::string> g_boxes;
int capture(const char* t) {
  g_boxes.push_back(t);
  return 1;
}
void capture_output(MessageKind, const char* t) { g_boxes.push_back(t); }

class VdafsWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    model_block_init();
    ShellServices s = shell_services_headless();
    s.msg_box_ok = capture;
    s.msg_box_warn = capture;
    s.message_output = capture_output;
    shell_services_install(s);
    g_boxes.clear();
    // Tests of one program run side by side: a folder of each test's own.
    dir_ = fs::path(::testing::TempDir()) /
           ("vdafs_write_test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            "-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    vdafs_write_options = VdafsWriteOptions{};
    shell_services_reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Writes the tree, then reads it into an empty model. With RV_FUZZ_SEEDS
  // set to a folder, the written file is also kept there as a fuzz seed.
  void round_trip(const Words& tree, int flags) {
    const fs::path p = dir_ / "out.vda";
    ASSERT_EQ(write_vdafs_file(tree.data(), "out", p), 1);
    if (const char* seeds = std::getenv("RV_FUZZ_SEEDS")) {
      const auto* t = ::testing::UnitTest::GetInstance()->current_test_info();
      std::error_code ec;
      fs::copy_file(p, fs::path(seeds) / (std::string("written-") + t->name() + "-" +
                                          std::to_string(seed_++) + ".vda"),
                    fs::copy_options::overwrite_existing, ec);
    }
    model_block_init();
    ASSERT_EQ(read_vdafs_file(p, flags, 0), 1);
  }
  fs::path dir_;
  int seed_ = 0;
};

TEST_F(VdafsWrite, CardsHave80ColumnsAndLongOnesAreCut) {
  const std::string fits(50, 'n'), over(51, 'n');
  const auto a = cards(vdafs_text(nullptr, fits));
  EXPECT_TRUE(g_boxes.empty());
  bool found = false;
  for (const std::string& c : a) {
    EXPECT_EQ(c.size(), 80u);
    if (c.find("CREATION DATE") == 0) {
      // "WWW MMM DD HH:MM:SS YYYY" in English.
      const std::string d = c.substr(18, 24);
      const std::string shape = "AAA AAA 99 99:99:99 9999";
      for (std::size_t i = 0; i < shape.size(); ++i) {
        const char k = shape[i], v = d[i];
        const bool ok = k == 'A' ? (v >= 'A' && v <= 'Z')
                        : k == '9' ? ((v >= '0' && v <= '9') || (i == 8 && v == ' '))
                                   : v == k;
        EXPECT_TRUE(ok) << c;
      }
    }
    if (c.find("FILE NAME") == 0) {
      found = true;
      EXPECT_EQ(c.substr(0, 72), "FILE NAME       : " + std::string(50, 'N') + ".VDA");
    }
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(a[0].substr(72), "00000010");
  EXPECT_EQ(a[1].substr(72), "00000020");
  const auto b = cards(vdafs_text(nullptr, over));
  EXPECT_FALSE(g_boxes.empty());
  for (const std::string& c : b) {
    if (c.find("FILE NAME") == 0) {
      EXPECT_EQ(c.substr(68, 4), "N.VD");
    }
  }
}

TEST_F(VdafsWrite, NamesComeOutUpperCase) {
  const Words tree = node(ROOT, nullptr, {node(GROUP, "lower case", {})});
  const std::string text = vdafs_text(tree.data(), "x");
  EXPECT_NE(text.find("$$ ELEMENT: LOWER CASE"), std::string::npos);
  EXPECT_EQ(text.find("lower"), std::string::npos);
}

TEST_F(VdafsWrite, ClosedPolygonWritesASegmentPerPoint) {
  const std::vector<float> square = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  for (int32_t lt : {POLYG3, POLYL3}) {
    const Words tree = node(ROOT, nullptr, {node(GROUP, "g", {node(INTERSET3, nullptr, {record(lt, TMP, square)})})});
    const auto c = cards(vdafs_text(tree.data(), "x"));
    int segments = 0;
    for (const std::string& s : c) segments += s.rfind("2,", 0) == 0;
    EXPECT_EQ(segments, lt == POLYG3 ? 4 : 3);
    EXPECT_EQ(vdafs_last_write().curves, 1);
    round_trip(tree, 0);
    int32_t* set = work_buffer;
    ASSERT_EQ(rec_datalen(set) > 0, true);
    const int32_t* back = set + rec_headlen(set);
    EXPECT_EQ(rec_listtype(back), lt);
    EXPECT_EQ(rec_datalen(back), 12);
  }
}

TEST_F(VdafsWrite, NestedGroupsReadBackAsSets) {
  const Words line = record(POLYL3, TMP, {0, 0, 0, 1, 2, 3});
  const Words tree = node(ROOT, nullptr,
                          {node(GROUP, "outer", {node(INTERSET3, nullptr, {line}),
                                                 node(GROUP, "inner", {node(INTERSET3, nullptr, {line})}),
                                                 node(INTERSET3, nullptr, {line, line})})});
  testing::internal::CaptureStderr();
  round_trip(tree, kVdafsReadSetGroups);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("mismatched"), std::string::npos) << err;
  std::vector<std::string> names;
  std::vector<int> curves;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    names.push_back(get_record_name(g));
    int n = 0;
    rec_for_each_child(g, [&](int32_t* set) {
      n += static_cast<int>(rec_datalen(set) / rec_totlen(line.data()));
      return true;
    });
    curves.push_back(n);
    return true;
  });
  EXPECT_EQ(names, (std::vector<std::string>{"ELEM1", "ELEM2"}));
  EXPECT_EQ(curves, (std::vector<int>{3, 1}));
}

TEST_F(VdafsWrite, SurfacesAndCurvesReadBackEqual) {
  // Two Bezier patches side by side along t (4 rows of 8 points).
  std::vector<Words> rows;
  std::vector<std::vector<float>> pts;
  for (int r = 0; r < 4; ++r) {
    std::vector<float> v;
    for (int p = 0; p < 8; ++p) {
      v.push_back(static_cast<float>(r) / 3);
      v.push_back(static_cast<float>(p) / 7);
      v.push_back(static_cast<float>(std::sin(r + 0.5 * p)) * 0.5f);
    }
    pts.push_back(v);
    rows.push_back(record(BEZ_CTRL3, CONTROL, v));
  }
  const std::vector<float> bez = {0, 0, 0, 0.25f, 0.5f, 0, 0.5f, -0.5f, 0.1f, 1, 0, 0.2f};
  const Words tree = node(ROOT, nullptr, {node(GROUP, "g", {node(VDA, "s", rows),
                                                             node(INTERSET3, nullptr, {record(BEZ_CURV3, TMP, bez)})})});
  round_trip(tree, 0);
  // The surface went into the empty model's root; the curve into the collection.
  const int32_t* s = model_buffer + rec_headlen(model_buffer);
  ASSERT_EQ(rec_subtype(s), VDA);
  int r = 0;
  rec_for_each_child(s, [&](const int32_t* row) {
    EXPECT_EQ(rec_datalen(row), 24);
    for (int i = 0; i < 24 && r < 4; ++i)
      EXPECT_NEAR(word_float(row[rec_headlen(row) + i]), pts[static_cast<std::size_t>(r)][static_cast<std::size_t>(i)], 1e-6);
    ++r;
    return true;
  });
  EXPECT_EQ(r, 4);
  const int32_t* c = work_buffer + rec_headlen(work_buffer);
  ASSERT_EQ(rec_listtype(c), BEZ_CURV3);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(word_float(c[rec_headlen(c) + i]), bez[static_cast<std::size_t>(i)], 1e-6);
}

// One bicubic patch over [0, 1] x [0, 1].
std::vector<Words> patch_rows() {
  std::vector<Words> rows;
  for (int r = 0; r < 4; ++r) {
    std::vector<float> v;
    for (int p = 0; p < 4; ++p) {
      v.push_back(static_cast<float>(p) / 3);
      v.push_back(static_cast<float>(r) / 3);
      v.push_back(0.25f * static_cast<float>(r * p) / 9);
    }
    rows.push_back(record(BEZ_CTRL3, CONTROL, v));
  }
  return rows;
}

TEST_F(VdafsWrite, TrimmedSurfaceReadsBackWithItsLoop) {
  // Clockwise: written counter-clockwise.
  const std::vector<float> loop = {0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f, 0.75f, 0.25f};
  const Words trims = node(INTERSET2, "/", {record(POLYG2, INTER, loop)});
  const Words tree = node(ROOT, nullptr, {node(GROUP, "g", {node(VDA, "s", patch_rows()), trims})});
  const std::string text = vdafs_text(tree.data(), "x");
  EXPECT_NE(text.find("FACE1 = FACE / SUR1, 1,"), std::string::npos);
  round_trip(tree, 0);
  const auto top = [] {
    std::vector<const int32_t*> out;
    rec_for_each_child(model_buffer, [&](const int32_t* c) {
      out.push_back(c);
      return true;
    });
    return out;
  }();
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(rec_subtype(top[0]), VDA);
  ASSERT_EQ(rec_subtype(top[1]), INTERSET2);
  const int32_t* poly = top[1] + rec_headlen(top[1]);
  ASSERT_EQ(rec_listtype(poly), POLYG2);
  ASSERT_EQ(rec_datalen(poly), 8);
  const float ccw[8] = {0.75f, 0.25f, 0.75f, 0.75f, 0.25f, 0.75f, 0.25f, 0.25f};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(word_float(poly[rec_headlen(poly) + i]), ccw[i], 1e-6) << i;
  // The loop's 3D image came back as a closed curve on the surface (x = t
  // along a row, y = u across, z = u t / 4), from the loop's last point,
  // each side of 0.5 in five steps of 0.1.
  const int32_t* c = work_buffer + rec_headlen(work_buffer);
  ASSERT_EQ(rec_listtype(c), POLYG3);
  ASSERT_EQ(rec_datalen(c), 3 * 20);
  const int32_t* w = c + rec_headlen(c);
  EXPECT_NEAR(word_float(w[0]), 0.25, 1e-6);
  EXPECT_NEAR(word_float(w[1]), 0.25, 1e-6);
  for (int i = 0; i < 20; ++i) {
    const double x = word_float(w[3 * i]), y = word_float(w[3 * i + 1]), z = word_float(w[3 * i + 2]);
    EXPECT_NEAR(z, x * y / 4, 1e-6) << i;
    EXPECT_NEAR(std::min({std::fabs(x - 0.25), std::fabs(x - 0.75), std::fabs(y - 0.25), std::fabs(y - 0.75)}), 0,
                1e-6)
        << i;
  }
}

// The model's top-level records after a read.
std::vector<const int32_t*> top_records() {
  std::vector<const int32_t*> out;
  rec_for_each_child(model_buffer, [&](const int32_t* c) {
    out.push_back(c);
    return true;
  });
  return out;
}

std::vector<TrimPoint> polygon_points(const int32_t* poly) {
  std::vector<TrimPoint> out;
  const int32_t* w = poly + rec_headlen(poly);
  for (int32_t i = 0; i + 1 < rec_datalen(poly); i += 2) out.push_back({word_float(w[i]), word_float(w[i + 1])});
  return out;
}

// A uniform cubic B-spline grid of 5 rows of 6 points.
std::vector<Words> bspline_rows(std::vector<std::vector<double>>* pts) {
  std::vector<Words> rows;
  for (int r = 0; r < 5; ++r) {
    std::vector<float> v;
    for (int c = 0; c < 6; ++c) {
      v.push_back(static_cast<float>(c) * 0.3f);
      v.push_back(static_cast<float>(r) * 0.25f + 0.05f * static_cast<float>(c));
      v.push_back(0.1f * static_cast<float>(std::sin(r + 0.7 * c)));
    }
    pts->emplace_back(v.begin(), v.end());
    rows.push_back(record(BSP_CTRL3, CONTROL, v));
  }
  return rows;
}

TEST_F(VdafsWrite, BsplineSurfaceReadsBackAsItsBezierPatches) {
  std::vector<std::vector<double>> b;
  const Words tree = node(ROOT, nullptr, {node(GROUP, "g", {node(VDA, "b", bspline_rows(&b))})});
  EXPECT_NE(vdafs_text(tree.data(), "x").find("SUR1 = SURF / 2, 3,"), std::string::npos);
  round_trip(tree, 0);
  const auto top = top_records();
  ASSERT_EQ(top.size(), 1u);
  std::vector<const int32_t*> rows;
  rec_for_each_child(top[0], [&](const int32_t* r) {
    rows.push_back(r);
    return true;
  });
  ASSERT_EQ(rows.size(), 8u);  // 2 spans across the rows, 3 along them
  ASSERT_EQ(rec_datalen(rows[0]), 36);
  auto spline = [](double u, double n[4]) {
    n[0] = (1 - u) * (1 - u) * (1 - u) / 6;
    n[1] = (3 * u * u * u - 6 * u * u + 4) / 6;
    n[2] = (-3 * u * u * u + 3 * u * u + 3 * u + 1) / 6;
    n[3] = u * u * u / 6;
  };
  auto bern = [](double u, double n[4]) {
    const double w = 1 - u;
    n[0] = w * w * w, n[1] = 3 * w * w * u, n[2] = 3 * w * u * u, n[3] = u * u * u;
  };
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      for (double u : {0.0, 0.3, 1.0})
        for (double v : {0.0, 0.6, 1.0}) {
          double su[4], sv[4], bu[4], bv[4];
          spline(u, su), spline(v, sv), bern(u, bu), bern(v, bv);
          for (int k = 0; k < 3; ++k) {
            double want = 0, got = 0;
            for (int a = 0; a < 4; ++a)
              for (int c = 0; c < 4; ++c) {
                want += su[a] * sv[c] * b[static_cast<std::size_t>(i + a)][static_cast<std::size_t>(3 * (j + c) + k)];
                const int32_t* row = rows[static_cast<std::size_t>(4 * i + a)];
                got += bu[a] * bv[c] * word_float(row[rec_headlen(row) + 3 * (4 * j + c) + k]);
              }
            EXPECT_NEAR(got, want, 1e-5) << i << " " << j << " " << u << " " << v << " " << k;
          }
        }
}

TEST_F(VdafsWrite, TrimmedBsplineSurfaceWithTrimmedSurfaceNames) {
  vdafs_write_options.trimmed_surface_names = 1;
  std::vector<std::vector<double>> b;
  // Span units: the domain is [0, 3] x [0, 2].
  const std::vector<float> loop = {0.5f, 0.5f, 2.5f, 0.5f, 2.5f, 1.5f, 0.5f, 1.5f};
  const Words trims = node(INTERSET2, "/", {record(POLYG2, INTER, loop)});
  const Words tree = node(ROOT, nullptr, {node(GROUP, "g", {node(VDA, "b", bspline_rows(&b)), trims})});
  const std::string text = vdafs_text(tree.data(), "x");
  EXPECT_NE(text.find("TSUR1 = SURF / 2, 3,"), std::string::npos);
  EXPECT_NE(text.find("CON1 = CONS / TSUR1, TRIM1, 0.0, 4.0, 4,"), std::string::npos);
  EXPECT_NE(text.find("FACE1 = FACE / TSUR1, 1,"), std::string::npos);
  round_trip(tree, 0);
  const auto top = top_records();
  ASSERT_EQ(top.size(), 2u);
  ASSERT_EQ(rec_subtype(top[1]), INTERSET2);
  const auto back = polygon_points(top[1] + rec_headlen(top[1]));
  ASSERT_EQ(back.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(back[i].x, loop[2 * i], 1e-6) << i;
    EXPECT_NEAR(back[i].y, loop[2 * i + 1], 1e-6) << i;
  }
}

TEST_F(VdafsWrite, FittedTrimsReadBackOnTheirLoop) {
  vdafs_write_options.bezier_trims = 1;
  vdafs_write_options.fitted_trims = 1;
  const double pi = std::acos(-1.0);
  std::vector<float> circle;
  for (int i = 0; i < 96; ++i) {
    circle.push_back(static_cast<float>(0.5 + 0.3 * std::cos(2 * pi * i / 96)));
    circle.push_back(static_cast<float>(0.5 + 0.3 * std::sin(2 * pi * i / 96)));
  }
  const Words trims = node(INTERSET2, "/", {record(POLYG2, INTER, circle)});
  const Words tree = node(ROOT, nullptr, {node(GROUP, "g", {node(VDA, "s", patch_rows()), trims})});
  const auto c = cards(vdafs_text(tree.data(), "x"));
  int cons_segments = -1, trim_segments = -1;
  for (std::string card : c) {
    card.resize(72);
    if (card.rfind("CON1 = CONS / SUR1, TRIM1, 0.0, ", 0) == 0)
      cons_segments = std::atoi(card.c_str() + card.rfind(',', card.find_last_not_of(' ') - 1) + 1);
    if (card.rfind("TRIM1 = CURVE / ", 0) == 0) trim_segments = std::atoi(card.c_str() + 16);
  }
  // Fewer segments than half the polygon's 96 points, more than the 2 of a degenerate fit.
  EXPECT_GT(cons_segments, 2);
  EXPECT_LT(cons_segments, 48);
  EXPECT_GT(trim_segments, 2);
  EXPECT_LT(trim_segments, 48);
  EXPECT_TRUE(g_boxes.empty());
  round_trip(tree, 0);
  const auto top = top_records();
  ASSERT_EQ(top.size(), 2u);
  ASSERT_EQ(rec_subtype(top[1]), INTERSET2);
  const auto back = polygon_points(top[1] + rec_headlen(top[1]));
  ASSERT_GE(back.size(), 8u);
  for (const TrimPoint& p : back) EXPECT_NEAR(std::hypot(p.x - 0.5, p.y - 0.5), 0.3, 0.002);
  // The TRIM curve came back as cubic Bezier segments.
  const int32_t* curve = work_buffer + rec_headlen(work_buffer);
  ASSERT_EQ(rec_listtype(curve), BEZ_CURV3);
  EXPECT_EQ(rec_datalen(curve), 12 * trim_segments);
}

TEST_F(VdafsWrite, LoopFittedByTwoSegmentsIsReportedAndWritten) {
  vdafs_write_options.bezier_trims = 1;
  // A flat triangle: the way over its apex fits one cubic, the way back another.
  const std::vector<float> flat = {0.2f, 0.5f, 0.5f, 0.5001f, 0.8f, 0.5f};
  const Words trims = node(INTERSET2, "/", {record(POLYG2, INTER, flat)});
  const Words tree = node(ROOT, nullptr, {node(GROUP, "g", {node(VDA, "s", patch_rows()), trims})});
  const std::string text = vdafs_text(tree.data(), "x");
  EXPECT_FALSE(g_boxes.empty());
  EXPECT_NE(text.find("CON1 = CONS / SUR1, TRIM1, 0.0, 2.0, 2,"), std::string::npos);
  EXPECT_NE(text.find("1, CON1, 0.0, 2.0"), std::string::npos);
}

TEST_F(VdafsWrite, SurfaceWhoseLoopsAllVanishIsNotWritten) {
  const std::vector<float> beside = {1.2f, 0.2f, 1.8f, 0.2f, 1.8f, 0.8f, 1.2f, 0.8f};
  const std::vector<float> two = {0.2f, 0.2f, 0.8f, 0.8f};
  const Words trims = node(INTERSET2, "/", {record(POLYG2, INTER, beside), record(POLYG2, INTER, two)});
  const Words tree = node(ROOT, nullptr, {node(GROUP, "g", {node(VDA, "s", patch_rows()), trims})});
  const std::string text = vdafs_text(tree.data(), "x");
  EXPECT_EQ(text.find("$$ SURFACE:"), std::string::npos);
  EXPECT_EQ(text.find("SURF"), std::string::npos);
  EXPECT_EQ(vdafs_last_write().surfaces, 0);
}

TEST_F(VdafsWrite, EachOuterLoopGetsAFaceWithItsHoles) {
  // Two outer loops side by side, a hole in the left one.
  const std::vector<float> left = {0.1f, 0.1f, 0.45f, 0.1f, 0.45f, 0.9f, 0.1f, 0.9f};
  const std::vector<float> right = {0.55f, 0.1f, 0.9f, 0.1f, 0.9f, 0.9f, 0.55f, 0.9f};
  const std::vector<float> hole = {0.2f, 0.4f, 0.3f, 0.4f, 0.3f, 0.6f, 0.2f, 0.6f};
  const Words trims = node(INTERSET2, "/", {record(POLYG2, INTER, left), record(POLYG2, INTER, right),
                                            record(POLYG2, INTER, hole)});
  const Words tree = node(ROOT, nullptr, {node(GROUP, "g", {node(VDA, "s", patch_rows()), trims})});
  const std::string text = vdafs_text(tree.data(), "x");
  EXPECT_NE(text.find("FACE1 = FACE / SUR1, 2,"), std::string::npos);
  EXPECT_NE(text.find("FACE2 = FACE / SUR1, 1,"), std::string::npos);
  EXPECT_EQ(text.find("SUR2"), std::string::npos);  // the surface is written once
  round_trip(tree, 0);
  const auto top = top_records();
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(count_child_records(top[1]), 3);
}

TEST_F(VdafsWrite, UnwritableFolderFailsAndLeavesNothing) {
  const Words tree = node(ROOT, nullptr, {});
  EXPECT_EQ(write_vdafs_file(tree.data(), "x", dir_ / "missing" / "out.vda"), 0);
  EXPECT_FALSE(g_boxes.empty());
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

}  // namespace

// ---- System names and the conversion mode ------------------------------------------------

// A Bezier grid of rows of points given as (x, y, z) triples.
std::vector<Words> grid_rows(const std::vector<std::vector<float>>& rows) {
  std::vector<Words> out;
  for (const std::vector<float>& r : rows) out.push_back(record(BEZ_CTRL3, CONTROL, r));
  return out;
}

// One patch whose rows (or columns) start and end at one point.
std::vector<Words> closed_patch_rows(bool across_rows) {
  const float a[4] = {0, 1, 1, 0}, b[4] = {0, 0, 1, 0};
  std::vector<std::vector<float>> rows;
  for (int r = 0; r < 4; ++r) {
    std::vector<float> v;
    for (int p = 0; p < 4; ++p) {
      const int i = across_rows ? r : p, j = across_rows ? p : r;
      v.insert(v.end(), {static_cast<float>(j) / 3, a[i], b[i]});
    }
    rows.push_back(v);
  }
  return grid_rows(rows);
}

// Two patches along a row meeting at a kink.
std::vector<Words> kinked_rows() {
  std::vector<std::vector<float>> rows;
  const float z[8] = {0, 0.2f, 0.4f, 0.6f, 0.6f, 0.3f, 0.1f, 0};
  for (int r = 0; r < 4; ++r) {
    std::vector<float> v;
    for (int p = 0; p < 8; ++p) v.insert(v.end(), {static_cast<float>(p < 4 ? p : p - 1) / 3, static_cast<float>(r) / 3, z[p]});
    rows.push_back(v);
  }
  return grid_rows(rows);
}

TEST_F(VdafsWrite, SystemNamesDescribeEachSurface) {
  vdafs_write_options.system_names = 1;
  std::vector<std::vector<double>> b;
  Words marked = node(VDA, "m", patch_rows());
  set_surface_word22_flag(marked.data(), 1);
  ASSERT_TRUE(surface_word22_flag_is_set(marked.data()));
  const std::vector<float> loop = {0.25f, 0.25f, 0.75f, 0.25f, 0.75f, 0.75f, 0.25f, 0.75f};
  struct Case {
    const char* what;
    Words surface;
    bool trimmed;
    const char* name;
  } cases[] = {
      {"smooth open patch", node(VDA, "s", patch_rows()), false, "S1OO1"},
      {"trimmed", node(VDA, "s", patch_rows()), true, "T1OO1"},
      {"b-spline grid", node(VDA, "b", bspline_rows(&b)), false, "S2OO1"},
      {"word-22 mark", marked, false, "S2OO1"},
      {"kinked join", node(VDA, "k", kinked_rows()), false, "S0OO1"},
      {"closed across the rows", node(VDA, "v", closed_patch_rows(true)), false, "S0CO1"},
      {"closed along the rows", node(VDA, "u", closed_patch_rows(false)), false, "S0OC1"},
  };
  for (const Case& c : cases) {
    std::vector<Words> kids = {c.surface};
    if (c.trimmed) kids.push_back(node(INTERSET2, "/", {record(POLYG2, INTER, loop)}));
    const Words tree = node(ROOT, nullptr, {node(GROUP, "g", kids)});
    const std::string text = vdafs_text(tree.data(), "x");
    EXPECT_NE(text.find(std::string(c.name) + " = SURF /"), std::string::npos) << c.what;
    if (c.trimmed) {
      EXPECT_NE(text.find(std::string("CON1 = CONS / ") + c.name + ", TRIM1,"), std::string::npos);
      EXPECT_NE(text.find(std::string("FACE1 = FACE / ") + c.name + ", 1,"), std::string::npos);
    }
    round_trip(tree, 0);
    const auto top = top_records();
    ASSERT_FALSE(top.empty()) << c.what;
    EXPECT_STREQ(get_record_name(top[0]), c.name) << c.what;
  }
}

TEST_F(VdafsWrite, SystemNamesCountTheSurfaces) {
  vdafs_write_options.system_names = 1;
  vdafs_write_options.trimmed_surface_names = 1;  // system names win
  const Words tree =
      node(ROOT, nullptr, {node(GROUP, "g", {node(VDA, "a", patch_rows()), node(VDA, "b", kinked_rows())})});
  round_trip(tree, 0);
  const auto top = top_records();
  ASSERT_EQ(top.size(), 2u);
  EXPECT_STREQ(get_record_name(top[0]), "S1OO1");
  EXPECT_STREQ(get_record_name(top[1]), "S0OO2");
}

TEST_F(VdafsWrite, ConversionModeWritesSurfaceAndLoopsTransposed) {
  vdafs_write_options.conversion_mode = 1;
  // Two patches across the rows (8 rows) by one along them (4 points):
  // the domain is [0, 1] along a row by [0, 2] across the rows.
  std::vector<std::vector<float>> pts;
  for (int r = 0; r < 8; ++r) {
    std::vector<float> v;
    for (int p = 0; p < 4; ++p)
      v.insert(v.end(), {static_cast<float>(p) / 3, static_cast<float>(r < 4 ? r : r - 1) / 3,
                         0.1f * static_cast<float>(std::cos(r + 0.3 * p))});
    pts.push_back(v);
  }
  const std::vector<float> loop = {0.25f, 0.5f, 0.75f, 0.5f, 0.75f, 1.5f, 0.25f, 1.5f};
  const Words trims = node(INTERSET2, "/", {record(POLYG2, INTER, loop)});
  const Words surface = node(VDA, "s", grid_rows(pts));
  const Words tree = node(ROOT, nullptr, {node(GROUP, "g", {surface, trims})});
  const std::string text = vdafs_text(tree.data(), "x");
  EXPECT_NE(text.find("SUR1 = SURF / 1, 2,"), std::string::npos);  // 1 patch across the rows, 2 along
  round_trip(tree, 0);
  const auto top = top_records();
  ASSERT_EQ(top.size(), 2u);
  // Row i of the surface read back is column i of the model's surface.
  int r = 0;
  rec_for_each_child(top[0], [&](const int32_t* row) {
    EXPECT_EQ(rec_datalen(row), 24);
    for (int p = 0; p < 8 && 3 * p + 2 < rec_datalen(row); ++p)
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(word_float(row[rec_headlen(row) + 3 * p + k]),
                    pts[static_cast<std::size_t>(p)][static_cast<std::size_t>(3 * r + k)], 1e-6)
            << r << " " << p << " " << k;
    ++r;
    return true;
  });
  EXPECT_EQ(r, 4);
  // The loop read back has its coordinates exchanged.
  ASSERT_EQ(rec_subtype(top[1]), INTERSET2);
  const auto back = polygon_points(top[1] + rec_headlen(top[1]));
  ASSERT_EQ(back.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    bool found = false;
    for (const TrimPoint& q : back)
      found = found || (std::fabs(q.x - loop[2 * i + 1]) < 1e-6 && std::fabs(q.y - loop[2 * i]) < 1e-6);
    EXPECT_TRUE(found) << i;
  }
  // The model is unchanged.
  EXPECT_EQ(rec_datalen(tree.data() + rec_headlen(tree.data())), static_cast<int32_t>(surface.size() + trims.size()));
}

}  // namespace formats_vdafs_write_test
