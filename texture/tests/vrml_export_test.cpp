// The VRML 2.0 and BXM export of LetterBlock.stl and example010.stl: level
// file names, CR LF lines, C-locale numbers, the BXM header, colours left
// unset, viewpoints of a second export, an unwritable folder, and a BMP
// texture referenced and copied as PNG beside the world.
#include "texture/vrml_export.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/triangles.h"
#include "model/io/tests/group_contexts.h"
#include "model/io/triangle_collect.h"
#include "model/ops/tests/model_file_fixture.h"
#include "model/temp_files.h"
#include "model/triangle_topology.h"
#include "texture/image_files.h"
#include "texture/stl_texture_mapping.h"
#include "texture/tests/texture_fixtures.h"

namespace texture_vrml_export_test {

namespace fs = std::filesystem;

fs::path data_dir() {
  const char* d = std::getenv("RV_TEST_DATA");
  return fs::path(d ? d : "../shared/data");
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int count_of(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
  return n;
}

// Every line feed follows a carriage return, and every carriage return
// comes before a line feed.
bool crlf_throughout(const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
    if (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n')) return false;
  }
  return true;
}

// The numbers after "position " in the viewpoint described as name.
std::vector<double> viewpoint(const std::string& world, const std::string& name) {
  const std::size_t d = world.find("description \"" + name + "\"");
  if (d == std::string::npos) return {};
  const std::size_t p = world.rfind("position ", d);
  std::istringstream in(world.substr(p + 9, 80));
  in.imbue(std::locale::classic());
  double x = 0, y = 0, z = 0;
  in >> x >> y >> z;
  return {x, y, z};
}

class VrmlExport : public ModelFileTest {
 protected:
  VrmlExport() : ModelFileTest("vrml_export_test", {}) {}
  void SetUp() override {
    ModelFileTest::SetUp();
    fs::create_directories(dir_ / "tmp");
    ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    for (const char* v : {"TMP", "TEMP", "TEMPDIR"}) ::unsetenv(v);
    temp_files_reset();
    ASSERT_EQ(temp_dir_init(), 1);
  }
  void TearDown() override {
    free_loaded_models();
    temp_files_reset();
    ModelFileTest::TearDown();
  }

  // The model group of the file opened as File > Open does.
  int32_t* open(const fs::path& file) {
    if (!read_into_model(file, 1)) return nullptr;
    int32_t* group = nullptr;
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      if (get_record_listdepth(c) == LEVEL_GROUP && rec_subtype(c) == ICKTXT) group = c;
      return group == nullptr;
    });
    return group;
  }

  // Files left in the private temporary folder.
  std::vector<std::string> spools() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(get_temp_dir()))
      if (e.path().filename().string().rfind("RVWRL", 0) == 0) out.push_back(e.path().string());
    return out;
  }

  // The group's triangles' box.
  static void box_of(int32_t* group, double lo[3], double hi[3]) {
    TriCell* list = nullptr;
    int count = 0;
    icktxt_collect_triangles(group, &list, &count, nullptr);
    for (int k = 0; k < 3; ++k) lo[k] = 1e30, hi[k] = -1e30;
    for (TriCell* c = list; c; c = c->next)
      for (int v = 0; v < 3; ++v) {
        const MeshVertex* p = c->tri->topo->v[v];
        const double xyz[3] = {p->x, p->y, p->z};
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], xyz[k]), hi[k] = std::max(hi[k], xyz[k]);
      }
    trilist_free(&list, icktxt_context(group));
  }
};

TEST(VrmlLevelPath, TheLevelsExtensionIsTakenOffAndPutBack) {
  struct Case {
    const char* base;
    int level;
    bool several, bxm;
    const char* out;
  } cases[] = {
      {"part.wrl", 1, true, false, "part_LOD1.wrl"}, {"part.wrl", 3, true, false, "part_LOD3.wrl"},
      {"part", 1, false, false, "part.wrl"},         {"part", 2, false, true, "part.bxm"},
      {"part.WRL", 1, false, false, "part.wrl"},     {"part.wrl", 1, false, true, "part.wrl.bxm"},
      {"a.b/part.bxm", 2, true, true, "a.b/part_LOD2.bxm"},
  };
  for (const Case& c : cases) EXPECT_EQ(vrml_level_path(c.base, c.level, c.several, c.bxm), fs::path(c.out)) << c.base;
}

