// QNR files written from the model and read back through the file dispatcher.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/entity.h"
#include "core/file_io.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "formats/exchange_readers.h"
#include "formats/qnr_arrays.h"
#include "formats/qnr_collect.h"
#include "formats/qnr_library.h"
#include "formats/qnr_reader.h"
#include "formats/qnr_writer.h"
#include "model/io/direct_output.h"
#include "model/io/file_output.h"
#include "model/operation_values.h"
#include "model/ops/repair_drivers.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_file_fixture.h"
#include "util/byteorder.h"
#include "vrml/vrml_transform.h"

namespace model_ops_qnr_file_test {

namespace fs = std::filesystem;

namespace {

using Corner = std::array<float, 3>;
using Tri = std::array<Corner, 3>;

fs::path data_dir() {
  const char* d = std::getenv("RV_TEST_DATA");
  return d ? fs::path(d) : fs::path("../shared/data");
}

// The triangles of a group's mesh, sorted.
std::vector<Tri> triangles_of(const int32_t* g) {
  std::vector<Tri> out;
  MeshContext* ctx = context_of(g);
  if (!ctx || !ctx->tree) return out;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    Tri tri;
    for (int i = 0; i < 3; ++i) tri[i] = {t->v[i]->x, t->v[i]->y, t->v[i]->z};
    out.push_back(tri);
    return true;
  });
  std::sort(out.begin(), out.end());
  return out;
}

int poll_stop() { return 0; }

// Writes a small file through the library: one triangle of three vertices,
// then what `more` adds.
template <class More>
void write_file(const fs::path& p, uint32_t version, const char* creator, int32_t units,
                More more) {
  CQnr q;
  q.SetWriteVersion(version);
  ASSERT_TRUE(q.Open(0, p));
  const uint8_t white[3] = {255, 255, 255};
  ASSERT_TRUE(q.WriteFileHeader(creator, 3, 0, units, white));
  const float pts[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (const auto& pt : pts) ASSERT_TRUE(q.WriteVertex(pt, white, -1));
  const int32_t v[3] = {0, 1, 2};
  const uint8_t rgb[9] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  ASSERT_TRUE(q.WriteColorFace(v, rgb, -1));
  more(q);
  ASSERT_TRUE(q.Close());
}

void nothing_more(CQnr&) {}

class QnrFile : public ModelFileTest {
 protected:
  QnrFile() : ModelFileTest("qnr_file_test", {110, 276, 313, 315, 3053, 3054, 3301}) {}
  void SetUp() override {
    ModelFileTest::SetUp();
    qnr_write_options() = QnrWriteOptions{};
    qnr_insert_reading = 0;
    qnr_texture_store = nullptr;
    qnr_conversion_reset(0);
  }
  void TearDown() override {
    free_loaded_models();
    qnr_write_options() = QnrWriteOptions{};
    qnr_texture_store = nullptr;
    qnr_conversion_reset(0);
    ModelFileTest::TearDown();
  }
  // The model's triangles by group.
  static std::vector<std::vector<Tri>> model_triangles() {
    std::vector<std::vector<Tri>> out;
    for (int32_t* g : icktxt_groups()) out.push_back(triangles_of(g));
    return out;
  }
  static std::size_t total(const std::vector<std::vector<Tri>>& groups) {
    std::size_t n = 0;
    for (const auto& g : groups) n += g.size();
    return n;
  }
  fs::path cube_ = data_dir() / "admesh" / "block.stl";
};

TEST_F(QnrFile, TwoCubesComeBackAsTwoGroupsWithTheSameCoordinates) {
  ASSERT_TRUE(read_into_model(cube_, 1));
  ASSERT_TRUE(read_into_model(cube_, 0));
  const auto before = model_triangles();
  ASSERT_EQ(before.size(), 2u);
  ASSERT_EQ(total(before), 24u);
  std::vector<int> open_before;
  for (int32_t* g : icktxt_groups()) open_before.push_back(open_triangles(g));
  const fs::path p = dir_ / "two.qnr";
  ASSERT_EQ(output_qnr_file(nullptr, p, kOutputCreator, OUT_DXF), 1);

  free_loaded_models();
  model_block_init();
  ASSERT_TRUE(read_into_model(p, 1));
  EXPECT_EQ(model_triangles(), before);
  std::vector<int> open_after;
  for (int32_t* g : icktxt_groups()) open_after.push_back(open_triangles(g));
  EXPECT_EQ(open_after, open_before);
  EXPECT_TRUE(g_boxes.empty());
}

// A neighbour link that is not mutual is cleared before the write, as the
// kernel's neighbour check clears it.
TEST_F(QnrFile, AOneSidedNeighbourLinkIsClearedByTheWrite) {
  ASSERT_TRUE(read_into_model(cube_, 1));
  MeshContext* ctx = context_of(icktxt_groups().at(0));
  ASSERT_NE(ctx, nullptr);
  std::vector<TopoTriangle*> tris;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    tris.push_back(t);
    return true;
  });
  ASSERT_EQ(tris.size(), 12u);
  TopoTriangle* t = tris[0];
  TopoTriangle* stranger = nullptr;
  for (TopoTriangle* u : tris)
    if (u != t && u->nb[0] != t && u->nb[1] != t && u->nb[2] != t) stranger = u;
  ASSERT_NE(stranger, nullptr);
  t->nb[0] = stranger;
  ASSERT_EQ(output_qnr_file(nullptr, dir_ / "one-sided.qnr", kOutputCreator, OUT_DXF), 1);
  EXPECT_EQ(t->nb[0], nullptr);
}

