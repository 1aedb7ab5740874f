#include "formats/dxf_write.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/core_defaults.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tests/curve_service_fakes.h"
#include "curves/arc_curves.h"
#include "formats/dxf_export.h"

namespace formats_dxf_write_test {

namespace {

namespace fs = std::filesystem;
using Words = std::vector<int32_t>;

Words record(int32_t listtype, int32_t subtype, const std::vector<float>& v = {},
             const char* name = nullptr) {
  const auto h = static_cast<std::size_t>(get_header_length_for_subtype(subtype));
  Words r(h + 3, 0);  // a TEXT record starts with a point
  init_record(r.data(), listtype, subtype);
  r.resize(h);
  if (name) set_record_name(r.data(), name);
  for (float f : v) r.push_back(float_word(f));
  r[W_DATALEN] = static_cast<int32_t>(v.size());
  return r;
}

Words node(int32_t subtype, const char* name, const std::vector<Words>& kids) {
  Words r = record(NODE, subtype, {}, name);
  for (const Words& k : kids) r.insert(r.end(), k.begin(), k.end());
  r[W_DATALEN] = static_cast<int32_t>(r.size()) - rec_headlen(r.data());
  return r;
}

Words triangle(float x) { return record(POLYG3, FACE, {x, 0, 0, x + 1, 0, 0, x, 1, 2}); }

using Group = std::pair<int, std::string>;

// The groups of a DXF text; every line must end with CR LF.
std::vector<Group> groups_of(const std::string& text) {
  std::vector<Group> g;
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "line without CR LF at " << at;
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) g.emplace_back(std::stoi(lines[i]), lines[i + 1]);
  return g;
}

class DxfWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = model_buffer;
    dxf_export_reset();
    dxf_export_hooks_reset();
    dxf_header_reset();
    dir_ = fs::path(::testing::TempDir()) /
           ("dxf_write_test-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    model_buffer = saved_;
    dxf_export_reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The tree becomes the model buffer.
  void use_model(Words tree) {
    model_ = std::move(tree);
    model_buffer = model_.data();
  }
  int32_t* child(int32_t* parent, int index) {
    int32_t* found = nullptr;
    int i = 0;
    rec_for_each_child(parent, [&](int32_t* c) {
      if (i++ == index) found = c;
      return !found;
    });
    return found;
  }

  std::vector<Group> write(int32_t* rec, int header, int by_material, int all_to_entities,
                           int polyface, int tables) {
    const fs::path p = dir_ / "out.dxf";
    summary_ = DxfWriteSummary{};
    EXPECT_EQ(write_dxf_file(rec, p, header, by_material, all_to_entities, polyface, tables,
                             &summary_),
              1);
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    text_ = s.str();
    return groups_of(text_);
  }

  static std::vector<std::string> values(const std::vector<Group>& g, int code) {
    std::vector<std::string> v;
    for (const Group& x : g)
      if (x.first == code) v.push_back(x.second);
    return v;
  }
  static std::size_t count(const std::vector<Group>& g, int code, const std::string& value) {
    std::size_t n = 0;
    for (const Group& x : g) n += x.first == code && x.second == value;
    return n;
  }
  // The 0-group words in order.
  static std::vector<std::string> kinds(const std::vector<Group>& g) { return values(g, 0); }

  int32_t* saved_ = nullptr;
  Words model_;
  fs::path dir_;
  std::string text_;
  DxfWriteSummary summary_;
};

TEST_F(DxfWrite, PolyfaceOfTwoTriangles) {
  use_model(node(ROOT, "m", {node(GROUP, "g", {node(POLYHD, "p", {triangle(0), triangle(5)})})}));
  int32_t* poly = child(child(model_buffer, 0), 0);
  const auto g = write(poly, 0, 0, 1, 1, 0);
  EXPECT_EQ(kinds(g), (std::vector<std::string>{"SECTION", "ENDSEC", "SECTION", "POLYLINE",
                                                "VERTEX", "VERTEX", "VERTEX", "VERTEX", "VERTEX",
                                                "VERTEX", "VERTEX", "VERTEX", "SEQEND", "ENDSEC",
                                                "EOF"}));
  EXPECT_EQ(count(g, 70, "64"), 1u);
  EXPECT_EQ(count(g, 70, "192"), 6u);
  EXPECT_EQ(count(g, 70, "128"), 2u);
  // 71 and 72 of the POLYLINE, then the face records' numbers.
  EXPECT_EQ(values(g, 71), (std::vector<std::string>{"6", "1", "4"}));
  EXPECT_EQ(values(g, 72), (std::vector<std::string>{"2", "2", "5"}));
  EXPECT_EQ(values(g, 73), (std::vector<std::string>{"3", "6"}));
  EXPECT_EQ(values(g, 74), (std::vector<std::string>{"3", "6"}));
  EXPECT_EQ(values(g, 30)[2], "2.000000");  // third corner of the first triangle
  EXPECT_EQ(summary_.entities, 1);
}

TEST_F(DxfWrite, PolyfaceNumbersQuadsAndPolygonsByTheirCorners) {
  Words quad = record(POLYG3, FACE, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
  Words pent = record(POLYG3, FACE, {0, 0, 1, 1, 0, 1, 2, 1, 1, 1, 2, 1, 0, 1, 1});
  use_model(node(ROOT, "m", {node(GROUP, "g", {node(POLYHD, "p", {quad, triangle(3), pent})})}));
  const auto g = write(child(child(model_buffer, 0), 0), 0, 0, 1, 1, 0);
  EXPECT_EQ(values(g, 71), (std::vector<std::string>{"12", "1", "5", "8", "8", "8"}));
  EXPECT_EQ(values(g, 72), (std::vector<std::string>{"5", "2", "6", "9", "10", "11"}));
  EXPECT_EQ(values(g, 73), (std::vector<std::string>{"3", "7", "10", "11", "12"}));
  EXPECT_EQ(values(g, 74), (std::vector<std::string>{"4", "7", "10", "11", "12"}));
}

TEST_F(DxfWrite, FacesOneByOneRepeatTheThirdCornerOfATriangle) {
  use_model(node(ROOT, "m", {node(GROUP, "g", {node(POLYHD, "p", {triangle(0)})})}));
  const auto g = write(child(child(model_buffer, 0), 0), 0, 0, 1, 0, 0);
  EXPECT_EQ(count(g, 0, "3DFACE"), 1u);
  EXPECT_EQ(values(g, 12), (std::vector<std::string>{"0.000000"}));
  EXPECT_EQ(values(g, 13), (std::vector<std::string>{"0.000000"}));
  EXPECT_EQ(values(g, 33), (std::vector<std::string>{"2.000000"}));
  EXPECT_EQ(count(g, 62, "102"), 1u);
  EXPECT_EQ(count(g, 6, "BYLAYER"), 1u);
  EXPECT_TRUE(values(g, 210).empty());  // a 3DFACE has no extrusion direction
}

TEST_F(DxfWrite, ClosedPolygonStartsAndEndsAtItsFirstPoint) {
  Words closed = record(POLYG2, PDATA, {1, 1, 2, 2, 3, 3});
  Words open = record(POLYL2, PDATA, {1, 1, 2, 2, 3, 3});
  use_model(node(ROOT, "m", {node(GROUP, "g", {node(CURVESET, "c", {closed, open})})}));
  const auto g = write(child(child(model_buffer, 0), 0), 0, 0, 1, 0, 0);
  EXPECT_EQ(values(g, 10), (std::vector<std::string>{"1.000000", "3.000000", "2.000000",
                                                     "1.000000", "3.000000", "2.000000",
                                                     "1.000000"}));
  EXPECT_EQ(count(g, 0, "POLYLINE"), 2u);
  EXPECT_EQ(count(g, 0, "SEQEND"), 2u);
}

TEST_F(DxfWrite, SampledCurvesRunFromTheirLastPoint) {
  const CoreHooks saved = core_hooks();
  install_curve_service_fakes();  // a curve is sampled as its control polygon
  Words spline = record(BSP_CTRL3, PDATA, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0});
  Words short_spline = record(BSP_CTRL2, PDATA, {7, 7, 8, 8});
  use_model(node(ROOT, "m", {node(GROUP, "g", {node(CURVESET, "c", {spline, short_spline})})}));
  const auto g = write(child(child(model_buffer, 0), 0), 0, 0, 1, 0, 0);
  core_hooks() = saved;
  EXPECT_EQ(values(g, 10), (std::vector<std::string>{"4.000000", "3.000000", "2.000000",
                                                     "1.000000", "0.000000", "8.000000",
                                                     "7.000000"}));
  EXPECT_EQ(values(g, 70), (std::vector<std::string>{"8", "32", "32", "32", "32", "32"}));
}

TEST_F(DxfWrite, HeaderAndTablesOfOneGroup) {
  use_model(node(ROOT, "m", {node(GROUP, "g", {node(POLYHD, "p", {triangle(0)})})}));
  const auto g = write(model_buffer, 1, 0, 0, 0, 1);
  EXPECT_EQ(values(g, 9).size(), 145u);
  EXPECT_EQ(values(g, 9).front(), "$ACADVER");
  EXPECT_EQ(values(g, 1).front(), "AC1009");
  // $DIMSTYLE, $PUCSNAME and $UCSNAME are names (code 2), empty.
  EXPECT_EQ(values(g, 2), (std::vector<std::string>{"HEADER", "", "", "", "TABLES", "LTYPE", "DEFAULT",
                                                    "LAYER", "g", "DXF", "BLOCKS", "g0",
                                                    "ENTITIES", "g0"}));
  // LTYPE "DEFAULT": flags 64, description, alignment 65.
  const std::string ltype = "  0\r\nLTYPE\r\n  2\r\nDEFAULT\r\n 70\r\n64\r\n  3\r\nSOLID LINE\r\n"
                            " 72\r\n65\r\n 73\r\n0\r\n 40\r\n0.000000\r\n";
  EXPECT_NE(text_.find(ltype), std::string::npos);
  // $EXTMIN and $EXTMAX from the model.
  const std::string extmax = "  9\r\n$EXTMAX\r\n 10\r\n1.000000\r\n 20\r\n1.000000\r\n 30\r\n2.000000\r\n";
  EXPECT_NE(text_.find(extmax), std::string::npos);
  EXPECT_EQ(kinds(g).back(), "EOF");
  EXPECT_EQ(count(g, 0, "INSERT"), 1u);
  EXPECT_EQ(count(g, 0, "BLOCK"), 1u);
  EXPECT_EQ(g.back(), (Group{0, "EOF"}));
}

TEST_F(DxfWrite, EveryLineWrittenReadsBackThroughTheKeywordTable) {
  Words closed = record(POLYG2, PDATA, {1, 1, 2, 2, 3, 3});
  use_model(node(ROOT, "m", {node(GROUP, "g", {node(POLYHD, "p", {triangle(0), triangle(1)}),
                                               node(CURVESET, "c", {closed})})}));
  for (int polyface : {0, 1}) {
    write(model_buffer, 1, 0, 0, polyface, 1);
    DxfInput in(text_);
    int groups = 0, variables = 0;
    while (!dxf_input_done(in)) {
      const int code = dxf_keyword(dxf_next_line(in));
      ASSERT_TRUE(dxf_is_group_code(code)) << "group " << groups << ": " << in.line;
      const std::string value = dxf_read_text(in);
      if (code == 9) {
        EXPECT_GE(dxf_header_row(value), 0) << value;
        ++variables;
      }
      if (code == 0 && groups > 0) {
        EXPECT_NE(dxf_keyword(value), DXF_NONE) << value;
      }
      ++groups;
    }
    EXPECT_EQ(variables, kDxfHeaderVariableCount);
    EXPECT_EQ(in.line, "EOF");
  }
}

TEST_F(DxfWrite, OnlyAllToEntities) {
  use_model(node(ROOT, "m", {node(GROUP, "g", {node(POLYHD, "p", {triangle(0)})})}));
  const auto g = write(model_buffer, 0, 0, 1, 0, 0);
  EXPECT_EQ(kinds(g), (std::vector<std::string>{"SECTION", "ENDSEC", "SECTION", "3DFACE",
                                                "ENDSEC", "EOF"}));
  EXPECT_EQ(values(g, 2), (std::vector<std::string>{"BLOCKS", "ENTITIES"}));
  EXPECT_EQ(values(g, 999), (std::vector<std::string>{"Polyhedron"}));
}

TEST_F(DxfWrite, LayersByElementAndBlocksPerGroup) {
  use_model(node(ROOT, "m",
                 {node(GROUP, "A.1", {node(POLYHD, "p", {triangle(0)}), node(POLYHD, "q", {triangle(1)})}),
                  node(GROUP, "B", {node(POLYHD, "r", {triangle(2)})})}));
  const auto g = write(model_buffer, 0, 0, 0, 0, 1);
  // Layer table: the last added first, "DXF" last; names verbatim.
  EXPECT_EQ(values(g, 2), (std::vector<std::string>{"TABLES", "LTYPE", "DEFAULT", "LAYER", "B",
                                                    "A.1", "DXF", "BLOCKS", "A.10", "A.11", "B0",
                                                    "ENTITIES", "B0", "A.11", "A.10"}));
  // Block layers and the layers of the faces and INSERTs.
  EXPECT_EQ(values(g, 8), (std::vector<std::string>{"A.1", "A.1", "A.1", "A.1", "B", "B", "B",
                                                    "A.1", "A.1"}));
  EXPECT_EQ(summary_.blocks, 3);
}

TEST_F(DxfWrite, BlockNamesAreNeverTakenTwice) {
  // Two groups "P", and "A.1" with eleven objects against "A.11" with one.
  std::vector<Words> many;
  for (int i = 0; i < 11; ++i) many.push_back(node(POLYHD, "p", {triangle(float(i))}));
  use_model(node(ROOT, "m", {node(GROUP, "P", {node(POLYHD, "p", {triangle(0)})}),
                             node(GROUP, "P", {node(POLYHD, "q", {triangle(1)})}),
                             node(GROUP, "A.1", many),
                             node(GROUP, "A.11", {node(POLYHD, "r", {triangle(2)})})}));
  const auto g = write(model_buffer, 0, 0, 0, 0, 0);
  std::vector<std::string> blocks;
  for (std::size_t i = 0; i + 1 < g.size(); ++i)
    if (g[i] == Group{0, "BLOCK"}) blocks.push_back(g[i + 1].second);
  EXPECT_EQ(blocks.size(), 14u);
  EXPECT_EQ(blocks[0], "P0");
  EXPECT_EQ(blocks[1], "P0_1");
  EXPECT_EQ(blocks[12], "A.110");
  EXPECT_EQ(blocks[13], "A.110_1");
  EXPECT_EQ(count(g, 0, "INSERT"), 14u);
  EXPECT_EQ(count(g, 2, "P0_1"), 2u);  // its block and its INSERT
}

TEST_F(DxfWrite, TriangleModelsGoThroughTheMeshWalker) {
  use_model(node(ROOT, "m", {node(ICKTXT, "scan", {node(ICSURF, "shell", {}),
                                                   node(ICSURF, "empty", {})})}));
  // A walker double: two triangles for "shell", no mesh for the other.
  dxf_export_hooks().object_triangles = [](int32_t* object, void (*sink)(const double[3][3], void*),
                                           void* user) {
    if (std::string(get_record_name(object)) != "shell") return 0;
    for (int t = 0; t < 2; ++t) {
      const double c[3][3] = {{double(t), 0, 0}, {t + 1.0, 0, 0}, {double(t), 1, 0.5}};
      sink(c, user);
    }
    return 1;
  };
  auto g = write(model_buffer, 0, 0, 0, 1, 0);
  EXPECT_EQ(summary_.skipped_meshes, std::vector<std::string>{"empty"});
  EXPECT_EQ(values(g, 71), (std::vector<std::string>{"6", "1", "4"}));
  EXPECT_EQ(values(g, 72), (std::vector<std::string>{"2", "2", "5"}));
  EXPECT_EQ(count(g, 0, "BLOCK"), 2u);
  g = write(model_buffer, 0, 0, 1, 0, 0);
  EXPECT_EQ(count(g, 0, "3DFACE"), 2u);
  EXPECT_EQ(values(g, 32), (std::vector<std::string>{"0.500000", "0.500000"}));
}

TEST_F(DxfWrite, ObjectWithoutTablesAfterStartHasAnEmptyLayer) {
  use_model(node(ROOT, "m", {node(GROUP, "g", {node(POLYHD, "p", {triangle(0)})})}));
  const auto g = write(child(child(model_buffer, 0), 0), 0, 0, 1, 0, 0);
  EXPECT_EQ(values(g, 8), (std::vector<std::string>{""}));
}

TEST_F(DxfWrite, LightsBecomeComments) {
  Words root = node(ROOT, "m", {node(GROUP, "g", {node(POLYHD, "p", {triangle(0)})})});
  set_root_word22(root.data(), 1);
  root[23] = float_word(1);
  root[24] = float_word(2);
  root[25] = float_word(3);
  use_model(root);
  const auto g = write(model_buffer, 0, 0, 1, 0, 0);
  EXPECT_EQ(values(g, 999), (std::vector<std::string>{
                                "LIGHT 1 1.000 2.000 3.000 1.000 1.000 1.000 1.000",
                                "Polyhedron"}));
}

// n rows of n points (i, j, i j) of the row listtype.
std::vector<Words> product_rows(int32_t listtype, int n) {
  std::vector<Words> rows;
  for (int i = 0; i < n; ++i) {
    std::vector<float> pts;
    for (int j = 0; j < n; ++j) pts.insert(pts.end(), {float(i), float(j), float(i * j)});
    rows.push_back(record(listtype, ROW, pts));
  }
  return rows;
}

TEST_F(DxfWrite, BezierSurfaceOfTwoByTwoPatches) {
  const std::vector<Words> rows = product_rows(BEZ_CTRL3, 8);
  use_model(node(ROOT, "m", {node(GROUP, "g", {node(SURFACE, "s", rows)})}));
  const auto g = write(child(child(model_buffer, 0), 0), 0, 0, 1, 0, 0);
  EXPECT_EQ(count(g, 0, "VERTEX"), 49u);
  EXPECT_EQ(values(g, 71), (std::vector<std::string>{"7"}));
  EXPECT_EQ(values(g, 72), (std::vector<std::string>{"7"}));
  EXPECT_EQ(values(g, 75), (std::vector<std::string>{"8"}));
  EXPECT_EQ(values(g, 70).front(), "16");
  // Written from the last point back: (8, 8) first, point 4 of rows and columns left out.
  EXPECT_EQ(values(g, 30).front(), "49.000000");
  EXPECT_EQ(count(g, 10, "3.000000"), 0u);
}

// A B-spline surface goes out as the mesh of its Bezier patches: 5 x 5
// control points are 2 x 2 spans, 8 x 8 Bezier points, 7 x 7 taken.
TEST_F(DxfWrite, BsplineSurfaceHoldsItsBezierPatches) {
  const std::vector<Words> rows = product_rows(BSP_CTRL3, 5);
  use_model(node(ROOT, "m", {node(GROUP, "g", {node(SURFACE, "s", rows)})}));
  const auto g = write(child(child(model_buffer, 0), 0), 0, 0, 1, 0, 0);
  EXPECT_TRUE(summary_.skipped_surfaces.empty());
  EXPECT_EQ(count(g, 0, "VERTEX"), 49u);
  EXPECT_EQ(values(g, 71), (std::vector<std::string>{"7"}));
  EXPECT_EQ(values(g, 72), (std::vector<std::string>{"7"}));
  // Written from the last point back: the spline's end at (3, 3, 9); the
  // first corner at (1, 1, 1).
  EXPECT_EQ(values(g, 10).front(), "3.000000");
  EXPECT_EQ(values(g, 30).front(), "9.000000");
  EXPECT_EQ(values(g, 30).back(), "1.000000");
}

// A B-spline grid too small to convert (one row) is named in the summary,
// not written.
TEST_F(DxfWrite, BsplineSurfacesAreNamed) {
  std::vector<float> pts;
  for (int k = 0; k < 12; ++k) pts.push_back(float(k));
  use_model(node(ROOT, "m", {node(GROUP, "g", {node(SURFACE, "wing", {record(BSP_CTRL3, ROW, pts)})})}));
  const auto g = write(model_buffer, 0, 0, 0, 0, 0);
  EXPECT_EQ(summary_.skipped_surfaces, std::vector<std::string>{"wing"});
  EXPECT_EQ(summary_.entities, 0);
  EXPECT_EQ(count(g, 0, "VERTEX"), 0u);
}

// A material with its MATPROP list: property k is the second value of point k.
Words material(const char* name, const std::vector<float>& props) {
  std::vector<float> pts;
  for (std::size_t k = 0; k < props.size(); ++k) pts.insert(pts.end(), {float(k + 1), props[k]});
  return node(MATERIAL, name, {record(POLYL2, MATPROP, pts)});
}

TEST_F(DxfWrite, LayersByMaterial) {
  // Properties 1 to 13: red, then 4 to 8, 9 transparency switch, 10 and 11
  // transparency, 12 mirror switch, 13 mirror.
  const std::vector<float> gold = {1, 0, 0, 0.25f, 0.5f, 0.75f, 1, 0.125f, 1, 0.5f, 0.25f, 0, 0.75f};
  Words poly = node(POLYHD, "p", {triangle(0)});
  set_record_material_name(poly.data(), "Gold.18k");
  Words plain = node(POLYHD, "q", {triangle(1)});
  use_model(node(ROOT, "m", {node(MATERIALS, "MAT", {material("Gold.18k", gold)}),
                             node(GROUP, "g", {poly, plain})}));
  const auto g = write(model_buffer, 0, 1, 1, 0, 1);
  EXPECT_EQ(values(g, 2), (std::vector<std::string>{"TABLES", "LTYPE", "DEFAULT", "LAYER",
                                                    "Gold.18k", "DXF", "BLOCKS", "ENTITIES"}));
  EXPECT_EQ(values(g, 999), (std::vector<std::string>{
                                "MATCOL Gold.18k 1.000 0.000 0.000",
                                "MATPROP Gold.18k 0.250 0.500 0.750 1.000 0.125",
                                "MATTRA Gold.18k 0.500 0.250", "Polyhedron",
                                "material Gold.18k", "Polyhedron"}));
  // The faces: on the material's layer with its colour, then on "default".
  EXPECT_EQ(values(g, 8), (std::vector<std::string>{"Gold.18k", "default"}));
  // Red is colour 0, which goes unwritten.
  EXPECT_EQ(values(g, 62), (std::vector<std::string>{"1", "1", "102"}));
}

TEST_F(DxfWrite, TextsLinesAndArcs) {
  core_world_window[1] = -50;
  core_world_window[3] = 150;
  Words text = record(TEXT2, TEXT, {4, 5});
  set_record_text_at_word6(text.data(), "2.5 mm");
  Words seg = record(BEZ_CTRL2, LINESEG, {0, 0, 1, 1, 2, 2, 3, 3});
  Words arc = record(BEZ_CTRL2, ARC, {1, 0, 1, 0.5f, 0.5f, 1, 0, 1});
  use_model(node(ROOT, "m", {node(GROUP, "g", {node(DRAWING, "d", {text, seg, arc})})}));
  dxf_export_state().separate_arcs = 0;  // the records as they are
  dxf_export_hooks().bezier_arc_parameters = [](const int32_t*, double c[2], double* r,
                                                double* s, double* e, int* ccw) {
    c[0] = 0;
    c[1] = 0;
    *r = 1;
    *s = 0;
    *e = 90;
    *ccw = 0;
    return true;
  };
  const auto g = write(child(child(model_buffer, 0), 0), 0, 0, 1, 0, 0);
  EXPECT_EQ(kinds(g), (std::vector<std::string>{"SECTION", "ENDSEC", "SECTION", "TEXT", "LINE",
                                                "ARC", "ENDSEC", "EOF"}));
  EXPECT_EQ(values(g, 1), (std::vector<std::string>{"2.5 mm"}));
  EXPECT_EQ(values(g, 40), (std::vector<std::string>{"2.000000", "1.000000"}));
  EXPECT_EQ(values(g, 11), (std::vector<std::string>{"3.000000"}));
  // Clockwise: start and end exchanged.
  EXPECT_EQ(values(g, 50), (std::vector<std::string>{"90.000000"}));
  EXPECT_EQ(values(g, 51), (std::vector<std::string>{"0.000000"}));
  EXPECT_EQ(values(g, 999), (std::vector<std::string>{"Dimensioned curves"}));
}

// With the separate-arcs switch on, arc curves go out as ARCs through the
// installed arc services, in either turning sense.
TEST_F(DxfWrite, ArcCurvesExportAsArcs) {
  struct Row {
    double start, sweep, first, second;
  };
  // A whole circle of four quarters is one ARC from 0 to 360.
  for (const Row& r : {Row{10, 80, 10, 90}, Row{90, -45, 45, 90}, Row{350, 20, 350, 10}, Row{0, 360, 0, 360}}) {
    Words arc(arc_curve_words(arc_curve_pieces(r.sweep * M_PI / 180)));
    make_arc_curve(2, -1, r.start * M_PI / 180, r.sweep * M_PI / 180, 3, arc.data());
    use_model(node(ROOT, "m", {node(GROUP, "g", {node(DRAWING, "d", {arc})})}));
    const auto g = write(child(child(model_buffer, 0), 0), 0, 0, 1, 0, 0);
    ASSERT_EQ(kinds(g), (std::vector<std::string>{"SECTION", "ENDSEC", "SECTION", "ARC", "ENDSEC",
                                                  "EOF"}))
        << r.start << " " << r.sweep;
    EXPECT_NEAR(std::stod(values(g, 10)[0]), 2, 1e-3);
    EXPECT_NEAR(std::stod(values(g, 20)[0]), -1, 1e-3);
    EXPECT_NEAR(std::stod(values(g, 40)[0]), 3, 1e-3);
    EXPECT_NEAR(std::remainder(std::stod(values(g, 50)[0]) - r.first, 360.0), 0, 0.05);
    EXPECT_NEAR(std::remainder(std::stod(values(g, 51)[0]) - r.second, 360.0), 0, 0.05);
  }
}

// A curve of a straight piece and a half circle: one LINE and one ARC.
TEST_F(DxfWrite, CurvesSplitIntoArcsAndLines) {
  Words half(arc_curve_words(arc_curve_pieces(M_PI)));
  make_arc_curve(4, 1, 1.5 * M_PI, M_PI, 1, half.data());
  Words curve = record(BEZ_CURV2, TMP, {0, 0, 4.0f / 3, 0, 8.0f / 3, 0, 4, 0});
  for (int32_t i = 0; i < rec_datalen(half.data()); ++i)
    curve.push_back(half[static_cast<std::size_t>(rec_headlen(half.data()) + i)]);
  curve[W_DATALEN] = static_cast<int32_t>(curve.size()) - rec_headlen(curve.data());
  use_model(node(ROOT, "m", {node(GROUP, "g", {node(DRAWING, "d", {curve})})}));
  const auto g = write(child(child(model_buffer, 0), 0), 0, 0, 1, 0, 0);
  EXPECT_EQ(kinds(g), (std::vector<std::string>{"SECTION", "ENDSEC", "SECTION", "LINE", "ARC",
                                                "ENDSEC", "EOF"}));
  // Switched off, the same curve is sampled into one polyline.
  dxf_export_reset();
  dxf_export_state().separate_arcs = 0;
  const CoreHooks saved = core_hooks();
  install_curve_service_fakes();
  const auto sampled = write(child(child(model_buffer, 0), 0), 0, 0, 1, 0, 0);
  core_hooks() = saved;
  EXPECT_EQ(count(sampled, 0, "ARC"), 0u);
  EXPECT_EQ(count(sampled, 0, "POLYLINE"), 1u);
}

TEST_F(DxfWrite, ColourNumbersOfMaterials) {
  EXPECT_EQ(dxf_colour_of_rgb(1, 0, 0), 0);
  EXPECT_EQ(dxf_colour_of_rgb(0.5, 0.5, 0.5), 5);
  EXPECT_EQ(dxf_colour_of_rgb(0, 0, 1), 160);  // h 240: 160, even, saturated
}

TEST_F(DxfWrite, AFolderThatCannotTakeTheFileIsSaid) {
  use_model(node(ROOT, "m", {}));
  testing::internal::CaptureStdout();
  const fs::path p = dir_ / "missing" / "x.dxf";
  DxfWriteSummary summary;
  EXPECT_EQ(write_dxf_file(model_buffer, p, 1, 0, 0, 0, 1, &summary), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(summary.error, ENOENT);  // for the caller's box
  EXPECT_FALSE(summary.write_failed);
  EXPECT_FALSE(fs::exists(p));
}

TEST_F(DxfWrite, TriangleModelsAreNamed) {
  use_model(node(ROOT, "m", {node(ICKTXT, "scan", {node(ICSURF, "shell", {})})}));
  const auto g = write(model_buffer, 0, 0, 0, 0, 0);
  EXPECT_EQ(summary_.skipped_meshes, std::vector<std::string>{"shell"});
  EXPECT_EQ(summary_.entities, 0);
  EXPECT_EQ(count(g, 0, "BLOCK"), 1u);
  EXPECT_EQ(count(g, 0, "ENDBLK"), 1u);
  EXPECT_EQ(count(g, 0, "INSERT"), 1u);
}

}  // namespace

}  // namespace formats_dxf_write_test