TEST_F(VrmlExport, LevelsOneAndThreeOfLetterBlockWriteTwoWorldsOfSixtyFourTriangles) {
  int32_t* model = open(data_dir() / "openscad" / "LetterBlock.stl");
  ASSERT_NE(model, nullptr);
  // A comma locale in the process must not reach the numbers.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  VrmlLevelSet levels;
  levels.base = dir_ / "part.wrl";
  levels.use[0] = 1, levels.use[1] = 0, levels.use[2] = 1;
  const VrmlLevelRun run = vrml_export_levels(model, levels, VrmlExportOptions{}, dir_);
  std::setlocale(LC_ALL, before.c_str());
  if (!comma) std::cout << "no de_DE locale: the comma locale case is not tried\n";
  ASSERT_EQ(run.files.size(), 2u);
  EXPECT_EQ(run.files[0], dir_ / "part_LOD1.wrl");
  EXPECT_EQ(run.files[1], dir_ / "part_LOD3.wrl");
  EXPECT_EQ(run.triangles, (std::vector<int64_t>{64, 64}));
  EXPECT_NE(run.report.find((dir_ / "part_LOD1").string() + ": 64 triangles"), std::string::npos) << run.report;
  EXPECT_NE(run.report.find((dir_ / "part_LOD3").string() + ": 64 triangles"), std::string::npos) << run.report;
  for (const fs::path& f : run.files) {
    const std::string w = slurp(f);
    EXPECT_EQ(w.rfind("#VRML V2.0 utf8\r\n", 0), 0u) << f;
    EXPECT_TRUE(crlf_throughout(w)) << f;
    EXPECT_EQ(count_of(w, ", -1,\r\n"), 2 * 64) << f;  // coordIndex and normalIndex
    EXPECT_FALSE(std::regex_search(w, std::regex("[0-9],[0-9]"))) << "a decimal comma in " << f;
    EXPECT_EQ(count_of(w, "PointLight"), 8);
    // A viewer reads it without a warning.
    if (std::system("command -v tovrmlx3d >/dev/null") == 0) {
      const fs::path log = dir_ / "tovrmlx3d.log";
      const std::string cmd = "tovrmlx3d '" + f.string() + "' > /dev/null 2> '" + log.string() + "'";
      EXPECT_EQ(std::system(cmd.c_str()), 0);
      EXPECT_EQ(slurp(log), "") << f;
    }
  }
  EXPECT_TRUE(spools().empty());
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(VrmlExport, PointsAreWrittenAsPrintfWritesThemInTheCLocale) {
  // Ties of the thousandths (0.0625, 2.0625), values rounding to a signed
  // zero, large and small ones.
  const float values[] = {0.0625f, -0.0004f, 2.0625f, 1234567.125f, -0.0005f, 0.9995f, 99999.9995f, -3.14159f, 0.0f};
  const fs::path stl = dir_ / "numbers.stl";
  {
    std::ofstream out(stl);
    out << "solid n\n";
    for (std::size_t i = 0; i + 2 < std::size(values); i += 3) {
      out << "facet normal 0 0 1\nouter loop\n";
      out.precision(12);
      out << "vertex " << values[i] << " " << values[i + 1] << " " << values[i + 2] << "\n";
      out << "vertex " << values[i] + 1 << " " << values[i + 1] << " " << values[i + 2] << "\n";
      out << "vertex " << values[i] << " " << values[i + 1] + 1 << " " << values[i + 2] << "\n";
      out << "endloop\nendfacet\n";
    }
    out << "endsolid n\n";
  }
  int32_t* model = open(stl);
  ASSERT_NE(model, nullptr);
  VrmlExportOptions o;
  o.path = dir_ / "numbers.wrl";
  ASSERT_GT(vrml_export(model, o).triangles, 0);
  const std::string w = slurp(o.path);
  // Every point the reader kept, as printf gives it.
  TriCell* list = nullptr;
  int count = 0;
  icktxt_collect_triangles(model, &list, &count, nullptr);
  ASSERT_NE(list, nullptr);
  for (TriCell* c = list; c; c = c->next)
    for (int v = 0; v < 3; ++v) {
      const MeshVertex* p = c->tri->topo->v[v];
      char line[256];
      std::snprintf(line, sizeof line, "\t\t\t\t%.3f %.3f %.3f ,\r\n", double(p->x), double(p->y), double(p->z));
      EXPECT_NE(w.find(line), std::string::npos) << line;
    }
  trilist_free(&list, icktxt_context(model));
}

TEST_F(VrmlExport, BxmOnlyWritesTheMagicVersionAndTheTriangles) {
  int32_t* model = open(data_dir() / "openscad" / "LetterBlock.stl");
  ASSERT_NE(model, nullptr);
  VrmlLevelSet levels;
  levels.base = dir_ / "part";
  VrmlExportOptions o;
  o.bxm_only = 1;
  const VrmlLevelRun run = vrml_export_levels(model, levels, o, dir_);
  ASSERT_EQ(run.files, std::vector<fs::path>{dir_ / "part.bxm"});
  const std::string b = slurp(dir_ / "part.bxm");
  ASSERT_GT(b.size(), 8u);
  EXPECT_EQ(b.substr(0, 4), std::string("\x87\xFF\xB5\x52"));
  EXPECT_EQ(b.substr(4, 4), std::string("\x02\x00\x00\x00", 4));
  const std::string comment = "Comments will appear here";
  EXPECT_EQ(b.substr(8, 4), std::string("\x19\x00\x00\x00", 4));
  EXPECT_EQ(b.substr(12, comment.size()), comment);
  // One material ("default"), one shape of 64 triangles: 18 floats each.
  const std::size_t at = 12 + comment.size();
  EXPECT_EQ(b.substr(at, 8), std::string("\x01\x00\x00\x00\x01\x00\x00\x00", 8));
  EXPECT_NE(b.find(std::string("\x40\x00\x00\x00", 4)), std::string::npos);
  EXPECT_GE(b.size(), 64u * 18 * 4);
  EXPECT_EQ(run.triangles, std::vector<int64_t>{64});
}

TEST_F(VrmlExport, AColourNotGivenIsWrittenAsZero) {
  int32_t* model = open(data_dir() / "openscad" / "LetterBlock.stl");
  ASSERT_NE(model, nullptr);
  // The reader gives its triangles white; the first keeps the word of a
  // triangle whose colour was never set.
  TriCell* list = nullptr;
  int count = 0;
  icktxt_collect_triangles(model, &list, &count, nullptr);
  ASSERT_NE(list, nullptr);
  for (int k = 0; k < 3; ++k) toptri_set_rgb(list->tri->topo, k, TOPTRI_DEFAULT_RGB);
  trilist_free(&list, icktxt_context(model));
  VrmlExportOptions o;
  o.path = dir_ / "c.wrl";
  o.stl_colours = 1;
  const VrmlExportResult r = vrml_export(model, o);
  EXPECT_EQ(r.triangles, 64);
  const std::string w = slurp(o.path);
  EXPECT_EQ(count_of(w, "colorIndex"), 1);
  const std::size_t c = w.find("\t\tcolor Color");
  ASSERT_NE(c, std::string::npos);
  const std::string colours = w.substr(c, w.find("colorIndex") - c);
  EXPECT_EQ(count_of(colours, "\t\t\t\t0.000 0.000 0.000 ,\r\n"), 3);
  EXPECT_EQ(count_of(colours, "\t\t\t\t1.000 1.000 1.000 ,\r\n"), 3 * 63);
  EXPECT_EQ(colours.find("0.000 0.000 0.000"), colours.find("[\r\n") + 7);
}

TEST_F(VrmlExport, ASecondExportsViewpointsComeFromTheSecondModelAlone) {
  int32_t* first = open(data_dir() / "openscad" / "LetterBlock.stl");
  ASSERT_NE(first, nullptr);
  VrmlExportOptions o;
  o.path = dir_ / "first.wrl";
  ASSERT_GT(vrml_export(first, o).triangles, 0);
  int32_t* second = open(data_dir() / "openscad" / "example010.stl");
  ASSERT_NE(second, nullptr);
  o.path = dir_ / "second.wrl";
  ASSERT_GT(vrml_export(second, o).triangles, 0);
  double lo[3], hi[3];
  box_of(second, lo, hi);
  const std::vector<double> front = viewpoint(slurp(o.path), "Front");
  ASSERT_EQ(front.size(), 3u);
  EXPECT_NEAR(front[0], (lo[0] + hi[0]) / 2, 1e-3);
  EXPECT_NEAR(front[1], (lo[1] + hi[1]) / 2, 1e-3);
  EXPECT_NEAR(front[2], (lo[2] + hi[2]) / 2 + 20 * (hi[2] - lo[2]), 2e-3);
}

TEST_F(VrmlExport, AnUnwritableFolderReportsAnErrorAndLeavesNoSpool) {
  int32_t* model = open(data_dir() / "openscad" / "LetterBlock.stl");
  ASSERT_NE(model, nullptr);
  for (const fs::path& base : {dir_ / "missing" / "part.wrl", fs::path("/proc/part.wrl")}) {
    g_boxes.clear();
    VrmlLevelSet levels;
    levels.base = base;
    levels.use[1] = 1;
    const VrmlLevelRun run = vrml_export_levels(model, levels, VrmlExportOptions{}, dir_);
    EXPECT_EQ(run.triangles, (std::vector<int64_t>{0, 0})) << base;
    EXPECT_EQ(count_of(run.report, ": error!"), 2) << run.report;
    EXPECT_TRUE(spools().empty());
    ASSERT_FALSE(g_boxes.empty());
    EXPECT_EQ(g_boxes[0].rfind("Problem creating file ", 0), 0u) << g_boxes[0];
  }
}

TEST_F(VrmlExport, SurfacesAreTriangulatedAtTheLevelsTolerance) {
  // The six bilinear faces of the unit box: one shape each.
  ASSERT_TRUE(read_into_model(fs::path(RV_SOURCE_DIR) / "bench" / "tests" / "box6.vda", 1));
  int32_t* model = nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    if (get_record_listdepth(c) == LEVEL_GROUP && std::string(get_record_name(c)) == "box6") model = c;
    return model == nullptr;
  });
  ASSERT_NE(model, nullptr);
  const std::ptrdiff_t at = model - model_buffer;
  VrmlLevelSet levels;
  levels.base = dir_ / "box.wrl";
  levels.use[0] = levels.use[1] = levels.use[2] = 1;
  levels.tolerance[0] = 0.0025, levels.tolerance[1] = 0.01, levels.tolerance[2] = 0.1;
  const VrmlLevelRun run = vrml_export_levels(model_buffer + at, levels, VrmlExportOptions{}, dir_);
  ASSERT_EQ(run.triangles.size(), 3u);
  EXPECT_GE(run.triangles[2], 12);
  EXPECT_GT(run.triangles[0], run.triangles[2]);
  EXPECT_GE(run.triangles[0], run.triangles[1]);
  for (const char* name : {"box_LOD1.wrl", "box_LOD2.wrl", "box_LOD3.wrl"}) {
    const std::string w = slurp(dir_ / name);
    EXPECT_EQ(count_of(w, "Shape\r\n"), 6) << name;
    EXPECT_TRUE(crlf_throughout(w)) << name;
  }
  EXPECT_TRUE(g_boxes.empty()) << (g_boxes.empty() ? "" : g_boxes[0]);
}