// Groups rebuilt from the model this system embedded keep their names,
// colours and units when merged; a foreign file's group takes the file name.
TEST_F(QnrFile, GroupsOfTheEmbeddedModelKeepTheirNamesWhenMerged) {
  ASSERT_TRUE(read_into_model(cube_, 1));
  ASSERT_TRUE(read_into_model(cube_, 0));
  ASSERT_EQ(icktxt_groups().size(), 2u);
  const float red[3] = {1, 0, 0};
  set_record_name(icktxt_groups()[0], "left part");
  set_record_name(icktxt_groups()[1], "right part");
  entity_set_color(icktxt_groups()[1], red);
  set_record_word71(icktxt_groups()[1], UNIT_INCH);
  const fs::path p = dir_ / "named.qnr";
  ASSERT_EQ(output_qnr_file(nullptr, p, kOutputCreator, OUT_DXF), 1);

  free_loaded_models();
  model_block_init();
  ASSERT_TRUE(read_into_model(p, 1));
  const auto groups = icktxt_groups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(std::string(get_record_name(groups[0])), "left part");
  EXPECT_EQ(std::string(get_record_name(groups[1])), "right part");
  float rgb[3] = {};
  entity_get_color(groups[1], rgb);
  EXPECT_FLOAT_EQ(rgb[0], 1);
  EXPECT_FLOAT_EQ(rgb[1], 0);
  EXPECT_EQ(get_record_word71(groups[1]), UNIT_INCH);

  const fs::path foreign = dir_ / "foreign.qnr";
  write_file(foreign, 3, "Some Program", 1, nothing_more);
  free_loaded_models();
  model_block_init();
  ASSERT_TRUE(read_into_model(foreign, 1));
  ASSERT_EQ(icktxt_groups().size(), 1u);
  EXPECT_NE(std::string(get_record_name(icktxt_groups()[0])).find("foreign"), std::string::npos);
}

