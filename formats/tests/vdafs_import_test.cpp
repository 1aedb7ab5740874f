#include "formats/vdafs_import.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"

namespace formats_vdafs_import_test {

namespace {

namespace fs = std::filesystem;

const std::string kHeader = "TAPE     = HEADER / 1\nWRITTEN BY HAND\n";

struct Rec {
  int32_t listtype;
  int32_t subtype;
  std::vector<float> v;
};

class VdafsImport : public ::testing::Test {
 protected:
  void SetUp() override {
    model_block_init();
    // Tests of one program run side by side: a folder of each test's own.
    dir_ = fs::path(::testing::TempDir()) /
           ("vdafs_import_test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            "-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    shell_services_reset();
  }
  fs::path write(const std::string& text) {
    const fs::path p = dir_ / ("t" + std::to_string(n_++) + ".vda");
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  static std::vector<Rec> records(int32_t* list) {
    std::vector<Rec> out;
    rec_for_each_child(list, [&](int32_t* c) {
      Rec r{rec_listtype(c), rec_subtype(c), {}};
      if (rec_listtype(c) != NODE)
        for (int32_t i = 0; i < rec_datalen(c); ++i) r.v.push_back(word_float(rec_data(c)[i]));
      out.push_back(r);
      return true;
    });
    return out;
  }
  static std::vector<Rec> curves() { return records(work_buffer); }
  static std::vector<int32_t*> model_children() {
    std::vector<int32_t*> out;
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      out.push_back(c);
      return true;
    });
    return out;
  }
  fs::path dir_;
  int n_ = 0;
};

TEST_F(VdafsImport, CurveSegmentsMakeBezierAndPolylineRecords) {
  // Two cubic segments; then a linear one followed by a cubic one.
  const fs::path p = write(kHeader +
                           "C1 = CURVE / 2, 0., 1., 2.,\n"
                           " 4, 0., 1., 0., 0., 0., 0., 1., 0., 0., 0., 0., 0.,\n"
                           " 4, 1., 1., 0., 0., 1., 0., -1., 0., 0., 0., 0., 0.\n"
                           "C2 = CURVE / 2, 0., 1., 2.,\n"
                           " 2, 0., 1., 0., 0., 0., 0.,\n"
                           " 4, 1., 1., 0., 0., 0., 0., 1., 0., 0., 0., 0., 0.\n"
                           "E = END\n");
  ASSERT_EQ(read_vdafs_file(p, 0, 0), 1);
  const auto c = curves();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].listtype, BEZ_CURV3);
  EXPECT_EQ(c[0].v.size(), 24u);
  EXPECT_EQ(c[0].subtype, TMP);
  EXPECT_EQ(c[1].listtype, POLYL3);
  EXPECT_EQ(c[1].v.size(), 6u);
  EXPECT_EQ(c[2].listtype, BEZ_CURV3);
  EXPECT_EQ(c[2].v.size(), 12u);
  // The first Bezier ends where its polynomial ends: x = 1, y = 1.
  EXPECT_FLOAT_EQ(c[0].v[9], 1.0f);
  EXPECT_FLOAT_EQ(c[0].v[10], 1.0f);
  EXPECT_TRUE(vdafs_last_read().end_seen);
}

TEST_F(VdafsImport, PointSetsAndUnits) {
  const fs::path p = write(kHeader +
                           "P1 = PSET / 4, 25.4, 0., 0., 50.8, 0., 0., 50.8, 25.4, 0.,\n"
                           " 0., 25.4, 0.\n"
                           "P2 = PSET / 4, 0., 0., 0., 1., 0., 0., 1., 1., 0., 0., 0., 0.\n");
  ASSERT_EQ(read_vdafs_file(p, 0, 1), 1);
  const auto c = curves();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].listtype, POLYL3);
  ASSERT_EQ(c[0].v.size(), 12u);
  EXPECT_FLOAT_EQ(c[0].v[0], 1.0f);
  EXPECT_FLOAT_EQ(c[0].v[3], 2.0f);
  EXPECT_EQ(c[1].listtype, POLYG3);
  EXPECT_EQ(c[1].v.size(), 9u);
}