TEST_F(VrmlExport, ASurfacesTextureAreaBecomesATexturedShapeOfItsOwn) {
  // A flat 7 x 7 grid with wood.png over a quarter of its domain.
  std::vector<uint8_t> px(4 * 4 * 3, 200);
  ASSERT_EQ(write_png_file(px.data(), 4, 4, 3, dir_ / "wood.png"), 1);
  const std::vector<int32_t*> recs = texture_fixtures::model_with(
      {texture_fixtures::surface(7, 7), texture_fixtures::texture_space({texture_fixtures::area(0, 0, 0.5f, 0.5f)})});
  int32_t* group = find_parent_record(recs[0], model_buffer);
  ASSERT_NE(group, nullptr);
  fs::create_directories(dir_ / "out");
  VrmlLevelSet levels;
  levels.base = dir_ / "out" / "grid.wrl";
  levels.tolerance[0] = 0.01;
  const VrmlLevelRun run = vrml_export_levels(group, levels, VrmlExportOptions{}, dir_);
  ASSERT_EQ(run.triangles.size(), 1u);
  EXPECT_GT(run.triangles[0], 0);
  const std::string w = slurp(dir_ / "out" / "grid.wrl");
  EXPECT_EQ(count_of(w, "Shape\r\n"), 2);
  EXPECT_EQ(count_of(w, "url \"wood.png\"\r\n"), 1);
  EXPECT_EQ(count_of(w, "texCoordIndex"), 1);
  EXPECT_EQ(run.textures, std::vector<std::string>{"wood.png"});
  // Found beside the document in the target format: copied as it is.
  EXPECT_NE(run.report.find("(copy)\t" + (dir_ / "out" / "wood.png").string()), std::string::npos) << run.report;
  EXPECT_EQ(slurp(dir_ / "out" / "wood.png"), slurp(dir_ / "wood.png"));
}