TEST_F(QnrFile, ARepairedModelKeepsItsTrianglesAndNeighbours) {
  ASSERT_TRUE(read_into_model(data_dir() / "defects" / "logo-holes.stl", 1));
  operation_values_reset();
  repair_drivers_reset();
  RepairRunRequest req;
  req.entity = icktxt_groups().at(0);
  req.delete_sources = 1;
  req.mode = 1;
  req.name_suffix = "Repaired";
  int32_t* r = verify_repair_shells(req);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(icktxt_groups().size(), 1u);
  const auto before = model_triangles();
  const int open_before = open_triangles(icktxt_groups()[0]);
  EXPECT_EQ(open_before, 0);
  const std::string name = get_record_name(icktxt_groups()[0]);
  const fs::path p = dir_ / "repaired.qnr";
  ASSERT_EQ(output_qnr_file(nullptr, p, kOutputCreator, OUT_DXF), 1);
  free_loaded_models();
  model_block_init();
  g_boxes.clear();
  ASSERT_EQ(read_qnr_model(p), 1);
  int groups = 0;
  rec_for_each_child(work_buffer, [&](int32_t* g) {
    if (rec_subtype(g) != ICKTXT) return true;
    ++groups;
    EXPECT_EQ(get_record_name(g), name);
    EXPECT_EQ(triangles_of(g), before.at(0));
    EXPECT_EQ(open_triangles(g), open_before);
    return true;
  });
  EXPECT_EQ(groups, 1);
  free_contexts(work_buffer);
}

TEST_F(QnrFile, CreatedByMorvelIsBuiltFromTheBlocksAsOneGroup) {
  ASSERT_TRUE(read_into_model(cube_, 1));
  ASSERT_TRUE(read_into_model(cube_, 0));
  qnr_write_options().creator = "Created by Morvel 2.1";
  const fs::path p = dir_ / "foreign.qnr";
  ASSERT_EQ(output_qnr_file(nullptr, p, kOutputCreator, OUT_DXF), 1);
  free_loaded_models();
  model_block_init();
  ASSERT_EQ(read_qnr_model(p), 1);
  EXPECT_EQ(rec_subtype(work_buffer), ICKTXT);
  EXPECT_STREQ(get_record_name(work_buffer), "res name");
  EXPECT_EQ(triangles_of(work_buffer).size(), 24u);
  mesh_context_free(context_of(work_buffer));
  set_record_word26_ptr(work_buffer, 0);
}

TEST_F(QnrFile, UnitsByVersion) {
  struct Row {
    uint32_t version;
    int32_t units;
    int32_t code;
  };
  const Row rows[] = {{3, 7, 5}, {3, 0, 5}, {3, 1, 3}, {3, 3, 6}, {2, 7, 0}, {2, 0, 5}, {2, 2, 4}};
  for (const Row& r : rows) {
    const fs::path p = dir_ / "units.qnr";
    write_file(p, r.version, "Other", r.units, nothing_more);
    ASSERT_EQ(read_qnr_model(p), 1) << r.version << " " << r.units;
    EXPECT_EQ(get_record_word71(work_buffer), r.code) << r.version << " " << r.units;
    EXPECT_EQ(qnr_unit_code(), r.code);
    mesh_context_free(context_of(work_buffer));
    set_record_word26_ptr(work_buffer, 0);
  }
}

TEST_F(QnrFile, ForeignColoursAndTrianglesAreBuilt) {
  const fs::path p = dir_ / "one.qnr";
  write_file(p, 3, "Other", 1, nothing_more);
  ASSERT_EQ(read_qnr_model(p), 1);
  MeshContext* ctx = context_of(work_buffer);
  ASSERT_NE(ctx, nullptr);
  std::vector<uint32_t> colours;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    colours.assign(toptri_rgb(t), toptri_rgb(t) + 3);
    return true;
  });
  EXPECT_EQ(colours, (std::vector<uint32_t>{0xFF000000u, 0x00FF0000u, 0x0000FF00u}));
  mesh_context_free(ctx);
  set_record_word26_ptr(work_buffer, 0);
}

// Raw blocks after the one-triangle file's: type, count, payload.
void raw_block(const fs::path& p, uint32_t type, uint32_t count, const std::vector<uint8_t>& payload) {
  std::vector<char> b = file_bytes(p);
  unsigned char h[16];
  put_le32(h, type);
  put_le64(h + 4, payload.size());
  put_le32(h + 12, count);
  b.insert(b.end(), h, h + 16);
  b.insert(b.end(), payload.begin(), payload.end());
  put_bytes(p, b.data(), b.size());
}