TEST_F(VdafsImport, CircleHonoursItsDirectionVectors) {
  // Centre (1, 2, 3), radius 2, directions X and Z: the arc lies in y = 2,
  // as cubic Bezier pieces of at most a quarter turn.
  struct Row {
    const char* end;
    std::size_t pieces;
  };
  for (const Row& r : {Row{"90.", 1}, Row{"270.", 3}}) {
    SetUp();
    const fs::path p = write(kHeader + "K1 = CIRCLE / 1., 2., 3., 2., 1., 0., 0., 0., 0., 1., 0., " +
                             r.end + "\n");
    ASSERT_EQ(read_vdafs_file(p, 0, 0), 1);
    const auto c = curves();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].listtype, BEZ_CURV3);
    ASSERT_EQ(c[0].v.size(), 12 * r.pieces);
    for (std::size_t k = 0; k < r.pieces; ++k) {
      const float* q = &c[0].v[12 * k];
      for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(q[3 * i + 1], 2.0f);
      // On the circle at both ends and halfway.
      for (double t : {0.0, 0.5, 1.0}) {
        const double w[4] = {(1 - t) * (1 - t) * (1 - t), 3 * t * (1 - t) * (1 - t),
                             3 * t * t * (1 - t), t * t * t};
        double x = 0, z = 0;
        for (int i = 0; i < 4; ++i) x += w[i] * q[3 * i], z += w[i] * q[3 * i + 2];
        EXPECT_NEAR(std::hypot(x - 1.0, z - 3.0), 2.0, 2e-3) << r.end << " " << k << " " << t;
      }
    }
    EXPECT_NEAR(c[0].v[0], 3.0, 1e-5);  // start at angle 0 along X
    EXPECT_NEAR(c[0].v[2], 3.0, 1e-5);
  }
  // The quarter ends at 90 degrees along Z.
  SetUp();
  const fs::path p = write(kHeader + "K1 = CIRCLE / 1., 2., 3., 2., 1., 0., 0., 0., 0., 1., 0., 90.\n");
  ASSERT_EQ(read_vdafs_file(p, 0, 0), 1);
  const auto q = curves();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_NEAR(q[0].v[9], 1.0, 1e-5);
  EXPECT_NEAR(q[0].v[11], 5.0, 1e-5);
}

// One bicubic patch over [0, 1] x [0, 1]: x = s, y = t, z = s * t + t^3.
std::string bicubic_surf() {
  std::string s = "S1 = SURF / 1, 1, 0., 1., 0., 1., 4, 4,\n";
  auto coeffs = [&](const std::vector<std::pair<int, double>>& nz) {
    for (int b = 0; b < 4; ++b) {
      s += " ";
      for (int a = 0; a < 4; ++a) {
        double v = 0;
        for (const auto& [i, c] : nz)
          if (i == b * 4 + a) v = c;
        s += std::to_string(v) + ",";
      }
      s += "\n";
    }
  };
  coeffs({{1, 1.0}});
  coeffs({{4, 1.0}});
  coeffs({{5, 1.0}, {12, 1.0}});
  s.erase(s.size() - 2, 1);  // the last comma
  return s;
}

TEST_F(VdafsImport, BicubicSurfaceBecomesAGridWithExactCorners) {
  const fs::path p = write(kHeader + bicubic_surf());
  ASSERT_EQ(read_vdafs_file(p, 0, 0), 1);
  const auto recs = records(model_buffer);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].subtype, VDA);
  int32_t* s = model_buffer + rec_headlen(model_buffer);
  EXPECT_STREQ(get_record_name(s), "S1");
  const auto rows = records(s);
  ASSERT_EQ(rows.size(), 4u);
  for (const Rec& r : rows) {
    EXPECT_EQ(r.listtype, BEZ_CTRL3);
    EXPECT_EQ(r.v.size(), 12u);
  }
  // Rows run along t: row 1 is s = 0, row 4 is s = 1.
  const float corners[4][3] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 0}, {1, 1, 2}};
  const Rec* r[4] = {&rows[0], &rows[0], &rows[3], &rows[3]};
  const int at[4] = {0, 9, 0, 9};
  for (int k = 0; k < 4; ++k)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(r[k]->v[static_cast<std::size_t>(at[k] + c)], corners[k][c]);
}

TEST_F(VdafsImport, HighDegreeSurfaceIsReducedToCubic) {
  // z = s^5 over one patch: degree 5 in s.
  std::string s = "S5 = SURF / 1, 1, 0., 1., 0., 1., 6, 1,\n";
  s += " 0., 1., 0., 0., 0., 0.,\n 0., 0., 0., 0., 0., 0.,\n 0., 0., 0., 0., 0., 1.\n";
  vdafs_import_options.tolerance = 0.001;
  const fs::path p = write(kHeader + s);
  ASSERT_EQ(read_vdafs_file(p, 0, 0), 1);
  vdafs_import_options = VdafsImportOptions{};
  const auto recs = records(model_buffer);
  ASSERT_EQ(recs.size(), 1u);
  int32_t* surf = model_buffer + rec_headlen(model_buffer);
  const auto rows = records(surf);
  ASSERT_GE(rows.size(), 8u);
  EXPECT_EQ(rows.size() % 4, 0u);
  // Last control point: s = 1 gives z = 1.
  EXPECT_NEAR(rows.back().v.back(), 1.0, 1e-6);
  // The patches' boundary rows lie on z = x^5 within the tolerance.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (i % 4 == 0 || i % 4 == 3) {
      EXPECT_NEAR(rows[i].v[2], std::pow(rows[i].v[0], 5), 0.002) << i;
    }
}