TEST_F(VrmlExport, ABmpTextureIsReferencedAndCopiedAsPngNeverOverwriting) {
  int32_t* model = open(data_dir() / "openscad" / "LetterBlock.stl");
  ASSERT_NE(model, nullptr);
  const std::ptrdiff_t group = model - model_buffer;
  // wood.bmp beside the document, mapped from above over the whole block.
  std::vector<uint8_t> px(8 * 8 * 3);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(write_bmp_file(px.data(), 8, 8, 3, dir_ / "wood.bmp"), 1);
  double lo[3], hi[3];
  box_of(model, lo, hi);
  int32_t* object = nullptr;
  rec_for_each_child(model, [&](int32_t* c) {
    if (rec_subtype(c) == ICSURF) object = c;
    return object == nullptr;
  });
  ASSERT_NE(object, nullptr);
  StlTextureMapping m;
  const float centre[3] = {float((lo[0] + hi[0]) / 2), float((lo[1] + hi[1]) / 2), float(hi[2])};
  const float up[3] = {0, 0, 1};
  const double eye[3] = {centre[0], centre[1], hi[2] + 100}, target[3] = {centre[0], centre[1], centre[2]};
  stl_plane_from_normal(m, centre, up, eye, target);
  for (int k = 0; k < 3; ++k) m.box_min[k] = float(lo[k]), m.box_max[k] = float(hi[k]);
  m.image_width = 8, m.image_height = 8;
  m.image_name = (dir_ / "wood.bmp").string();
  const double side = std::max(hi[0] - lo[0], hi[1] - lo[1]);
  const float p0[3] = {float(lo[0]), float(lo[1]), float(hi[2])};
  const float p1[3] = {float(lo[0]), float(lo[1] + side), float(hi[2])};
  ASSERT_TRUE(stl_set_area(m, p0, p1));
  ASSERT_NE(stl_apply_area(m, {object - model_buffer}, "", 1700000000u, fs::path(RV_PRIMITIVES_DIR) / "cobj_plane"), "");
  model = model_buffer + group;

  fs::create_directories(dir_ / "out");
  VrmlLevelSet levels;
  levels.base = dir_ / "out" / "part.wrl";
  const VrmlLevelRun run = vrml_export_levels(model, levels, VrmlExportOptions{}, dir_);
  ASSERT_EQ(run.triangles.size(), 1u);
  EXPECT_EQ(run.triangles[0], 64);  // the area spans the block: every triangle textured
  const std::string w = slurp(dir_ / "out" / "part.wrl");
  EXPECT_NE(w.find("url \"wood.png\"\r\n"), std::string::npos);
  EXPECT_GE(count_of(w, "texCoordIndex"), 1);
  EXPECT_NE(run.report.find("Texture files attached:"), std::string::npos) << run.report;
  EXPECT_NE(run.report.find("(conv)\t" + (dir_ / "out" / "wood.png").string()), std::string::npos) << run.report;
  EXPECT_EQ(count_of(run.report, "wood.png"), 1) << run.report;
  ImagePixels back;
  ASSERT_TRUE(read_png_file(dir_ / "out" / "wood.png", &back));
  EXPECT_EQ(back.width, 8);
  if (back.channels == 3) {
    EXPECT_EQ(back.pixels, px);
  }

  // Again: the existing wood.png stays as it is.
  { std::ofstream(dir_ / "out" / "wood.png", std::ios::binary | std::ios::trunc) << "mine"; }
  const VrmlLevelRun again = vrml_export_levels(model, levels, VrmlExportOptions{}, dir_);
  EXPECT_EQ(slurp(dir_ / "out" / "wood.png"), "mine");
  EXPECT_EQ(count_of(again.report, "wood.png"), 1) << again.report;
  EXPECT_EQ(again.report.find("(copy)"), std::string::npos) << again.report;
  EXPECT_TRUE(spools().empty());
}

}  // namespace texture_vrml_export_test