// Vertex and one-colour face blocks of a tetrahedron, as raw blocks.
std::vector<uint8_t> tetrahedron_vertices() {
  const float pts[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  std::vector<uint8_t> b(4 * 19, 0);
  for (int i = 0; i < 4; ++i) qnr_encode_vertex(b.data() + 19 * i, pts[i], b.data(), -1);
  return b;
}
std::vector<uint8_t> tetrahedron_faces() {
  const int32_t f[4][3] = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
  std::vector<uint8_t> b(4 * 19, 0);
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) put_le32(b.data() + 19 * i + 4 * k, static_cast<uint32_t>(f[i][k]));
    put_le32(b.data() + 19 * i + 15, 0xFFFFFFFFu);
  }
  return b;
}

// Blocks of unknown types are moved past by their size, an empty one too,
// and what follows them is read; a second block of a kind contradicts the
// first and refuses the file with a message saying so.
TEST_F(QnrFile, UnknownBlocksArePassedAndContradictoryOnesRefuseTheFile) {
  const fs::path p = dir_ / "blocks.qnr";
  struct Row {
    const char* what;
    uint32_t version;
    uint32_t type, count;
    std::vector<uint8_t> payload;
    bool before;            // the block comes before the tetrahedron, else after the triangle
    int read;               // read_qnr_model's answer
    std::size_t triangles;  // when read
    const char* box;        // the message shown, or null
  };
  std::vector<uint8_t> vertex(19, 0), face(19, 0), edges(12, 0);
  put_le32(edges.data(), 2);
  const Row rows[] = {
      {"unknown empty block before", 3, 99, 0, {}, true, 1, 4, nullptr},
      {"unknown empty block with a count before", 3, 12345, 7, {}, true, 1, 4, nullptr},
      {"unknown block with data before", 3, 99, 0, {1, 2, 3}, true, 1, 4, nullptr},
      {"unknown empty block before, version 2", 2, 99, 0, {}, true, 1, 4, nullptr},
      {"unknown empty block after", 3, 99, 0, {}, false, 1, 1, nullptr},
      {"edge lines after", 3, QNR_BLOCK_EDGE_LINES, 1, edges, false, 1, 1, nullptr},
      {"second vertex block", 3, QNR_BLOCK_VERTICES, 1, vertex, false, 0, 0,
       "second block of type 10"},
      {"one-colour faces after corner-colour ones", 3, QNR_BLOCK_MONO_FACES, 1, face, false, 0, 0,
       "second block of type 20"},
      {"second vertex block, version 2", 2, QNR_BLOCK_VERTICES, 1, vertex, false, 0, 0,
       "second block of type 10"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.before) {
      CQnr q;
      q.SetWriteVersion(r.version);
      ASSERT_TRUE(q.Open(0, p));
      const uint8_t white[3] = {255, 255, 255};
      ASSERT_TRUE(q.WriteFileHeader("Other", 3, 0, 1, white));
      ASSERT_TRUE(q.Close());
      raw_block(p, r.type, r.count, r.payload);
      raw_block(p, QNR_BLOCK_VERTICES, 4, tetrahedron_vertices());
      raw_block(p, QNR_BLOCK_MONO_FACES, 4, tetrahedron_faces());
    } else {
      write_file(p, r.version, "Other", 1, nothing_more);
      raw_block(p, r.type, r.count, r.payload);
    }
    g_boxes.clear();
    ASSERT_EQ(read_qnr_model(p), r.read);
    if (r.read) {
      EXPECT_EQ(triangles_of(work_buffer).size(), r.triangles);
      mesh_context_free(context_of(work_buffer));
      set_record_word26_ptr(work_buffer, 0);
    }
    if (!r.box) {
      EXPECT_TRUE(g_boxes.empty());
      continue;
    }
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].find("The QNR file is damaged"), std::string::npos) << g_boxes[0];
    EXPECT_NE(g_boxes[0].find(r.box), std::string::npos) << g_boxes[0];
    EXPECT_NE(g_boxes[0].find(p.string()), std::string::npos) << g_boxes[0];
  }
  // Version 0: not read, nothing said.
  write_file(p, 0, "Other", 1, nothing_more);
  g_boxes.clear();
  EXPECT_EQ(read_qnr_model(p), 0);
  EXPECT_TRUE(g_boxes.empty());
}

