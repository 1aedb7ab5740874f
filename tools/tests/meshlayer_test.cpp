// The slicer programs meshlayer and proplayer run as processes; their CLI
// files read back through the CLI stream and the slice-file reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/record_buffer.h"
#include "mesh/slice/cli_stream.h"
#include "tools/tests/tool_process.h"
#include "triangulate/slice_records.h"

namespace tools_meshlayer_test {

namespace {

using namespace tooltest;

struct Contour {
  int dir = 0;
  std::vector<float> xy;  // as in the file, a closed one repeating its first point
  double area() const {
    double a = 0.0;
    for (std::size_t i = 0; i + 3 < xy.size(); i += 2)
      a += static_cast<double>(xy[i]) * xy[i + 3] - static_cast<double>(xy[i + 2]) * xy[i + 1];
    return 0.5 * a;
  }
};
struct Layer {
  float z = 0.0f;
  std::vector<Contour> contours;
};
struct CliFile {
  bool ok = false;
  CliHeader header;
  std::vector<Layer> layers;
};

CliFile read_cli(const fs::path& path) {
  CliFile out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  CliStream* s = cli_stream_new();
  const int reading = CLI_MODE_READ;
  cli_stream_set(s, CLI_OPT_FILE, f);
  cli_stream_set(s, CLI_OPT_MODE, &reading);
  cli_stream_set(s, CLI_OPT_UNIT_SCALING, s);
  CliEntity e{};
  for (;;) {
    cli_entity_clear(&e);
    const int r = cli_stream_read_next(s, &e);
    if (r == 0) break;
    if (r == 2) {
      out.layers.emplace_back();
      cli_stream_get(s, CLI_OPT_LAYER_Z, &out.layers.back().z);
    }
    if (e.count > 0 && e.type == CLI_POLYLINE && !out.layers.empty()) {
      Contour c;
      c.dir = e.dir;
      c.xy.assign(e.points, e.points + 2 * e.count);
      out.layers.back().contours.push_back(c);
    }
  }
  CliHeader* h = nullptr;
  cli_stream_get(s, CLI_OPT_HEADER, &h);
  if (h) out.header = *h;
  out.ok = cli_stream_error_text(s) == nullptr;
  cli_entity_free(&e);
  cli_stream_close(s);
  std::fclose(f);
  return out;
}

class LayerToolTest : public ::testing::Test {
 protected:
  Scratch scratch;
  fs::path stl() const { return scratch.dir / "part.stl"; }
  fs::path cli() const { return scratch.dir / "part.cli"; }
  ProcessResult meshlayer(std::vector<std::string> extra) {
    std::vector<std::string> a = {"-Fb", "-f", stl().string(), "-Oe", "-o", cli().string()};
    a.insert(a.end(), extra.begin(), extra.end());
    return run_tool(RV_MESHLAYER, a, scratch.dir);
  }
};

// A 10 mm cube with a 4 mm cavity: below and above the cavity one outer
// contour, beside it the outer contour counter-clockwise and the cavity's
// clockwise.
TEST_F(LayerToolTest, HollowCubeGivesOuterAndInnerContours) {
  std::vector<Tri> tris;
  add_box(tris, {0, 0, 0}, {10, 10, 10});
  add_box(tris, {3, 3, 3}, {7, 7, 7}, true);
  ASSERT_TRUE(write_binary_stl(stl(), tris));
  const ProcessResult r = meshlayer({"-sz", "-c", "1", "-v", "0.0001"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.err.empty());
  const CliFile f = read_cli(cli());
  ASSERT_TRUE(f.ok);
  EXPECT_FLOAT_EQ(f.header.units, 0.01f);
  EXPECT_EQ(f.header.layers, 10);
  ASSERT_EQ(f.layers.size(), 10u);
  for (std::size_t i = 0; i < f.layers.size(); ++i) {
    const Layer& l = f.layers[i];
    EXPECT_NEAR(l.z, static_cast<float>(i + 1), 1e-4);
    const bool beside = i >= 3 && i <= 6;
    ASSERT_EQ(l.contours.size(), beside ? 2u : 1u) << "layer " << i;
    int outer = 0, inner = 0;
    for (const Contour& c : l.contours) {
      ASSERT_GE(c.xy.size(), 8u);
      EXPECT_EQ(c.xy[0], c.xy[c.xy.size() - 2]);  // closed
      if (c.dir == 1) {
        ++outer;
        EXPECT_NEAR(c.area(), 100.0, 1e-3);
      } else {
        ++inner;
        EXPECT_EQ(c.dir, 0);
        EXPECT_NEAR(c.area(), -16.0, 1e-3);
      }
    }
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(inner, beside ? 1 : 0);
  }
}

TEST_F(LayerToolTest, LayersStartAtZeroOrAtTheLowestZ) {
  std::vector<Tri> tris;
  add_box(tris, {0, 0, 0.3f}, {5, 5, 4.3f});
  ASSERT_TRUE(write_binary_stl(stl(), tris));
  struct Case {
    std::vector<std::string> args;
    float first, last;
    std::size_t count;
  };
  const Case cases[] = {
      {{"-c", "1"}, 1.0f, 4.0f, 4},          // middles 0.5 .. 3.5; 4.5 lies above
      {{"-sz", "-c", "1"}, 1.3f, 4.3f, 4},   // middles 0.8 .. 3.8
      {{"-sz", "-c", "0.5"}, 0.8f, 4.3f, 8},
  };
  for (const Case& c : cases) {
    const ProcessResult r = meshlayer(c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    const CliFile f = read_cli(cli());
    ASSERT_TRUE(f.ok);
    ASSERT_EQ(f.layers.size(), c.count);
    EXPECT_NEAR(f.layers.front().z, c.first, 1e-4);
    EXPECT_NEAR(f.layers.back().z, c.last, 1e-4);
  }
}

// A square tube without top and bottom (a support wall): proplayer writes
// each section as an open polyline ending at its first point.
TEST_F(LayerToolTest, ProplayerWritesWallsAsOpenPolylines) {
  std::vector<Tri> box;
  add_box(box, {0, 0, 0}, {2, 2, 3});
  std::vector<Tri> tube;
  for (const Tri& t : box) {
    const bool flat = t[0][2] == t[1][2] && t[1][2] == t[2][2];
    if (!flat) tube.push_back(t);
  }
  ASSERT_TRUE(write_binary_stl(stl(), tube));
  const ProcessResult r = run_tool(
      RV_PROPLAYER, {"-Fb", "-f", stl().string(), "-Oe", "-o", cli().string(), "-c", "1", "-v", "0.0001"},
      scratch.dir);
  ASSERT_EQ(r.code, 0) << r.err;
  const CliFile f = read_cli(cli());
  ASSERT_TRUE(f.ok);
  ASSERT_EQ(f.layers.size(), 3u);
  for (const Layer& l : f.layers) {
    ASSERT_EQ(l.contours.size(), 1u);
    const Contour& c = l.contours[0];
    EXPECT_EQ(c.dir, 2);
    ASSERT_GE(c.xy.size(), 10u);
    EXPECT_EQ(c.xy[0], c.xy[c.xy.size() - 2]);
    EXPECT_EQ(c.xy[1], c.xy[c.xy.size() - 1]);
  }
}

// A cylinder of 200 quads around: thinning within 0.5 keeps far fewer
// points, all still on the circle.
TEST_F(LayerToolTest, ThinningDropsPointsWithinTheTolerance) {
  std::vector<Tri> tris;
  const int n = 200;
  const float r0 = 10.0f;
  for (int i = 0; i < n; ++i) {
    const double a0 = 2 * M_PI * i / n, a1 = 2 * M_PI * (i + 1) / n;
    const std::array<float, 3> b0{float(r0 * std::cos(a0)), float(r0 * std::sin(a0)), 0};
    const std::array<float, 3> b1{float(r0 * std::cos(a1)), float(r0 * std::sin(a1)), 0};
    const std::array<float, 3> t0{b0[0], b0[1], 2}, t1{b1[0], b1[1], 2};
    tris.push_back({b0, b1, t1});
    tris.push_back({b0, t1, t0});
    tris.push_back({std::array<float, 3>{0, 0, 0}, b1, b0});
    tris.push_back({std::array<float, 3>{0, 0, 2}, t0, t1});
  }
  ASSERT_TRUE(write_binary_stl(stl(), tris));
  ASSERT_EQ(meshlayer({"-sz", "-c", "1"}).code, 0);
  const CliFile full = read_cli(cli());
  ASSERT_EQ(meshlayer({"-sz", "-c", "1", "-t", "0.5"}).code, 0);
  const CliFile thin = read_cli(cli());
  ASSERT_EQ(full.layers.size(), 2u);
  ASSERT_EQ(thin.layers.size(), 2u);
  const Contour& a = full.layers[0].contours.at(0);
  const Contour& b = thin.layers[0].contours.at(0);
  EXPECT_EQ(a.xy.size(), 2u * (2 * n + 1));  // a point on every crossed edge
  EXPECT_LT(b.xy.size(), a.xy.size() / 4);
  EXPECT_GE(b.xy.size(), 8u);
  EXPECT_EQ(b.dir, 1);
  for (std::size_t i = 0; i < b.xy.size(); i += 2)
    EXPECT_NEAR(std::hypot(b.xy[i], b.xy[i + 1]), r0, 2e-3);
  EXPECT_NEAR(b.area(), M_PI * r0 * r0, 0.1 * M_PI * r0 * r0);
}

TEST_F(LayerToolTest, FailuresExitOneWithOneLineAndKeepTheTarget) {
  std::vector<Tri> tris;
  add_box(tris, {0, 0, 0}, {1, 1, 1});
  ASSERT_TRUE(write_binary_stl(stl(), tris));
  {
    std::ofstream old(cli());
    old << "old";
  }
  const std::vector<std::vector<std::string>> bad = {
      {"-Fb", "-f", (scratch.dir / "missing.stl").string(), "-Oe", "-o", cli().string(), "-c", "1"},
      {"-Fb", "-f", stl().string(), "-Oe", "-o", cli().string(), "-c", "0"},
      {"-Fb", "-f", stl().string(), "-Oe", "-o", cli().string(), "-c", "x1"},
      {"-Fb", "-f", stl().string(), "-Oe", "-o", cli().string()},
      {"-Fb", "-f", stl().string(), "-Oe", "-c", "1"},
      {"-Fb", "-f", stl().string(), "-Oe", "-o", cli().string(), "-c", "1", "-q"},
      {"-Fb", "-f", stl().string(), "-Oe", "-o", (scratch.dir / "no" / "x.cli").string(), "-c", "1"},
  };
  for (const auto& args : bad) {
    for (const char* program : {RV_MESHLAYER, RV_PROPLAYER}) {
      const ProcessResult r = run_tool(program, args, scratch.dir);
      EXPECT_EQ(r.code, 1) << args.back();
      EXPECT_EQ(line_count(r.err), 1) << r.err;
      std::ifstream in(cli());
      std::string text;
      in >> text;
      EXPECT_EQ(text, "old");
    }
  }
  // Files that are not binary STL: junk, and text STL.
  for (const char* text : {"junk", "solid t\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n"
                                   "   vertex 1 0 0\n   vertex 0 1 0\n  endloop\n endfacet\nendsolid t\n"}) {
    {
      std::ofstream junk(stl());
      junk << text;
    }
    const ProcessResult r = meshlayer({"-c", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(line_count(r.err), 1) << r.err;
  }
}

// A tetrahedron w wide and h high from z0, its facets facing out.
void add_tetrahedron(std::vector<Tri>& tris, float w, float h, float z0 = 0) {
  const std::array<float, 3> o{0, 0, z0}, x{w, 0, z0}, y{0, w, z0}, z{0, 0, z0 + h};
  for (const Tri& t : {Tri{o, y, x}, Tri{o, x, z}, Tri{o, z, y}, Tri{x, y, z}}) tris.push_back(t);
}

// Hostile sizes: too many layers, or no layer with a section, are refused
// before anything is written, naming the bound; layers without a section
// under the tolerance for the model's size are kept with a warning.
TEST_F(LayerToolTest, HostileSizesAreRefusedOrWarned) {
  struct Case {
    float h;
    bool gap;  // a second tetrahedron 2 above the first
    std::vector<std::string> args;
    int code;
    const char* says;
    std::size_t layers;
  };
  const Case cases[] = {
      {1e6f, false, {"-c", "0.5"}, 1, "more layers than the bound of 1000000", 0},
      {1e6f, false, {"-c", "0.999"}, 1, "more layers than the bound of 1000000", 0},
      {1, false, {"-c", "4"}, 1, "no layer of the model has a section", 0},
      {1, false, {"-c", "1", "-v", "1e300"}, 1, "-v 1e+300 is above the bound of 3.40282e+38", 0},
      {1, true, {"-c", "1"}, 0, "warning: 2 of 4 layers have no section", 2},
      {1, true, {"-c", "1", "-v", "0.0001"}, 0, "", 2},
      {1, false, {"-c", "0.25"}, 0, "", 4},
  };
  for (const Case& c : cases) {
    std::vector<Tri> tris;
    add_tetrahedron(tris, 1, c.h);
    if (c.gap) add_tetrahedron(tris, 1, c.h, c.h + 2);
    ASSERT_TRUE(write_binary_stl(stl(), tris));
    {
      std::ofstream old(cli());
      old << "old";
    }
    const ProcessResult r = meshlayer(c.args);
    EXPECT_EQ(r.code, c.code) << c.h << " " << c.args[1] << ": " << r.err;
    if (*c.says) {
      EXPECT_EQ(line_count(r.err), 1) << r.err;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    } else {
      EXPECT_TRUE(r.err.empty()) << r.err;
    }
    if (c.code != 0) {
      std::ifstream in(cli());
      std::string text;
      in >> text;
      EXPECT_EQ(text, "old") << c.h << " " << c.args[1];
      continue;
    }
    const CliFile f = read_cli(cli());
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.layers.size(), c.layers) << c.h << " " << c.args[1];
    EXPECT_EQ(f.header.layers, static_cast<int>(c.layers));
  }
}

// The shared LetterBlock model: the slice file reads back as slice records.
TEST_F(LayerToolTest, LetterBlockReadsBackAsSliceRecords) {
  const fs::path src = data_dir() / "openscad" / "LetterBlock.stl";
  if (!fs::exists(src)) GTEST_SKIP() << "no shared test models";
  ASSERT_TRUE(write_binary_stl(stl(), read_text_stl(src)));
  const ProcessResult r = meshlayer({"-sz", "-c", "0.5"});
  ASSERT_EQ(r.code, 0) << r.err;
  const CliFile f = read_cli(cli());
  ASSERT_TRUE(f.ok);
  ASSERT_GT(f.layers.size(), 10u);
  for (const Layer& l : f.layers)
    for (const Contour& c : l.contours) EXPECT_NE(c.dir, 2);
  std::FILE* file = std::fopen(cli().c_str(), "rb");
  ASSERT_NE(file, nullptr);
  RecordBuffer contours, hatches;
  const char* error = read_slice_file_records(file, &contours, &hatches);
  std::fclose(file);
  EXPECT_EQ(error, nullptr) << error;
  EXPECT_NE(contours.root, nullptr);
  free_record_buffer(&contours);
  free_record_buffer(&hatches);
}

}  // namespace

namespace {

// The slice-file converters with the argument vectors of the slicing
// commands: no converter is available, and nothing is written.
TEST(SliceConverterTest, ConvertersAnswerNotAvailable) {
  Scratch scratch;
  const std::string in = (scratch.dir / "in.cli").string();
  const std::string out = (scratch.dir / "out.x").string();
  const std::vector<std::pair<const char*, std::vector<std::string>>> runs = {
      {RV_SLICECONV, {"-e", in, "-o", out, "-cb"}},
      {RV_SLICECONV, {"-e", in, "-o", out}},
      {RV_CLIREADER, {"-f", in, "-FF", "-o", out}},
      {RV_CLIREADER, {"-f", in, "-FS", "-o", out}},
      {RV_CLIREADER, {"-f", in, "-FC", "-o", out, "-OF"}},
      {RV_CLIREADER, {"-f", in, "-FC", "-o", out, "-OS"}},
  };
  for (const auto& [program, args] : runs) {
    const ProcessResult r = run_tool(program, args, scratch.dir);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(line_count(r.err), 1);
    EXPECT_NE(r.err.find("converter not available"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace

}  // namespace tools_meshlayer_test