TEST_F(VdafsImport, FaceGivesATrimGroupAfterItsSurface) {
  const std::string text = kHeader + bicubic_surf() +
                           "K1 = CONS / S1, C1, 0., 4., 4, 0., 1., 2., 3., 4.,\n"
                           " 2, .2, .6, .2, 0., 2, .8, 0., .2, .6,\n"
                           " 2, .8, -.6, .8, 0., 2, .2, 0., .8, -.6\n"
                           "F1 = FACE / S1, 1, 1, K1, 0., 4.\n";
  ASSERT_EQ(read_vdafs_file(write(text), 0, 0), 1);
  const auto recs = records(model_buffer);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1].subtype, INTERSET2);
  int32_t* trims = model_buffer + rec_headlen(model_buffer);
  trims = rec_end(trims);
  EXPECT_STREQ(get_record_name(trims), "/");
  const auto polys = records(trims);
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(polys[0].listtype, POLYG2);
  ASSERT_EQ(polys[0].v.size(), 8u);
  // (x, y) = (t, s): the first CONS point is (u, v) = (.2, .2).
  EXPECT_FLOAT_EQ(polys[0].v[0], 0.2f);
  EXPECT_FLOAT_EQ(polys[0].v[3], 0.8f);
}

TEST_F(VdafsImport, SetsBecomeGroups) {
  const std::string text = kHeader +
                           "GAPS = BEGINSET /\n"
                           "P1 = PSET / 2, 0., 0., 0., 1., 0., 0.\n"
                           "GAPS2 = ENDSET /\n"
                           "NSWAP = BEGINSET /\n"
                           "P2 = PSET / 2, 0., 0., 0., 0., 1., 0.\n"
                           "NSWAP2 = ENDSET /\n";
  ASSERT_EQ(read_vdafs_file(write(text), kVdafsReadSetGroups, 0), 1);
  const auto kids = model_children();
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_STREQ(get_record_name(kids[0]), "GAPS");
  EXPECT_STREQ(get_record_name(kids[1]), "NSWAP");
  for (int32_t* k : kids) {
    EXPECT_EQ(rec_subtype(k), GROUP);
    const auto sets = records(k);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].subtype, INTERSET3);
    EXPECT_EQ(records(rec_data(k)).size(), 1u);
  }
  EXPECT_TRUE(vdafs_last_read().sets_seen);
  EXPECT_EQ(rec_datalen(work_buffer), 0);

  // Without set groups the sets are ignored and the curves stay collected.
  model_block_init();
  ASSERT_EQ(read_vdafs_file(write(text), 0, 0), 1);
  EXPECT_TRUE(model_children().empty());
  EXPECT_EQ(curves().size(), 2u);
  EXPECT_FALSE(vdafs_last_read().sets_seen);
}

// Every 3D point record below rec with its x coordinates.
void x_values(int32_t* rec, std::vector<float>& out) {
  rec_for_each_child(rec, [&](int32_t* c) {
    if (rec_listtype(c) == NODE)
      x_values(c, out);
    else
      for (int32_t i = 0; i + 2 < rec_datalen(c); i += 3) out.push_back(word_float(rec_data(c)[i]));
    return true;
  });
}