// Every refused file gives one box naming it and why: the system's reason
// when it does not open, damage when it is cut or its numbers disagree,
// nothing to read when it holds no triangle; never "Memory end".
TEST_F(QnrFile, RefusalsNameTheFileAndTheReason) {
  fs::create_directories(dir_ / "folder.qnr");
  ASSERT_EQ(::mkfifo((dir_ / "fifo.qnr").c_str(), 0600), 0);
  const uint8_t white[3] = {255, 255, 255};
  // The header, then, as asked, one vertex and one face naming vertices 0, 0, 5.
  auto write_small = [&](const fs::path& p, bool vertex, bool face) {
    CQnr q;
    ASSERT_TRUE(q.Open(0, p));
    ASSERT_TRUE(q.WriteFileHeader("Other", 3, 0, 1, white));
    const float pt[3] = {0, 0, 0};
    if (vertex) {
      ASSERT_TRUE(q.WriteVertex(pt, white, -1));
    }
    const int32_t v[3] = {0, 0, 5};
    const uint8_t rgb[9] = {};
    if (face) {
      ASSERT_TRUE(q.WriteColorFace(v, rgb, -1));
    }
    ASSERT_TRUE(q.Close());
  };
  const fs::path header_only = dir_ / "header.qnr";
  write_small(header_only, false, false);
  const fs::path vertices_only = dir_ / "vertices.qnr";
  write_small(vertices_only, true, false);
  const fs::path bad_face = dir_ / "badface.qnr";
  write_small(bad_face, true, true);
  const fs::path cut = dir_ / "cut.qnr";
  write_file(cut, 3, "Other", 1, nothing_more);
  std::vector<char> bytes = file_bytes(cut);
  put_bytes(cut, bytes.data(), bytes.size() - 10);
  struct Row {
    fs::path file;
    std::string box;  // expect_file_boxes' spec
  };
  const Row rows[] = {
      {dir_ / "missing.qnr", "M110:: No such file or directory."},
      {dir_ / "folder.qnr", "M110:: Is a directory."},
      {dir_ / "fifo.qnr", "M110:: Not a regular file."},
      {header_only, "M313:: M3053."},
      {vertices_only, "M313:: M3053."},
      {cut, "M313:: M3054."},
      {bad_face, "M313:: M3054."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file.string());
    g_boxes.clear();
    EXPECT_FALSE(read_into_model(r.file, 1));
    expect_file_boxes(r.file, r.box);
  }
}

// A save that fails keeps the system's reason for the box.
TEST_F(QnrFile, AFailedWriteKeepsTheSystemsReason) {
  ASSERT_TRUE(read_into_model(cube_, 1));
  ASSERT_EQ(::mkfifo((dir_ / "fifo.qnr").c_str(), 0600), 0);
  struct Row {
    fs::path target;
    int err;
  };
  const Row rows[] = {
      {dir_ / "no" / "x.qnr", ENOENT},
      {dir_ / "fifo.qnr", kIsFifo},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.target.string());
    EXPECT_EQ(output_qnr_file(nullptr, r.target, kOutputCreator, OUT_DXF), 0);
    EXPECT_EQ(qnr_write_error(), r.err);
    g_boxes.clear();
    EXPECT_EQ(report_cannot_write(r.target, qnr_write_error()), 0);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].find(r.target.string()), std::string::npos) << g_boxes[0];
    EXPECT_NE(g_boxes[0].find(": " + file_error_text(r.err)), std::string::npos) << g_boxes[0];
  }
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo.qnr"));
  EXPECT_EQ(output_qnr_file(nullptr, dir_ / "ok.qnr", kOutputCreator, OUT_DXF), 1);
  EXPECT_EQ(qnr_write_error(), 0);
}

TEST_F(QnrFile, KeptMemoGoesIntoTheNextFileAfterTheExtensions) {
  const std::vector<uint8_t> memo = {1, 2, 3, 4, 5};
  const fs::path in = dir_ / "memo.qnr";
  write_file(in, 3, "Other", 1, [&](CQnr& q) { ASSERT_TRUE(q.WriteMemo(700, 5, memo.data())); });
  ASSERT_TRUE(read_into_model(in, 1));
  const fs::path out = dir_ / "again.qnr";
  ASSERT_EQ(output_qnr_file(nullptr, out, kOutputCreator, OUT_DXF), 1);

  CQnr q;
  ASSERT_TRUE(q.Open(1, out));
  int32_t version, cm, tm, units;
  std::string creator;
  uint8_t colour[3];
  ASSERT_TRUE(q.ReadFileHeader(&version, &creator, &cm, &tm, &units, colour));
  EXPECT_EQ(version, 3);
  EXPECT_EQ(creator.rfind("Caldra Veltra Version ", 0), 0u);
  std::vector<int32_t> codes;
  std::vector<uint8_t> last;
  uint32_t type;
  uint64_t size;
  while (q.ReadBlockHeader(&type, &size)) {
    if (type != QNR_BLOCK_MEMOS) continue;
    uint32_t n = 0;
    ASSERT_TRUE(q.GetNumberOfElements(&n));
    for (uint32_t i = 0; i < n; ++i) {
      int32_t code;
      uint32_t s;
      ASSERT_TRUE(q.ReadMemoHeader(&code, &s));
      ASSERT_TRUE(q.ReadMemoData(s, &last));
      codes.push_back(code);
    }
  }
  EXPECT_FALSE(q.Failed());
  EXPECT_EQ(codes, (std::vector<int32_t>{12991, 12992, 700}));
  EXPECT_EQ(last, memo);
}

TEST_F(QnrFile, AStoppedWriteLeavesTheOldFile) {
  ASSERT_TRUE(read_into_model(cube_, 1));
  const fs::path p = dir_ / "keep.qnr";
  put_bytes(p, "old", 3);
  ShellServices s = shell_services();
  s.progress_poll = poll_stop;
  shell_services_install(s);
  EXPECT_EQ(output_qnr_file(nullptr, p, kOutputCreator, OUT_DXF), 0);
  EXPECT_EQ(progress_stop_flag, 1);
  progress_stop_flag = 0;
  EXPECT_EQ(file_bytes(p), (std::vector<char>{'o', 'l', 'd'}));
  std::vector<std::string> names = files();
  EXPECT_EQ(names, std::vector<std::string>{"keep.qnr"});
}

TEST_F(QnrFile, AFileInAMissingFolderIsNotReportedWritten) {
  ASSERT_TRUE(read_into_model(cube_, 1));
  EXPECT_EQ(output_qnr_file(nullptr, dir_ / "no" / "x.qnr", kOutputCreator, OUT_DXF), 0);
}