// Sets read again and again, and a set named as a group of the model before
// the read: each set's point sets (placed while reading) and curves (placed
// while converting) go to the first group of its name, wherever the records
// inserted before it moved it; new groups follow in the order of first use.
TEST_F(VdafsImport, SetsFindTheirGroupsByName) {
  const int sets = 300;
  std::string text = kHeader;
  auto set = [&](int i, int pass) {
    const std::string n = std::to_string(i), x = std::to_string(i) + ".";
    text += "S" + n + " = BEGINSET /\n";
    text += "P" + n + "_" + std::to_string(pass) + " = PSET / 2, " + x + ", 0., 0., " + x + ", 1., 0.\n";
    text += "C" + n + "_" + std::to_string(pass) + " = CURVE / 1, 0., 1., 2, " + x + ", 0., 0., 1., 1., 0.\n";
    text += "E" + n + "_" + std::to_string(pass) + " = ENDSET /\n";
  };
  for (int i = 0; i < sets; ++i) set(i, 0);
  for (int i = sets - 1; i >= 0; i -= 3) set(i, 1);
  for (int i = 0; i < sets; i += 7) set(i, 2);
  // The model before the read: group "S7", then the last group, where
  // records outside sets go.
  int32_t* root = model_buffer;
  for (const char* name : {"S7", "LAST"}) {
    std::vector<int32_t> grp(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)), 0);
    init_record(grp.data(), NODE, GROUP);
    set_record_name(grp.data(), name);
    ASSERT_NE(lastinsert(root, root, grp.data()), nullptr);
  }
  ASSERT_EQ(read_vdafs_file(write(text), kVdafsReadSetGroups, 0), 1);
  const auto kids = model_children();
  ASSERT_EQ(kids.size(), static_cast<std::size_t>(sets + 1));
  std::vector<std::string> want{"S7", "LAST"};
  for (int i = 0; i < sets; ++i)
    if (i != 7) want.push_back("S" + std::to_string(i));
  for (std::size_t k = 0; k < kids.size(); ++k) {
    ASSERT_EQ(get_record_name(kids[k]), want[k]) << k;
    std::vector<float> xs;
    x_values(kids[k], xs);
    if (want[k] == "LAST") {
      EXPECT_TRUE(xs.empty());
      continue;
    }
    const int i = std::stoi(want[k].substr(1));
    const std::size_t reads = 1 + ((sets - 1 - i) % 3 == 0) + (i % 7 == 0);
    // Two points of each point set, a curve's points all at x = i.
    std::size_t points = 0;
    for (float x : xs) {
      EXPECT_FLOAT_EQ(x, static_cast<float>(i)) << want[k];
      ++points;
    }
    EXPECT_GE(points, 4 * reads) << want[k];
    // A curve list for each read of the set, in the order they were placed:
    // the point sets (z = 0) while reading, then the curves (z = 1) while
    // converting.
    std::vector<float> zs;
    rec_for_each_child(kids[k], [&](int32_t* list) {
      EXPECT_EQ(rec_subtype(list), INTERSET3) << want[k];
      rec_for_each_child(list, [&](int32_t* c) { return zs.push_back(word_float(rec_data(c)[2])), true; });
      return true;
    });
    std::vector<float> placed(reads, 0.0f);
    placed.insert(placed.end(), reads, 1.0f);
    EXPECT_EQ(zs, placed) << want[k];
  }
  EXPECT_EQ(rec_datalen(work_buffer), 0);
}

int stop_poll() { return 0; }

TEST_F(VdafsImport, StopWhileReadingReturnsZero) {
  std::string text = kHeader;
  for (int i = 0; i < 500; ++i)
    text += "C" + std::to_string(i) + " = CURVE / 1, 0., 1., 2, 0., 1., 0., 0., 0., 0.\n";
  ShellServices s = shell_services_headless();
  s.progress_poll = stop_poll;
  shell_services_install(s);
  EXPECT_EQ(read_vdafs_file(write(text), 0, 0), 0);
  EXPECT_TRUE(vdafs_last_read().cancelled);
  EXPECT_EQ(rec_datalen(work_buffer), 0);
  shell_services_reset();
  EXPECT_EQ(read_vdafs_file(write(text), 0, 0), 1);
  EXPECT_EQ(curves().size(), 500u);
}

std::vector<std::string>& boxes_shown() {
  static std::vector<std::string> shown;
  return shown;
}

// One endless card (a line without end): the read stops at the line limit and
// refuses the file in one box that names it; the model stays as it was.
TEST_F(VdafsImport, EndlessCardIsRefused) {
  std::string text = kHeader + "C1 = CURVE / 1";
  for (int i = 0; i < 500000; ++i) text += ", 1.";
  ShellServices s = shell_services_headless();
  s.msg_box_warn = [](const char* t) {
    boxes_shown().emplace_back(t ? t : "");
    return 1;
  };
  shell_services_install(s);
  boxes_shown().clear();
  const fs::path p = write(text);
  EXPECT_EQ(read_vdafs_file(p, 0, 0), 0);
  ASSERT_EQ(boxes_shown().size(), 1u);
  EXPECT_NE(boxes_shown()[0].find(p.string()), std::string::npos) << boxes_shown()[0];
  EXPECT_TRUE(model_children().empty());
  EXPECT_EQ(rec_datalen(work_buffer), 0);
}

TEST_F(VdafsImport, MissingFileFails) {
  EXPECT_EQ(read_vdafs_file(dir_ / "absent.vda", 0, 0), 0);
}

}  // namespace

}  // namespace formats_vdafs_import_test