TEST_F(QnrFile, BadFilesAreRefusedAndTheModelStays) {
  ASSERT_TRUE(read_into_model(cube_, 1));
  const std::size_t words = static_cast<std::size_t>(rec_totlen(model_buffer));
  const std::vector<int32_t> model(model_buffer, model_buffer + words);

  const fs::path p = dir_ / "bad.qnr";
  // A face naming a vertex that is not there.
  {
    CQnr q;
    ASSERT_TRUE(q.Open(0, p));
    const uint8_t c[3] = {};
    ASSERT_TRUE(q.WriteFileHeader("Other", 3, 0, 1, c));
    const float pt[3] = {0, 0, 0};
    ASSERT_TRUE(q.WriteVertex(pt, c, -1));
    const int32_t v[3] = {0, 0, 5};
    const uint8_t rgb[9] = {};
    ASSERT_TRUE(q.WriteColorFace(v, rgb, -1));
    ASSERT_TRUE(q.Close());
  }
  g_boxes.clear();
  EXPECT_FALSE(read_into_model(p, 0));
  EXPECT_FALSE(g_boxes.empty());
  // A texture face naming a texture that is not there.
  write_file(p, 3, "Other", 1, [](CQnr& q) {
    const float st[3] = {0, 1, 0};
    ASSERT_TRUE(q.WriteTexFace(3, st, st));
  });
  g_boxes.clear();
  EXPECT_FALSE(read_into_model(p, 0));
  EXPECT_FALSE(g_boxes.empty());

  // A memo whose size reaches past the file's end, and a file cut short.
  write_file(p, 3, "MorvelPro Version 8.0", 1,
             [](CQnr& q) { ASSERT_TRUE(q.WriteMemo(12991, 64, std::vector<uint8_t>(64).data())); });
  std::vector<char> bytes = file_bytes(p);
  std::vector<char> cut(bytes.begin(), bytes.end() - 10);
  put_bytes(p, cut.data(), cut.size());
  EXPECT_FALSE(read_into_model(p, 0));
  // A model image that is no record tree.
  write_file(p, 3, "MorvelPro Version 8.0", 1, [](CQnr& q) {
    std::vector<uint8_t> junk(64, 0xFF);
    ASSERT_TRUE(q.WriteMemo(12991, 64, junk.data()));
  });
  EXPECT_FALSE(read_into_model(p, 0));
  EXPECT_EQ(std::vector<int32_t>(model_buffer, model_buffer + words), model);
}

TEST_F(QnrFile, TextureNamesOfAWrite) {
  qnr_clear_name_maps();
  EXPECT_EQ(qnr_texture_file_name("wood.jpg"), "wood.png");
  EXPECT_EQ(qnr_texture_file_name("wood.bmp"), "wood000.png");
  EXPECT_EQ(qnr_texture_file_name("wood.jpg"), "wood.png");
  EXPECT_EQ(qnr_texture_file_name("plain"), "plain.png");
  EXPECT_EQ(qnr_texture_file_name(".hidden"), "Texfile.png");
  EXPECT_EQ(qnr_texture_file_name("WOOD.jpg"), "WOOD.png");
  qnr_clear_name_maps();
  // Past a thousand candidates the names stay unique.
  std::vector<std::string> names;
  for (int i = 0; i < 1003; ++i) names.push_back(qnr_texture_file_name("t." + std::to_string(i)));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  qnr_clear_name_maps();
}

std::vector<std::string> g_stored;
std::string store(const uint8_t*, int, int, const std::string& name) {
  g_stored.push_back(name);
  return "/cache/folder/" + name;
}

TEST_F(QnrFile, TextureNamesFromFilesGoOnlyIntoTheCacheAsUniqueBaseNames) {
  g_stored.clear();
  qnr_texture_store = store;
  const fs::path p = dir_ / "tex.qnr";
  write_file(p, 2, "Other", 1, [](CQnr& q) {
    const std::vector<uint8_t> px(2 * 2 * 3, 9);
    const uint8_t key[3] = {};
    for (const char* n : {"C:\\maps\\..\\wood.bmp", "wood.jpg", "..", "a/../../b\x01.png"})
      ASSERT_TRUE(q.WriteTexture(0, n, 2, 2, 1, 1, 0, 0, key, 3, px.data()));
  });
  // The library writes form 2; a version-2 reader passes over type 31.
  ASSERT_EQ(read_qnr_model(p), 1);
  EXPECT_TRUE(g_stored.empty());
  mesh_context_free(context_of(work_buffer));
  set_record_word26_ptr(work_buffer, 0);

  write_file(p, 3, "Other", 1, [](CQnr& q) {
    const std::vector<uint8_t> px(2 * 2 * 3, 9);
    const uint8_t key[3] = {};
    for (const char* n : {"C:\\maps\\..\\wood.bmp", "wood.jpg", "..", "a/../../b\x01.png"})
      ASSERT_TRUE(q.WriteTexture(0, n, 2, 2, 1, 1, 0, 0, key, 3, px.data()));
  });
  ASSERT_EQ(read_qnr_model(p), 1);
  EXPECT_EQ(g_stored,
            (std::vector<std::string>{"wood.png", "wood000.png", "Texfile.png", "b.png"}));
  EXPECT_TRUE(fs::exists(p));
  EXPECT_EQ(files(), std::vector<std::string>{"tex.qnr"});
  mesh_context_free(context_of(work_buffer));
  set_record_word26_ptr(work_buffer, 0);
}

TEST_F(QnrFile, OpenClearsKeptScaleDataAndInsertKeepsThem) {
  qnr_write_options().return_protocol = 1;
  auto with_coef = [&](float f) {
    const fs::path p = dir_ / "scale.qnr";
    write_file(p, 3, "Other", 1, [f](CQnr& q) { ASSERT_TRUE(q.WriteScaleCoef(f)); });
    return p;
  };
  float kept = 0;
  ASSERT_TRUE(read_into_model(with_coef(2), 1));
  ASSERT_TRUE(qnr_kept_scale_coef(&kept));
  EXPECT_EQ(kept, 2);
  qnr_insert_reading = 1;
  ASSERT_TRUE(read_into_model(with_coef(3), 0));
  qnr_insert_reading = 0;
  ASSERT_TRUE(qnr_kept_scale_coef(&kept));
  EXPECT_EQ(kept, 2);
  ASSERT_TRUE(read_into_model(with_coef(4), 1));
  ASSERT_TRUE(qnr_kept_scale_coef(&kept));
  EXPECT_EQ(kept, 4);
  // The scale applies to the points read, composed by the VRML import's
  // composer onto the one import transform.
  EXPECT_EQ(vrml_import_transform(), qnr_arrays().conversion[0]);
  EXPECT_NE(qnr_compose_import_scale, nullptr);
  const auto groups = model_triangles();
  ASSERT_EQ(groups.size(), 1u);
  float largest = 0;
  for (const Tri& t : groups[0])
    for (const Corner& c : t) largest = std::max({largest, c[0], c[1], c[2]});
  EXPECT_EQ(largest, 4);
}

}  // namespace

namespace {

// With RV_FUZZ_SEEDS set to a folder, small QNR files of the writer and the
// library are written there for the fuzz target.
TEST_F(QnrFile, SeedFilesForTheFuzzTarget) {
  const char* out = std::getenv("RV_FUZZ_SEEDS");
  if (!out) GTEST_SKIP();
  const fs::path dir(out);
  ASSERT_TRUE(read_into_model(cube_, 1));
  ASSERT_TRUE(read_into_model(cube_, 0));
  ASSERT_EQ(output_qnr_file(nullptr, dir / "two_cubes.qnr", kOutputCreator, OUT_DXF), 1);
  ASSERT_EQ(output_qnr_file(icktxt_groups()[1], dir / "one_group.qnr", kOutputCreator,
                            OUT_DXF_CURRENT),
            1);
  qnr_write_options().creator = "Created by Morvel 2.1";
  ASSERT_EQ(output_qnr_file(nullptr, dir / "foreign.qnr", kOutputCreator, OUT_DXF), 1);
  auto everything = [](CQnr& q) {
    const std::vector<uint8_t> px(2 * 2 * 4, 7);
    const uint8_t key[3] = {};
    ASSERT_TRUE(q.WriteTexture(0, "wood.bmp", 2, 2, 1, 1, 1, 0, key, 4, px.data()));
    const float s[3] = {0, 1, 0}, t[3] = {0, 0, 1};
    ASSERT_TRUE(q.WriteTexFace(0, s, t));
    ASSERT_TRUE(q.WriteScaleCoef(2));
    const float m[12] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3};
    ASSERT_TRUE(q.WriteScaleMatrix(m));
    ASSERT_TRUE(q.WriteScaleTransform(CTransform{}, CTransform{}));
    const uint8_t memo[3] = {1, 2, 3};
    ASSERT_TRUE(q.WriteMemo(700, 3, memo));
  };
  write_file(dir / "blocks_v3.qnr", 3, "Other", 1, everything);
  write_file(dir / "blocks_v2.qnr", 2, "Other", 0, everything);
}

}  // namespace

}  // namespace model_ops_qnr_file_test
