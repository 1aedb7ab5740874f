#include "model/io/file_input.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/native_file.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tests/file_test_util.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "mesh/pool.h"
#include "mesh/tolerance.h"
#include "model/io/cad_converters.h"
#include "model/io/entity_names.h"
#include "model/io/file_upgrades.h"
#include "model/io/input_merge.h"
#include "model/io/mesh_model_file.h"
#include "model/ops/model_init.h"
#include "model/model_list.h"
#include "model/io/model_state.h"
#include "model/io/stl_records.h"
#include "model/io/tests/group_contexts.h"
#include "model/temp_files.h"
#include "model/ops/tests/model_file_fixture.h"

namespace model_ops_file_input_test {

namespace fs = std::filesystem;

namespace {

struct Facet {
  float c[9];
  uint16_t attr = 0;
};

void write_binary_stl(const fs::path& p, const std::vector<Facet>& facets, int64_t header_count) {
  std::ofstream out(p, std::ios::binary);
  char header[80] = "binary test";
  out.write(header, 80);
  const uint32_t n = static_cast<uint32_t>(header_count);
  out.write(reinterpret_cast<const char*>(&n), 4);
  for (const Facet& f : facets) {
    const float normal[3] = {0, 0, 1};
    out.write(reinterpret_cast<const char*>(normal), 12);
    out.write(reinterpret_cast<const char*>(f.c), 36);
    out.write(reinterpret_cast<const char*>(&f.attr), 2);
  }
}

// A cube of the given side as a text STL (12 facets).
void write_cube(const fs::path& p, float s) {
  const float v[8][3] = {{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0},
                         {0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s}};
  const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                        {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  std::ofstream out(p);
  out << "solid cube\n";
  for (const auto& t : f) {
    out << " facet normal 0 0 0\n  outer loop\n";
    for (int i = 0; i < 3; ++i)
      out << "   vertex " << v[t[i]][0] << " " << v[t[i]][1] << " " << v[t[i]][2] << "\n";
    out << "  endloop\n endfacet\n";
  }
  out << "endsolid cube\n";
}

std::vector<int32_t*> children(int32_t* list) {
  std::vector<int32_t*> out;
  rec_for_each_child(list, [&](int32_t* c) {
    out.push_back(c);
    return true;
  });
  return out;
}

class FileInput : public ModelFileTest {
 protected:
  FileInput()
      : ModelFileTest("file_input_test", {3, 110, 164, 313, 3047, 3048, 3049, 3050, 3051, 3052,
                                          3053, 3055, 3056, 3058, 3059, 3060, 3301}) {}
  void SetUp() override {
    ModelFileTest::SetUp();
    ASSERT_TRUE(temp_dir_set(dir_));
  }
  void TearDown() override {
    free_loaded_models();
    converter_folder.clear();
    model_state_reset();
    ModelFileTest::TearDown();
  }

  // processfile and merge, as File > Open (replace) or Insert does.
  int32_t* open(const fs::path& p, int replace = 1, int* result_out = nullptr) {
    int result = 0;
    std::string short_name, base_name;
    int32_t* records = nullptr;
    int32_t* r = processfile(p, &result, &short_name, &base_name, &records);
    if (result_out) *result_out = result;
    if (!r) return nullptr;
    return merge_input_into_model(replace, result, nullptr, short_name, base_name, "", "",
                                  records);
  }
  // p opened into an empty model: refused when triangles is 0, else one mesh
  // model of that many triangles; the boxes as expect_file_boxes' spec.
  void expect_opens(const fs::path& p, std::uint32_t triangles, const std::string& box) {
    int32_t* g = open_afresh(p);
    if (triangles == 0) {
      EXPECT_EQ(g, nullptr);
    } else {
      ASSERT_NE(g, nullptr);
      ASSERT_EQ(icktxt_groups().size(), 1u);
      EXPECT_EQ(context_of(icktxt_groups()[0])->tri_count, triangles);
    }
    expect_file_boxes(p, box);
  }
  // open into an empty model, with no box shown before.
  int32_t* open_afresh(const fs::path& p) {
    free_contexts(model_buffer);
    model_buffer_new_root();
    g_boxes.clear();
    return open(p);
  }
};

// ---- types -----------------------------------------------------------------

TEST_F(FileInput, TypesFromNames) {
  struct Row {
    const char* base;
    const char* ext;
    int type;
  };
  const Row rows[] = {{"part", ".PRT", 13},   {"x", ".stp", 15},         {"geom_part", "", 25},
                      {"Geom_Part", "", 25},  {"geo_part", "", 0},       {"a", "stl", 5},
                      {"a", ".ASTL", 5},      {"a", ".CATPART", 16},     {"a", ".cvl", 25},
                      {"a", ".rmo", 19},      {"a", ".asm", 14},         {"cobj_x", ".zzz", 25}};
  for (const Row& r : rows) EXPECT_EQ(file_type_from_name(r.base, r.ext), r.type) << r.base << r.ext;
  chosen_file_type = FT_VDA;
  EXPECT_EQ(file_type_from_name("model", ".stl"), 3);
  chosen_file_type = 0;
  EXPECT_STREQ(file_extension_for_type(14), "prt");  // the second "prt" row comes first
  EXPECT_STREQ(file_extension_for_type(13), "prt");
  EXPECT_EQ(file_extension_for_type(24), nullptr);
}

// A new root leaves nothing of the old model in the buffer: a grown buffer
// written at its start, inside its pages and at its last word reads as zeros
// past the root.
TEST_F(FileInput, NewRootClearsTheWholeBuffer) {
  const std::size_t words = 3 * 1024 * 1024 + 123;
  ASSERT_EQ(grow_model_buffer_or_exit(nullptr, &model_buffer, words), 1);
  const std::size_t cap = model_buffer_capacity;
  ASSERT_GE(cap, words);
  for (const std::size_t at : {std::size_t{40}, std::size_t{4095}, cap / 2, cap / 2 + 1, cap - 1})
    model_buffer[at] = 0x5a5a5a5a;
  model_buffer_new_root();
  ASSERT_EQ(model_buffer_capacity, cap);
  const auto root = static_cast<std::size_t>(rec_totlen(model_buffer));
  std::size_t dirty = 0;
  for (std::size_t i = root; i < cap; ++i) dirty += model_buffer[i] != 0;
  EXPECT_EQ(dirty, 0u);
  EXPECT_EQ(rec_subtype(model_buffer), ROOT);
}

TEST_F(FileInput, VdaFileOpensIntoASurfaceGroupAndACurveGroup) {
  const fs::path p = dir_ / "part.vda";
  std::ofstream(p) << "TAPE = HEADER / 1\nHAND MADE\n"
                      "S1 = SURF / 1, 1, 0., 1., 0., 1., 2, 2, 0., 1., 0., 0., 0., 0., 1., 0.,\n"
                      " 0., 0., 0., 0.\n"
                      "P1 = PSET / 3, 0., 0., 0., 1., 0., 0., 1., 1., 0.\n"
                      "E = END\n";
  int result = -1;
  int32_t* out = open(p, 1, &result);
  EXPECT_EQ(result, IR_VDA);
  ASSERT_NE(out, nullptr);
  // The model's file-name group, then the surfaces and the curves.
  const auto all = children(model_buffer);
  ASSERT_EQ(all.size(), 3u);
  const std::vector<int32_t*> groups(all.begin() + 1, all.end());
  int vda = 0;
  for (int32_t* c : children(groups[0])) vda += rec_subtype(c) == VDA;
  EXPECT_EQ(vda, 1);
  const auto curves = children(groups[1]);
  ASSERT_GE(curves.size(), 1u);
  EXPECT_EQ(rec_subtype(curves[0]), INTERSET3);
  EXPECT_EQ(children(curves[0]).size(), 1u);
}

TEST_F(FileInput, StlThroughTheVdaFilterIsReadAsVda) {
  const fs::path p = dir_ / "cube.stl";
  write_cube(p, 20);
  chosen_file_type = FT_VDA;
  int result = -1;
  EXPECT_EQ(open(p, 1, &result), nullptr);
  EXPECT_EQ(result, IR_VDA);
  EXPECT_TRUE(icktxt_groups().empty());
}

// ---- STL open and unit guess ------------------------------------------------

TEST_F(FileInput, CubeOpensAsOneMeshGroupWithGuessedUnits) {
  struct Row {
    float side;
    int guess;
    int unit;
  };
  const Row rows[] = {{20, 1, UNIT_CM}, {0.2f, 1, UNIT_M}, {5, 1, UNIT_INCH},
                      {25.4f, 1, UNIT_MM}, {20, 0, UNIT_MM}};
  for (const Row& r : rows) {
    const fs::path p = dir_ / "cube20.stl";
    write_cube(p, r.side);
    guess_stl_units = r.guess;
    int32_t* g = open(p);
    ASSERT_NE(g, nullptr) << r.side;
    EXPECT_EQ(model_units, r.unit) << r.side;
    const auto groups = icktxt_groups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(g, groups[0]);
    EXPECT_STREQ(get_record_name(g), "cube20");
    EXPECT_EQ(get_group_word20(g), 0);
    std::vector<int32_t*> surf;
    for (int32_t* c : children(g))
      if (rec_subtype(c) == ICSURF) surf.push_back(c);
    ASSERT_EQ(surf.size(), 1u);
    EXPECT_EQ(get_record_word20(surf[0]), 2);
    EXPECT_EQ(get_record_word34(surf[0]), 0);
    ASSERT_NE(context_of(g), nullptr);
    EXPECT_EQ(context_of(g)->tri_count, 12u);
    EXPECT_EQ(entity_get_filename(g), "cube20");
    EXPECT_EQ(model_get_filename(), "cube20");
  }
}

TEST_F(FileInput, InsertedStlBecomesTheThirdGroup) {
  const fs::path a = dir_ / "a.stl", b = dir_ / "b.stl";
  write_cube(a, 20);
  write_cube(b, 30);
  ASSERT_NE(open(a), nullptr);
  ASSERT_EQ(count_child_records(model_buffer), 2);  // the Project group and a
  int32_t* g = open(b, 0);
  ASSERT_NE(g, nullptr);
  const auto c = children(model_buffer);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[2], g);
  EXPECT_STREQ(get_record_name(g), "b");
  EXPECT_EQ(icktxt_groups().size(), 2u);
  EXPECT_NE(context_of(c[1]), context_of(c[2]));
}

// A replacing open frees the old model's meshes (the new one is alive, so one
// by one); releasing the model's meshes then gives every pool chunk back.
TEST_F(FileInput, ModelMeshesGoWithTheModel) {
  const fs::path a = dir_ / "a.stl", b = dir_ / "b.stl", c = dir_ / "c.stl";
  write_cube(a, 20);
  write_cube(b, 30);
  write_cube(c, 40);
  ASSERT_NE(open(a), nullptr);
  ASSERT_NE(open(b, 0), nullptr);
  ASSERT_EQ(icktxt_groups().size(), 2u);
  const int32_t old_handle = get_record_word26_ptr(icktxt_groups()[0]);
  int32_t* g = open(c);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(icktxt_groups().size(), 1u);
  EXPECT_EQ(mesh_context_from_handle(old_handle), nullptr);
  ASSERT_NE(context_of(g), nullptr);
  EXPECT_EQ(context_of(g)->tri_count, 12u);
  EXPECT_EQ(mesh_pool_live(POOL_RECORD), 12u);
  model_release_meshes();
  EXPECT_EQ(get_record_word26_ptr(g), 0);
  for (int k = 0; k < POOL_KIND_COUNT; ++k)
    EXPECT_EQ(mesh_pool_reserved(static_cast<MeshPoolKind>(k)), 0u) << "pool " << k;
}

// Every STL of the shared models opens as one mesh group with its facet
// count (less facets whose corners coincide).
TEST_F(FileInput, SharedStlFilesOpenWithTheirFacetCounts) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  std::ifstream readme(fs::path(data) / "README.md");
  std::string line;
  int checked = 0;
  while (std::getline(readme, line)) {
    // "| folder/name.stl | facets ... | open edges | degenerate | pairs |"
    std::vector<std::string> cells;
    std::size_t at = 0;
    while ((at = line.find('|', at)) != std::string::npos) {
      const std::size_t next = line.find('|', at + 1);
      if (next == std::string::npos) break;
      std::string c = line.substr(at + 1, next - at - 1);
      while (!c.empty() && c.front() == ' ') c.erase(0, 1);
      while (!c.empty() && c.back() == ' ') c.pop_back();
      cells.push_back(c);
      at = next;
    }
    if (cells.size() < 5) continue;
    const std::string& name = cells[0];
    if (name.size() < 5 || (name.substr(name.size() - 4) != ".stl" && name.substr(name.size() - 4) != ".STL"))
      continue;
    if (cells[1].empty() || !std::isdigit(static_cast<unsigned char>(cells[1][0])) || cells[3].empty() ||
        !std::isdigit(static_cast<unsigned char>(cells[3][0])))
      continue;
    if (name.rfind("invalid/", 0) == 0) continue;
    const unsigned facets = std::stoul(cells[1]), degenerate = std::stoul(cells[3]);
    free_contexts(model_buffer);
    int32_t* g = open(fs::path(data) / name);
    ASSERT_NE(g, nullptr) << name;
    const auto groups = icktxt_groups();
    ASSERT_EQ(groups.size(), 1u) << name;
    const unsigned n = context_of(groups[0])->tri_count;
    EXPECT_LE(n, facets) << name;
    EXPECT_GE(n, facets - degenerate) << name;
    ++checked;
  }
  EXPECT_GT(checked, 30);
}

TEST_F(FileInput, InvalidFilesAreRefusedOrReadAsFarAsValid) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  int files = 0;
  for (const auto& e : fs::directory_iterator(fs::path(data) / "invalid")) {
    free_contexts(model_buffer);
    model_buffer_new_root();
    g_boxes.clear();
    chosen_file_type = FT_STL;
    int32_t* g = open(e.path());
    chosen_file_type = 0;
    if (!g) {
      ASSERT_EQ(g_boxes.size(), 1u) << e.path();
      EXPECT_EQ(g_boxes[0].rfind("M313 '" + e.path().string() + "': ", 0), 0u) << g_boxes[0];
      EXPECT_TRUE(icktxt_groups().empty());
    } else {
      EXPECT_EQ(icktxt_groups().size(), 1u) << e.path();
    }
    ++files;
  }
  EXPECT_GT(files, 10);
}

namespace {

// The file progress window and the boxes, in order; a box shown while the
// window is up is counted.
std::vector<std::string> g_events;
bool g_progress_up = false;
int g_boxes_under_progress = 0;
int record_event_box(const char* text) {
  if (g_progress_up) ++g_boxes_under_progress;
  g_events.emplace_back("box");
  return record_box(text);
}
void record_error_output(MessageKind kind, const char* text) {
  if (kind == MessageKind::kError) record_event_box(text);
}

std::string text_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Every bad STL file opened as File > Open does gives one box, shown once
// the progress window has closed, that names the file and the reason the
// reader found: the system's text when it does not open, else the readers'
// own. A file that reads well shows none.
TEST_F(FileInput, BadStlFilesGiveOneBoxWithTheirReason) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  ShellServices s = shell_services();
  s.msg_box_ok = s.msg_box_warn = record_event_box;
  s.message_output = record_error_output;
  s.file_progress_show = [] {
    g_progress_up = true;
    g_events.emplace_back("show");
  };
  s.file_progress_hide = [] {
    g_progress_up = false;
    g_events.emplace_back("hide");
  };
  shell_services_install(s);

  const fs::path invalid = fs::path(data) / "invalid";
  fs::create_directories(dir_ / "folder.stl");
  const std::string binary = text_of(fs::path(data) / "defects" / "logo-flipped.stl");
  std::ofstream(dir_ / "cut-binary.stl", std::ios::binary) << binary.substr(0, 84 + 50 * 1000 + 17);
  std::ofstream(dir_ / "empty-binary.stl", std::ios::binary) << binary.substr(0, 80) << std::string(4, '\0');
  std::ofstream(dir_ / "header-only.stl", std::ios::binary) << binary.substr(0, 60);
  const std::string text = text_of(fs::path(data) / "openscad" / "LetterBlock.stl");
  std::size_t at = 0;
  for (int i = 0; i < 30; ++i) at = text.find("facet normal", at + 1);
  std::ofstream(dir_ / "cut-text.stl", std::ios::binary) << text.substr(0, at + 60);
  std::string junk;
  for (int i = 0; i < 40; ++i) junk += "This is not a model file.\n";
  std::ofstream(dir_ / "junk.stl", std::ios::binary) << junk;

  struct Row {
    fs::path file;
    int large;           // Large-STL mode
    std::string head;    // the box's message; empty: the file opens
    std::string reason;  // what follows the quoted path
  };
  const Row rows[] = {
      {dir_ / "missing.stl", 0, "M110", ": No such file or directory."},
      {dir_ / "folder.stl", 0, "M110", ": Is a directory."},
      {invalid / "empty.stl", 0, "M313", ": M3048."},
      {invalid / "empty2.stl", 0, "M313", ": M3048."},
      {dir_ / "empty-binary.stl", 0, "M313", ": M3048."},
      {invalid / "unparseable.stl", 0, "M313", ": M3049."},
      {invalid / "invalidvertex.stl", 0, "M313", ": M3051 13."},
      {invalid / "toomanyvertices.stl", 0, "M313", ": M3051 13."},
      {dir_ / "cut-binary.stl", 0, "M313", ": M3050 1000."},
      {dir_ / "cut-text.stl", 0, "M313", ": M3050 29."},
      {dir_ / "junk.stl", 0, "M313", ": M3049."},
      {dir_ / "header-only.stl", 0, "M313", ": M3049."},
      {invalid / "import_bin_solid.stl", 0, "", ""},
      {dir_ / "missing.stl", 1, "M110", ": No such file or directory."},
      {dir_ / "folder.stl", 1, "M110", ": Is a directory."},
      {invalid / "empty.stl", 1, "M313", ": M3048."},
      {dir_ / "empty-binary.stl", 1, "M313", ": M3048."},
      {dir_ / "header-only.stl", 1, "M313", ": M3049."},
      {invalid / "import_bin_solid.stl", 1, "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file.string() + (r.large ? " (Large STL)" : ""));
    free_contexts(model_buffer);
    model_buffer_new_root();
    reset_operation_state();
    stl_input_options.large_file = r.large;
    g_boxes.clear();
    g_events.clear();
    g_boxes_under_progress = 0;
    int32_t* g = open(r.file);
    // The normal read shows its progress window; Large-STL reads show none,
    // and what is no regular file is refused before any read.
    const bool no_read = r.large || fs::is_directory(r.file);
    const std::vector<std::string> window =
        no_read ? std::vector<std::string>{} : std::vector<std::string>{"show", "hide"};
    if (r.head.empty()) {
      EXPECT_NE(g, nullptr);
      EXPECT_TRUE(g_boxes.empty());
      EXPECT_EQ(g_events, window);
      continue;
    }
    EXPECT_EQ(g, nullptr);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], r.head + " '" + r.file.string() + "'" + r.reason);
    std::vector<std::string> events = window;
    events.push_back("box");
    EXPECT_EQ(g_events, events);
    EXPECT_TRUE(icktxt_groups().empty());
  }
  // A Large-STL read keeps the facets before the file ends (message 3047).
  free_contexts(model_buffer);
  model_buffer_new_root();
  reset_operation_state();
  stl_input_options.large_file = 1;
  g_boxes.clear();
  ASSERT_NE(open(dir_ / "cut-binary.stl"), nullptr);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"M3047"});
  reset_operation_state();

  // The other readers of File > Open close their progress window before
  // any box they show.
  const char* names[] = {"bad.rv", "bad.dxf", "bad.vda", "bad.qnr"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::ofstream(dir_ / name, std::ios::binary) << junk;
    free_contexts(model_buffer);
    model_buffer_new_root();
    g_boxes.clear();
    g_events.clear();
    g_boxes_under_progress = 0;
    EXPECT_EQ(open(dir_ / name), nullptr);
    EXPECT_EQ(g_boxes_under_progress, 0);
  }
  shell_services_reset();
}

// Every reader of File > Open refuses what is, after its links, no regular
// file (a folder, a FIFO, a device) at once with one box naming the file and
// its kind, and the model stays empty.
TEST_F(FileInput, EveryReaderRefusesWhatIsNoRegularFile) {
  const bool root = ::geteuid() == 0;
  struct Kind {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;
  };
  std::vector<Kind> kinds = {
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "Not a regular file"},
      {"link-to-fifo",
       [](const fs::path& p) {
         ASSERT_EQ(::mkfifo((p.string() + ".fifo").c_str(), 0600), 0);
         fs::create_symlink(p.filename().string() + ".fifo", p);
       },
       "Not a regular file"},
      {"link-to-zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "Not a regular file"},
  };
  if (root)
    kinds.push_back({"zero-node",
                     [](const fs::path& p) {
                       ASSERT_EQ(::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 5)), 0);
                     },
                     "Not a regular file"});
  struct Reader {
    const char* ext;
    int large;  // Large-STL mode
  };
  const Reader readers[] = {{"stl", 0}, {"stl", 1}, {"dxf", 0}, {"vda", 0}, {"qnr", 0},
                            {"wrl", 0}, {file_extension_for_type(FT_NATIVE), 0}};
  for (const Kind& k : kinds) {
    const fs::path folder = dir_ / k.name;
    fs::create_directory(folder);
    for (const Reader& r : readers) {
      SCOPED_TRACE(std::string(k.name) + " named ." + r.ext + (r.large ? " (Large STL)" : ""));
      const fs::path p = folder / (std::string("x") + (r.large ? "-large." : ".") + r.ext);
      k.make(p);
      reset_operation_state();
      stl_input_options.large_file = r.large;
      EXPECT_EQ(open_afresh(p), nullptr);
      expect_file_boxes(p, std::string("M110:: ") + k.reason + ".");
      EXPECT_EQ(rec_datalen(model_buffer), 0);
    }
  }
  reset_operation_state();
}

// VDA-FS files: what is no regular file is refused with the path and the
// system's reason; a file that gives nothing is refused saying why (its
// elements passed over, or nothing in it); one that lost elements gives a
// notice.
TEST_F(FileInput, VdafsRefusalsAndNoticesNameTheFile) {
  fs::create_directories(dir_ / "x.vda");
  ASSERT_EQ(::mkfifo((dir_ / "fifo.vda").c_str(), 0600), 0);
  const std::string header = "TAPE     = HEADER / 1\nWRITTEN BY HAND\n";
  const std::string good = "C1       = CURVE / 1, 0., 1., 2, 0., 1., 0., 0., 0., 0.\n";
  // Two segments announced, one given.
  const std::string bad = "C2       = CURVE / 2, 0., 1., 2., 2, 0., 1., 0., 0., 0., 0.\n";
  std::ofstream(dir_ / "nothing.vda") << header << "E        = END\n";
  std::ofstream(dir_ / "counts.vda") << header << bad << "E        = END\n";
  std::ofstream(dir_ / "partial.vda") << header << good << bad << "E        = END\n";
  std::ofstream(dir_ / "good.vda") << header << good << "E        = END\n";
  // A card the parser passes over; a face whose trim curve is missing.
  std::ofstream(dir_ / "syntax.vda") << header << good << "X        = CURVE / 1, #X\n"
                                     << "E        = END\n";
  std::ofstream(dir_ / "face.vda")
      << header << "S        = SURF / 1, 1, 0., 1., 0., 1., 2, 2,\n"
      << " 0., 1., 0., 0., 0., 0., 1., 0., 0., 0., 0., 0.\n"
      << "G        = FACE / S, 1, 1, MISSING, 0., 1.\n"
      << "E        = END\n";
  struct Row {
    const char* name;
    bool read;
    std::string box;  // expect_file_boxes' spec
  };
  const Row rows[] = {
      {"x.vda", false, "M110:: Is a directory."},
      {"fifo.vda", false, "M110:: Not a regular file."},
      {"missing.vda", false, "M110:: No such file or directory."},
      {"nothing.vda", false, "M313:: M3053."},
      {"counts.vda", false, "M313:: 1 M3058 CURVE C2."},
      {"partial.vda", true, "M3055:: 1 M3058 CURVE C2."},
      {"good.vda", true, ""},
      {"syntax.vda", true, "M3055:: 2 M3058 illegal character(s) in \"#X^J\" in line 4."},
      {"face.vda", true, "M3055:: 1 M3058 FACE G."},
  };
  // The surface check on input reports its trim clean-up on the error
  // stream: off here.
  surface_input_settings.check = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const fs::path p = dir_ / r.name;
    // What the notice counts is not printed as well.
    testing::internal::CaptureStderr();
    EXPECT_EQ(open_afresh(p) != nullptr, r.read);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    expect_file_boxes(p, r.box);
  }
}

// ---- native files and upgrades -----------------------------------------------

// ROOT (version) with one GROUP of two POLYHD triangle objects of faces, the
// current mark on the second object.
std::vector<int32_t> polyhd_model(int32_t version) {
  std::vector<int32_t> w(4000, 0);
  int32_t* root = w.data();
  init_record(root, NODE, ROOT);
  root[W_DATALEN] = 0;
  std::vector<int32_t> g(2000, 0);
  init_record(g.data(), NODE, GROUP);
  g[W_DATALEN] = 0;
  set_record_name(g.data(), "parts");
  int32_t* second = nullptr;
  for (int k = 0; k < 2; ++k) {
    std::vector<int32_t> o(500, 0);
    init_record(o.data(), NODE, POLYHD);
    o[W_DATALEN] = 0;
    set_record_word20(o.data(), 2);
    for (int t = 0; t < 2 + k; ++t) {
      int32_t f[16] = {};
      init_record(f, POLYG3, FACE);
      f[W_DATALEN] = 9;
      const float c[9] = {float(k), 0, float(t), float(k) + 1, 0, float(t), float(k), 1, float(t)};
      for (int i = 0; i < 9; ++i) f[rec_headlen(f) + i] = float_word(c[i]);
      lastinsert(o.data(), o.data(), f);
    }
    int32_t* at = lastinsert(g.data(), g.data(), o.data());
    if (k == 1) second = at;
  }
  const std::ptrdiff_t second_off = second - g.data();
  int32_t* ga = lastinsert(root, root, g.data());
  set_record_offset_word14(ga + second_off, root);
  set_root_file_version(root, version);
  w.resize(static_cast<std::size_t>(rec_totlen(root)));
  return w;
}

TEST_F(FileInput, Version700TriangleObjectsBecomeOneMeshGroup) {
  std::vector<int32_t> m = polyhd_model(700);
  const fs::path p = dir_ / "old.rv";
  ASSERT_GT(write_native_model_file(m.data(), p, 0), 0u);
  // With RV_FUZZ_SEEDS set, the file goes to the file input fuzz target's
  // seeds (its first byte chooses a native read).
  if (const char* seeds = std::getenv("RV_FUZZ_SEEDS")) {
    auto bytes = file_bytes<unsigned char>(p);
    bytes.insert(bytes.begin(), 2);
    put_bytes(fs::path(seeds) / "native-version-700", bytes);
  }
  int result = 0;
  int32_t* cur = open(p, 1, &result);
  EXPECT_EQ(result, IR_NATIVE);
  ASSERT_NE(cur, nullptr);
  EXPECT_EQ(get_root_file_version(model_buffer), 800);
  const auto groups = icktxt_groups();
  ASSERT_EQ(groups.size(), 1u);
  const auto objs = children(groups[0]);
  ASSERT_EQ(objs.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(rec_subtype(objs[k]), ICSURF);
    EXPECT_EQ(get_record_word34(objs[k]), k);
    EXPECT_EQ(rec_datalen(objs[k]), 0);
  }
  EXPECT_EQ(cur, objs[1]);
  ASSERT_NE(context_of(groups[0]), nullptr);
  EXPECT_EQ(context_of(groups[0])->tri_count, 5u);

  // Saved and read again: no further upgrade.
  const fs::path q = dir_ / "new.rv";
  ASSERT_EQ(save_model_with_meshes(model_buffer, q), 1);
  const std::vector<int32_t> before(model_buffer, model_buffer + rec_totlen(model_buffer));
  free_contexts(model_buffer);
  cur = open(q, 1);
  ASSERT_NE(cur, nullptr);
  const auto again = icktxt_groups();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(children(again[0]).size(), 2u);
  EXPECT_EQ(cur, children(again[0])[1]);
  EXPECT_EQ(context_of(again[0])->tri_count, 5u);
}

// A version 320 image of n empty groups with short headers.
std::vector<int32_t> empty_groups_320(int32_t n) {
  std::vector<int32_t> w(48 + 8 * static_cast<std::size_t>(n), 0);
  w[W_DATALEN] = 8 * n;
  w[W_LISTTYPE] = NODE;
  w[W_SUBTYPE] = ROOT;
  w[W_HEADLEN] = 48;
  w[W_DISPLAY] = 1;
  w[47] = 320;
  for (int32_t k = 0; k < n; ++k) {
    int32_t* g = w.data() + 48 + 8 * k;
    g[W_LISTTYPE] = NODE;
    g[W_SUBTYPE] = GROUP;
    g[W_HEADLEN] = 8;
    g[W_DISPLAY] = 1;
  }
  return w;
}

// An old file of many empty groups: every group gets its wide header, and the
// model holds what the records take, not the growth of the steps.
TEST_F(FileInput, OldFileOfEmptyGroupsUpgradesAtItsRecordsCost) {
  const int32_t n = 20000;
  const std::vector<int32_t> m = empty_groups_320(n);
  const fs::path p = dir_ / "groups.rv";
  {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(m.data()), static_cast<std::streamsize>(m.size() * 4));
  }
  ASSERT_NE(open(p), nullptr);
  EXPECT_EQ(get_root_file_version(model_buffer), 800);
  const auto groups = children(model_buffer);
  ASSERT_EQ(groups.size(), static_cast<std::size_t>(n));
  for (int32_t* g : groups) {
    ASSERT_EQ(rec_subtype(g), GROUP);
    ASSERT_EQ(rec_headlen(g), get_header_length_for_subtype(GROUP));
    ASSERT_EQ(rec_datalen(g), 0);
  }
  const auto words = static_cast<std::size_t>(rec_totlen(model_buffer));
  EXPECT_LE(model_buffer_capacity, words + words / 16);
  // The upgraded image went into the model: the work buffer gave its room back.
  EXPECT_EQ(work_buffer_capacity, kWorkBufferMinWords);
  EXPECT_EQ(rec_subtype(work_buffer), ROOT);
  EXPECT_EQ(rec_datalen(work_buffer), 0);
}

TEST_F(FileInput, CurrentMarkSurvivesAllThreeUpgrades) {
  std::vector<int32_t> m = polyhd_model(450);
  std::memcpy(model_buffer, m.data(), m.size() * sizeof(int32_t));
  int32_t* second = children(children(model_buffer)[0])[1];
  ASSERT_EQ(get_root_current_record(model_buffer), second);
  upgrade_model_from(450);
  EXPECT_EQ(get_root_file_version(model_buffer), 800);
  const auto groups = icktxt_groups();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(get_root_current_record(model_buffer), children(groups[0])[1]);
}

TEST_F(FileInput, CurveSetsOfVersion320BecomeProfilesAndSilhouettes) {
  int32_t* root = model_buffer;
  init_record(root, NODE, ROOT);
  root[W_DATALEN] = 0;
  std::vector<int32_t> g(3000, 0);
  init_record(g.data(), NODE, GROUP);
  g[W_DATALEN] = 0;
  for (int k = 0; k < 3; ++k) {
    std::vector<int32_t> s(300, 0);
    init_record(s.data(), NODE, YPROJSET);
    s[W_DATALEN] = 0;
    int32_t c[64] = {};
    init_record(c, POLYL2, 100);
    c[W_DATALEN] = 4;
    const float pts[4] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i) c[rec_headlen(c) + i] = float_word(pts[i]);
    lastinsert(s.data(), s.data(), c);
    lastinsert(g.data(), g.data(), s.data());
  }
  lastinsert(root, root, g.data());
  set_root_file_version(root, 320);
  ASSERT_EQ(upgrade_to_510(), 1);
  EXPECT_EQ(get_root_file_version(model_buffer), 510);
  const auto sets = children(children(model_buffer)[0]);
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(rec_subtype(sets[0]), DPROJSET);
  EXPECT_EQ(get_record_word20(sets[0]), 78);
  EXPECT_STREQ(kind_name(78), "Profiles");
  for (int k = 1; k < 3; ++k) {
    EXPECT_EQ(rec_subtype(sets[k]), SPROJSET);
    EXPECT_EQ(get_record_word20(sets[k]), 104);
    EXPECT_EQ(get_record_word11(sets[k]), 2);
  }
  for (int32_t* s : sets) {
    int32_t* c = children(s)[0];
    EXPECT_EQ(rec_listtype(c), POLYL3);
    ASSERT_EQ(rec_datalen(c), 6);
    // (1, 3, 2): x, then z = 0 as y, then the old y as z.
    const int32_t* d = c + rec_headlen(c);
    EXPECT_EQ(word_float(d[0]), 1.0f);
    EXPECT_EQ(word_float(d[1]), 0.0f);
    EXPECT_EQ(word_float(d[2]), 2.0f);
  }
}

TEST_F(FileInput, SealedFileNeedsThePasswordAndWipesIt) {
  native_file_set_kdf_iterations(1000);
  std::vector<int32_t> m = polyhd_model(800);
  std::memcpy(model_buffer, m.data(), m.size() * sizeof(int32_t));
  native_file_password = std::string("secret");
  const fs::path p = dir_ / "locked.rve";
  ASSERT_EQ(save_model_with_meshes(model_buffer, p), 1);
  native_file_password = std::nullopt;
  password_text = std::string("wrong");
  EXPECT_EQ(open(p), nullptr);
  EXPECT_FALSE(password_text.has_value());
  password_text = std::string("secret");
  EXPECT_NE(open(p), nullptr);
  EXPECT_FALSE(password_text.has_value());
  EXPECT_FALSE(native_file_password.has_value());
}

// File > Open of an OBJ file: one triangle model named after the file.
TEST_F(FileInput, ObjOpensAsOneMeshGroup) {
  const fs::path p = dir_ / "quad.obj";
  std::ofstream(p) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\ng a\nf 1 2 3 4\ng b\nf -4 -2 -1\n";
  int32_t* g = open(p);
  ASSERT_NE(g, nullptr);
  const auto groups = icktxt_groups();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(g, groups[0]);
  EXPECT_STREQ(get_record_name(g), "quad");
  ASSERT_NE(context_of(g), nullptr);
  EXPECT_EQ(context_of(g)->tri_count, 3u);
  EXPECT_TRUE(g_boxes.empty()) << ::testing::PrintToString(g_boxes);
}

// ---- readers and converters that are not there ------------------------------

TEST_F(FileInput, ReadersOfLaterFormatsReadNothing) {
  for (const char* name : {"a.fif", "a.wrl", "a.qnr",
                           "a.model", "a.CATPart", "a.asm", "a.prt", "a.3dm"}) {
    const fs::path p = dir_ / name;
    std::ofstream(p) << "x\n";
    g_boxes.clear();
    EXPECT_EQ(open(p), nullptr) << name;
    EXPECT_FALSE(g_boxes.empty()) << name;
    EXPECT_TRUE(icktxt_groups().empty());
  }
}

TEST_F(FileInput, NastranDeckOpensAsOneGroupOfFaces) {
  const fs::path p = dir_ / "deck.fif";
  std::ofstream(p) << "GRID    1               0.      0.      0.\n"
                      "GRID    2               1.      0.      0.\n"
                      "GRID    3               0.      1.      0.\n"
                      "CTRIA3  1       1       1       2       3\n"
                      "CTRIA3  2       1       3       2       1\n";
  g_boxes.clear();
  int32_t* g = open(p);
  ASSERT_NE(g, nullptr) << ::testing::PrintToString(g_boxes);
  EXPECT_TRUE(g_boxes.empty()) << ::testing::PrintToString(g_boxes);
  EXPECT_EQ(rec_subtype(g), GROUP);
  EXPECT_STREQ(get_record_name(g), "deck");
  ASSERT_EQ(count_children_of_subtype(g, POLYHD), 1);
  int32_t* poly = nullptr;
  rec_for_each_child(g, [&](int32_t* c) {
    if (rec_subtype(c) == POLYHD) poly = c;
    return true;
  });
  EXPECT_EQ(count_children_of_subtype(poly, FACE), 2);
}

TEST_F(FileInput, XyzFileAddsItsPointsGroup) {
  const fs::path p = dir_ / "pts.xyz";
  std::ofstream(p) << "! two points\nX1 Y2 Z3\nX4 Y5 Z6\n";
  g_boxes.clear();
  ASSERT_NE(open(p), nullptr) << ::testing::PrintToString(g_boxes);
  int32_t* last = get_last_child(model_buffer);
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(get_record_name(last), "Points");
  EXPECT_EQ(count_child_records(last + rec_headlen(last)), 6);
}

// file_type_readable names the types processfile reads: every other type
// answers that it cannot read them (reading is not available, the converter
// is not there, no reader) and reads nothing. The CAD types read once their
// converters are in the converter folder.
TEST_F(FileInput, ReadableTypesAreTheOnesWithAReader) {
  auto refused = [] {
    for (const std::string& b : g_boxes)
      if (b.find("not available") != std::string::npos ||
          b.find("File or path is not found") != std::string::npos ||
          b.find("no reader for this file type") != std::string::npos)
        return true;
    return false;
  };
  int readable = 0;
  for (int type = FT_NATIVE; type <= FT_NATIVE_SIBLING; ++type) {
    const char* ext = file_extension_for_type(type);
    if (!ext) continue;
    const fs::path p = dir_ / (std::string("a.") + ext);
    std::ofstream(p) << "x\n";
    g_boxes.clear();
    chosen_file_type = type;
    open(p);
    chosen_file_type = 0;
    EXPECT_EQ(file_type_readable(type), !refused())
        << "type " << type << " (" << ext << "): " << ::testing::PrintToString(g_boxes);
    readable += file_type_readable(type) ? 1 : 0;
  }
  EXPECT_EQ(readable, 12);  // four native kinds, VDA, STL, DXF, QNR, VRML, Nastran, XYZ, OBJ
  EXPECT_TRUE(file_type_readable(FT_VRML));
  EXPECT_TRUE(file_type_readable(FT_DXF));

  const fs::path tools = dir_ / "tools";
  fs::create_directories(tools);
  converter_folder = tools;
  std::ofstream(tools / "igestovda") << "#!/bin/sh\nexit 0\n";
  EXPECT_TRUE(file_type_readable(FT_IGES));
  EXPECT_FALSE(file_type_readable(FT_STEP));  // steptoiges too
  std::ofstream(tools / "steptoiges") << "#!/bin/sh\nexit 0\n";
  EXPECT_TRUE(file_type_readable(FT_STEP));
  EXPECT_FALSE(file_type_readable(FT_CATIA));
}

TEST_F(FileInput, IgesConverterGetsItsUnitsAndItsOutputIsDeleted) {
  const fs::path tools = dir_ / "tools";
  fs::create_directories(tools);
  const fs::path log = dir_ / "args.log";
  {
    std::ofstream s(tools / "igestovda");
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\" >> '" << log.string()
      << "'; done\necho >> '" << log.string() << "'\nexit 0\n";
  }
  fs::permissions(tools / "igestovda", fs::perms::owner_all);
  converter_folder = tools;
  const fs::path src = dir_ / "my part.igs";
  std::ofstream(src) << "iges\n";
  surface_input_settings.units = 2;
  EXPECT_EQ(open(src), nullptr);
  surface_input_settings.units = 0;
  EXPECT_EQ(open(src), nullptr);
  std::ifstream in(log);
  std::string mm, asis;
  std::getline(in, mm);
  std::getline(in, asis);
  EXPECT_NE(mm.find("[-S1]"), std::string::npos) << mm;
  EXPECT_NE(asis.find("[-S0]"), std::string::npos) << asis;
  EXPECT_NE(mm.find("[" + src.string() + "]"), std::string::npos) << mm;
  EXPECT_NE(mm.find("[-Oi ]"), std::string::npos) << mm;
  for (const auto& e : fs::directory_iterator(get_temp_dir()))
    EXPECT_EQ(e.path().filename().string().rfind("RVigesread", 0), std::string::npos)
        << e.path();
}

TEST_F(FileInput, ConvertersWithoutCounterpartStartNothing) {
  fs::path out = "x";
  EXPECT_EQ(convert_ug_to_iges(dir_ / "a.prt", &out), 0);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(convert_catiav5_to_iges(dir_ / "a.CATPart", &out), 0);
  const auto a = igestovda_arguments("in", "out", 1, 1);
  const std::vector<std::string> want = {"igestovda", "-Z", "402", "-t", "0.010000", "-rc", "-U ",
                                         "-Oa ", "-S0", " -f", "in", "-o", "out"};
  EXPECT_EQ(a, want);
}


// ---- STL facet records and output -------------------------------------------

Facet tri(float z, uint16_t attr = 0) {
  Facet f{{0, 0, z, 1, 0, z, 0, 1, z}, attr};
  return f;
}

// FACE records under rec, at any depth.
std::uint32_t face_records(int32_t* rec) {
  std::uint32_t n = 0;
  rec_for_each_child(rec, [&](int32_t* c) {
    if (rec_subtype(c) == FACE)
      ++n;
    else if (rec_listtype(c) == NODE)
      n += face_records(c);
    return true;
  });
  return n;
}

std::vector<int32_t*> faces_of_work_group() {
  int32_t* poly = work_buffer + rec_headlen(work_buffer);
  if (rec_datalen(work_buffer) == 0) return {};
  return children(poly);
}

TEST_F(FileInput, PolyhdColoursFromAttributes) {
  const fs::path p = dir_ / "c.stl";
  write_binary_stl(p, {tri(0, 0x7C00)}, 1);
  struct Row {
    int inverted;
    float rgb[3];
  };
  const Row rows[] = {{0, {1, 0, 0}}, {1, {0, 0, 1}}};
  for (const Row& r : rows) {
    stl_input_options.inverted_rgb = r.inverted;
    ASSERT_EQ(read_stl_polyhd(p, 0, 1), 1);
    const auto f = faces_of_work_group();
    ASSERT_EQ(f.size(), 1u);
    float c[3];
    EXPECT_EQ(entity_get_color(f[0], c), 1);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], r.rgb[k], 0.01) << r.inverted << k;
  }
}

TEST_F(FileInput, PolyhdCountsFromTheFileNotTheHeader) {
  std::vector<Facet> five;
  for (int i = 0; i < 5; ++i) five.push_back(tri(float(i)));
  struct Row {
    int64_t header;
    int large;
  };
  const Row rows[] = {{0, 0}, {0, 1}, {1000000, 0}, {1000000, 1}, {5, 1}};
  for (const Row& r : rows) {
    free_contexts(model_buffer);
    model_buffer_new_root();
    reset_operation_state();
    stl_input_options.large_file = r.large;
    const fs::path p = dir_ / "five.stl";
    write_binary_stl(p, five, r.header);
    ASSERT_EQ(read_stl_polyhd(p, 0, 0), 1) << r.header << r.large;
    int32_t* group = large_stl_read ? model_buffer + large_stl_group_offset : work_buffer;
    ASSERT_GT(rec_datalen(group), 0);
    int32_t* poly = children(group).back();
    const auto faces = children(poly);
    EXPECT_EQ(faces.size(), 5u) << r.header << r.large;
    EXPECT_EQ(rec_subtype(faces[4]), FACE);
    EXPECT_EQ(word_float(faces[4][rec_headlen(faces[4]) + 2]), 4.0f);
    // A header count of 0 reads normally, also in Large-STL mode.
    EXPECT_EQ(large_stl_read, r.large && r.header > 0 ? 1 : 0);
  }
}

TEST_F(FileInput, EntityWritesInPartsMakeOneFile) {
  const fs::path a = dir_ / "a.stl", b = dir_ / "b.stl";
  write_cube(a, 20);
  write_cube(b, 30);
  ASSERT_NE(open(a), nullptr);
  ASSERT_NE(open(b, 0), nullptr);
  const auto g = icktxt_groups();
  ASSERT_EQ(g.size(), 2u);
  const fs::path out = dir_ / "both.stl";
  std::ofstream(out) << "old";
  ASSERT_EQ(write_stl_entity(0, g[0], out, 0, 2, 0, 1), 1);
  ASSERT_EQ(write_stl_entity(0, g[0], out, 0, 2, 0, 2), 1);
  ASSERT_EQ(write_stl_entity(0, g[1], out, 0, 2, 0, 2), 1);
  // Until the close the old file stays.
  EXPECT_EQ(fs::file_size(out), 3u);
  ASSERT_EQ(write_stl_entity(0, nullptr, out, 0, 2, 0, 3), 1);
  EXPECT_EQ(fs::file_size(out), 84u + 24 * 50);
  const auto bytes = file_bytes<unsigned char>(out);
  uint32_t n = 0;
  std::memcpy(&n, bytes.data() + 80, 4);
  EXPECT_EQ(n, 24u);
  // Read back: 24 triangles.
  free_contexts(model_buffer);
  ASSERT_NE(open(out), nullptr);
  EXPECT_EQ(context_of(icktxt_groups()[0])->tri_count, 24u);
}

TEST_F(FileInput, FailedWriteLeavesNoFile) {
  const fs::path a = dir_ / "a.stl";
  write_cube(a, 20);
  ASSERT_NE(open(a), nullptr);
  EXPECT_EQ(write_stl_entity(0, icktxt_groups()[0], dir_ / "missing" / "x.stl", 0, 2, 0, 0), 0);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(FileInput, PolyhdWriteKeepsColoursAndRefusesGroups) {
  const fs::path p = dir_ / "c.stl";
  write_binary_stl(p, {tri(0, 0x7C00), tri(1, 0x001F)}, 2);
  ASSERT_EQ(read_stl_polyhd(p, 0, 1), 1);
  std::vector<int32_t> poly(work_buffer + rec_headlen(work_buffer),
                            rec_end(work_buffer + rec_headlen(work_buffer)));
  const fs::path q = dir_ / "d.stl";
  ASSERT_EQ(write_stl_polyhd(poly.data(), q, 0, 2, 1), 1);
  const auto bytes = file_bytes<unsigned char>(q);
  ASSERT_EQ(bytes.size(), 84u + 2 * 50);
  uint16_t a0 = 0, a1 = 0;
  std::memcpy(&a0, bytes.data() + 84 + 48, 2);
  std::memcpy(&a1, bytes.data() + 84 + 50 + 48, 2);
  EXPECT_EQ(a0, 0x7C00);
  EXPECT_EQ(a1, 0x001F);
  g_boxes.clear();
  EXPECT_EQ(write_stl_polyhd(work_buffer, dir_ / "e.stl", 0, 2, 0), 0);
  EXPECT_FALSE(fs::exists(dir_ / "e.stl"));
}

// ---- names ---------------------------------------------------------------------

TEST_F(FileInput, NameSuffixesAndDisplayNames) {
  for (int i = 0; i < 12; ++i) model_add_group("g");
  ASSERT_EQ(count_child_records(model_buffer), 12);
  std::string name = "Bracket (old)";
  set_name_suffix(name, "repaired", 32);
  EXPECT_EQ(name, "Bracket (repaired)");
  name = std::string(40, 'x');
  set_name_suffix(name, "repaired", 32);
  EXPECT_EQ(name.size(), 27u);  // 32 - 1 - the prefix "12. "
  EXPECT_EQ(name.substr(name.size() - 11), " (repaired)");
  int32_t* g = model_add_group("part.final.stl");
  EXPECT_EQ(entity_display_name(g), "part.final");
  EXPECT_EQ(number_prefix_name(3, "abc", 6), "3. ab");
  EXPECT_STREQ(kind_name(104), "Silhouettes");
  EXPECT_STREQ(kind_name(107), "Unknown");
}

TEST_F(FileInput, ModelSizeTolerance) {
  const fs::path p = dir_ / "c.stl";
  write_cube(p, 200);
  ASSERT_NE(open(p), nullptr);
  EXPECT_EQ(set_model_size_tolerance(model_buffer), 1);
  EXPECT_NEAR(model_size, 200.0f, 0.01f);
  EXPECT_NEAR(point_tolerance, 0.0002f, 1e-6f);
  set_size_tolerance(0.001f);
  EXPECT_EQ(point_tolerance, 0.00001f);
}

TEST_F(FileInput, LongFileNamesAndOneProjectGroup) {
  const std::string path = "/" + std::string(5000, 'p') + "/model.stl";
  int32_t* g = model_add_group("g");
  std::size_t n = 0;
  ASSERT_EQ(add_filename_record(&g, model_buffer, path, &n), 1);
  EXPECT_EQ(n, 48u + path.size() / 4 + 1);
  EXPECT_EQ(entity_get_filename(g), path);
  ASSERT_EQ(model_set_filename(path), 1);
  ASSERT_EQ(model_set_filename("/b.rv"), 1);
  int projects = 0;
  for (int32_t* c : children(model_buffer))
    if (rec_datalen(c) > 0 && rec_subtype(c + rec_headlen(c)) == PROJECT_NAME) ++projects;
  EXPECT_EQ(projects, 1);
  EXPECT_EQ(model_get_filename(), "/b.rv");
}


// ---- more of the merge and the records ---------------------------------------

TEST_F(FileInput, HandleWordsFromFilesAreCleared) {
  std::vector<int32_t> m = polyhd_model(800);
  int32_t* g = children(m.data())[0];
  set_record_word26_ptr(g, 12345);
  ASSERT_EQ(get_record_word26_ptr(g), 12345);
  const fs::path p = dir_ / "h.rv";
  ASSERT_GT(write_native_model_file(m.data(), p, 0), 0u);
  // The writer writes handle words of mesh groups only as 0: put it back in.
  auto bytes = file_bytes<unsigned char>(p);
  const std::size_t at = static_cast<std::size_t>((g - m.data()) + 26) * 4;
  const int32_t h = 12345;
  std::memcpy(bytes.data() + at, &h, 4);
  put_bytes(p, bytes);
  ASSERT_NE(open(p), nullptr);
  EXPECT_EQ(get_record_word26_ptr(children(model_buffer)[0]), 0);
}

TEST_F(FileInput, SpecialGroupsGoLast) {
  model_add_group("SCENE");
  model_add_group("a");
  model_add_group("MAT");
  int32_t* b = model_add_group("b");
  b = keep_special_groups_last(b);
  const auto c = children(model_buffer);
  ASSERT_EQ(c.size(), 4u);
  EXPECT_STREQ(get_record_name(c[0]), "a");
  EXPECT_STREQ(get_record_name(c[1]), "b");
  EXPECT_STREQ(get_record_name(c[2]), "SCENE");
  EXPECT_STREQ(get_record_name(c[3]), "MAT");
  EXPECT_EQ(b, c[1]);
}

TEST_F(FileInput, NameCaptureAndLevelCheck) {
  int32_t* g = model_add_group("captured name");
  std::string name = "old";
  capture_input_name(5, g, &name);
  EXPECT_EQ(name, "old");
  capture_input_name(6, g, &name);
  EXPECT_EQ(name, "captured name");
  int err = 0;
  EXPECT_EQ(input_level_check(21, nullptr, &err), 0);
  EXPECT_EQ(err, 999);
  EXPECT_EQ(input_level_check(21, g, &err), 1);
  EXPECT_EQ(input_level_check(5, nullptr, &err), 1);
}

TEST_F(FileInput, PolyhdBuiltFaceByFaceAndMerged) {
  int32_t* p = polyhd_begin(2);
  for (int i = 0; i < 3; ++i) {
    const float c[9] = {0, 0, float(i), 1, 0, float(i), 0, 1, float(i)};
    ASSERT_EQ(polyhd_add_face(work_buffer, c), 1);
  }
  p = work_buffer;
  EXPECT_EQ(children(p).size(), 3u);
  // A group of two copies merges into one POLYHD of six faces.
  std::vector<int32_t> g(2000, 0);
  init_record(g.data(), NODE, GROUP);
  g[W_DATALEN] = 0;
  lastinsert(g.data(), g.data(), p);
  lastinsert(g.data(), g.data(), p);
  const auto merged = merge_group_polyhds_copy(g.data());
  ASSERT_FALSE(merged.empty());
  EXPECT_EQ(rec_subtype(merged.data()), POLYHD);
  EXPECT_EQ(children(const_cast<int32_t*>(merged.data())).size(), 6u);
  std::vector<int32_t> copy;
  EXPECT_EQ(rec_subtype(stl_source_for_group(g.data(), &copy)), POLYHD);
  EXPECT_EQ(children(stl_source_for_group(g.data(), &copy)).size(), 6u);
}

TEST_F(FileInput, HiddenFacesAreNotWrittenForVisibleOutput) {
  const fs::path a = dir_ / "a.stl";
  write_cube(a, 20);
  ASSERT_NE(open(a), nullptr);
  int32_t* g = icktxt_groups()[0];
  int32_t* face = nullptr;
  for (int32_t* c : children(g))
    if (rec_subtype(c) == ICSURF) face = c;
  ASSERT_NE(face, nullptr);
  set_record_word34(face, 1);  // a numbered face, hidden
  entity_set_draw_flags(face, 1, 0);
  g_boxes.clear();
  const fs::path out = dir_ / "vis.stl";
  ASSERT_EQ(write_stl_entity(34, g, out, 0, 2, 0, 0), 1);
  EXPECT_EQ(fs::file_size(out), 84u);
  ASSERT_FALSE(g_boxes.empty());
  EXPECT_EQ(g_boxes.back(), "Nothing visible to save as STL");
  ASSERT_EQ(write_stl_entity(34, g, out, 0, 1, 0, 0), 1);
  const auto text = file_bytes<char>(out);
  EXPECT_EQ(std::string(text.begin(), text.end()), "solid id\nendsolid id\n");
  ASSERT_EQ(write_stl_entity(30, g, out, 0, 2, 0, 0), 1);
  EXPECT_EQ(fs::file_size(out), 84u + 12 * 50);
}

TEST_F(FileInput, LargeModelSwapsOutAndBackIn) {
  const fs::path a = dir_ / "a.stl";
  write_cube(a, 20);
  ASSERT_NE(open(a), nullptr);
  const std::vector<int32_t> before(model_buffer, model_buffer + rec_totlen(model_buffer));
  ASSERT_EQ(large_stl_swap_out(), 1);
  EXPECT_EQ(model_buffer, nullptr);
  EXPECT_EQ(model_swapped_out, 1);
  ASSERT_EQ(large_stl_swap_in(), 1);
  EXPECT_EQ(model_swapped_out, 0);
  ASSERT_EQ(icktxt_groups().size(), 1u);
  EXPECT_EQ(context_of(icktxt_groups()[0])->tri_count, 12u);
  EXPECT_EQ(static_cast<std::size_t>(rec_totlen(model_buffer)), before.size());
  for (const auto& e : fs::directory_iterator(get_temp_dir()))
    EXPECT_EQ(e.path().filename().string().rfind("RVlarge", 0), std::string::npos);
}

// A swap file that does not read back is kept and named; the model stays
// swapped out and comes back once the file reads again.
TEST_F(FileInput, SwapFileThatDoesNotReadBackIsKept) {
  const fs::path a = dir_ / "a.stl";
  write_cube(a, 20);
  ASSERT_NE(open(a), nullptr);
  ASSERT_EQ(large_stl_swap_out(), 1);
  fs::path swap;
  for (const auto& e : fs::directory_iterator(get_temp_dir()))
    if (e.path().filename().string().rfind("RVlarge", 0) == 0) swap = e.path();
  ASSERT_FALSE(swap.empty());
  const auto bytes = file_bytes<unsigned char>(swap);
  put_bytes(swap, bytes.data(), 100);
  g_boxes.clear();
  EXPECT_EQ(large_stl_swap_in(), 0);
  EXPECT_TRUE(fs::exists(swap));
  ASSERT_FALSE(g_boxes.empty());
  EXPECT_EQ(g_boxes.back(), "M3052 '" + swap.string() + "'.");
  EXPECT_EQ(model_swapped_out, 1);
  put_bytes(swap, bytes);
  ASSERT_EQ(large_stl_swap_in(), 1);
  EXPECT_FALSE(fs::exists(swap));
  EXPECT_EQ(model_swapped_out, 0);
  ASSERT_EQ(icktxt_groups().size(), 1u);
  EXPECT_EQ(context_of(icktxt_groups()[0])->tri_count, 12u);
}

// A Large-STL read sizes the model buffer in whole millions of words for the
// facets the file holds and fixes its size (the work buffer as large) until
// the mode ends; a swap brings the model back into buffers of that size.
TEST_F(FileInput, LargeStlReadFixesTheBufferSize) {
  struct Row {
    int facets;
    std::size_t words;  // the model buffer's capacity
  };
  // A FACE record is 9 data words after a header of face_head words.
  int32_t scratch[100] = {};
  init_record(scratch, POLYG3, FACE);
  const std::size_t face = static_cast<std::size_t>(rec_headlen(scratch)) + 9;
  const int many = static_cast<int>(1500000 / face);  // 1.1 x their words above 1,000,000
  const Row rows[] = {{5, 1000000}, {many, 2000000}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.facets);
    free_contexts(model_buffer);
    model_buffer_new_root();
    reset_operation_state();
    std::vector<Facet> facets;
    for (int i = 0; i < r.facets; ++i) facets.push_back(tri(float(i)));
    const fs::path p = dir_ / "large.stl";
    write_binary_stl(p, facets, r.facets);
    stl_input_options.large_file = 1;
    ASSERT_EQ(read_stl_polyhd(p, 0, 0), 1);
    ASSERT_EQ(large_stl_read, 1);
    EXPECT_EQ(model_buffer_capacity, r.words);
    EXPECT_GE(work_buffer_capacity, model_buffer_capacity);
    EXPECT_EQ(fixed_arena_megabytes, static_cast<int>(r.words * 4 / 1000000));

    const std::vector<int32_t> before(model_buffer, model_buffer + rec_totlen(model_buffer));
    ASSERT_EQ(large_stl_swap_out(), 1);
    ASSERT_EQ(large_stl_swap_in(), 1);
    EXPECT_EQ(model_buffer_capacity, r.words);
    EXPECT_EQ(work_buffer_capacity, r.words);
    EXPECT_EQ(fixed_arena_megabytes, static_cast<int>(r.words * 4 / 1000000));
    EXPECT_EQ(std::vector<int32_t>(model_buffer, model_buffer + rec_totlen(model_buffer)), before);

    reset_operation_state();
    EXPECT_EQ(fixed_arena_megabytes, 0);
  }
}

TEST_F(FileInput, MenuTextsAndPlatforms) {
  EXPECT_EQ(menu_text_strip_ampersand("&File && more"), "File && more");
  EXPECT_EQ(menu_text_to_identifier("&Save as.../STL"), "Save_as____STL");
  int32_t* g = model_add_group("g");
  EXPECT_EQ(group_has_platform(g), 0);
  EXPECT_EQ(group_has_platform(nullptr), 1);
  EXPECT_EQ(group_has_platform(model_buffer), 0);
  EXPECT_TRUE(entity_has_no_triangle_kind(g));
}


// ---- surface, DXF and scene results (the reader's records simulated) ----------

// A group with one child of the given subtype (a NODE list).
std::vector<int32_t> group_with(int32_t subtype, const char* name) {
  std::vector<int32_t> g(400, 0);
  init_record(g.data(), NODE, GROUP);
  g[W_DATALEN] = 0;
  set_record_name(g.data(), name);
  int32_t c[128] = {};
  init_record(c, NODE, subtype);
  c[W_DATALEN] = 0;
  lastinsert(g.data(), g.data(), c);
  g.resize(static_cast<std::size_t>(rec_totlen(g.data())));
  return g;
}

TEST_F(FileInput, SurfaceReadGroupsGetKindsNamesAndReplaceTheModel) {
  struct Row {
    int result;
    std::size_t groups;  // besides the Project group
  };
  const Row rows[] = {{IR_IGES, 2}, {IR_CATIA, 1}};
  for (const Row& r : rows) {
    model_buffer_new_root();
    model_add_group("old");
    const auto s = group_with(POLYHD, "Surfaces in x");
    const auto c = group_with(INTERSET3, "Curves in x");
    last_input_record = lastinsert(nullptr, model_buffer, s.data());
    lastinsert(nullptr, model_buffer, c.data());
    int32_t* out = merge_input_into_model(1, r.result, nullptr, "part", "part", "surf", "curv",
                                          nullptr);
    ASSERT_NE(out, nullptr);
    const auto top = children(model_buffer);
    ASSERT_EQ(top.size(), r.groups + 1) << r.result;
    int32_t* sg = top[1];
    EXPECT_EQ(out, sg);
    EXPECT_STREQ(get_record_name(sg), "part (surf)");
    EXPECT_EQ(get_record_word20(children(sg).back()), 32);
    EXPECT_EQ(entity_get_filename(sg), "part");
    if (r.groups == 2) {
      int32_t* cg = top[2];
      EXPECT_STREQ(get_record_name(cg), "part (curv)");
      int32_t* curve = children(cg)[0];
      EXPECT_EQ(get_record_word20(curve), 31);
      EXPECT_EQ(entity_get_draw_flags(curve, 0), DRAW_WIREFRAME);
    }
  }
}

TEST_F(FileInput, SceneRecordsOfVrmlGetMetresAndNames) {
  model_add_group("kept");
  init_record(work_buffer, NODE, ROOT);
  work_buffer[W_DATALEN] = 0;
  const auto a = group_with(POLYHD, "a");
  lastinsert(nullptr, work_buffer, a.data());
  lastinsert(nullptr, work_buffer, a.data());
  int32_t* out = merge_input_into_model(0, IR_VRML, nullptr, "scene", "scene", "", "", work_buffer);
  ASSERT_NE(out, nullptr);
  const auto top = children(model_buffer);
  ASSERT_EQ(top.size(), 4u);  // Project, kept and the two groups
  EXPECT_EQ(out, top[3]);
  for (int k = 2; k < 4; ++k) {
    EXPECT_STREQ(get_record_name(top[k]), "scene");
    EXPECT_EQ(get_record_word71(top[k]), UNIT_M);
  }
}

TEST_F(FileInput, LargeStlReadsAppendToOneGroupWhileItIsLast) {
  const fs::path p = dir_ / "t.stl";
  write_binary_stl(p, {tri(0), tri(1)}, 2);
  stl_input_options.large_file = 1;
  ASSERT_EQ(read_stl_polyhd(p, 0, 0), 1);
  large_stl_first = 0;
  ASSERT_EQ(read_stl_polyhd(p, 0, 0), 1);
  auto top = children(model_buffer);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(children(top[0]).size(), 2u);
  // Once another group follows, a further read starts a new group.
  model_add_group("other");
  ASSERT_EQ(read_stl_polyhd(p, 0, 0), 1);
  top = children(model_buffer);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(children(top[0]).size(), 2u);
  EXPECT_EQ(children(children(top[2])[0]).size(), 2u);
}

TEST_F(FileInput, FailedNativeReadLeavesAnEmptyWorkTree) {
  // An image of the other byte order whose conversion fails half-way (found
  // by the file input fuzz target).
  const std::vector<unsigned char> bytes = {
      0x2a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0a, 0x84, 0x03, 0x00, 0x00, 0x30, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x69, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x52, 0x56, 0x45,
      0x2d, 0x47, 0xcc, 0xcc, 0xcc, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x63, 0x00, 0x00, 0x58, 0x02, 0x00, 0x00, 0x1a, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x93, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00,
      0x20, 0x00, 0x00, 0x00, 0x6d, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  const fs::path p = dir_ / "broken.rv";
  put_bytes(p, bytes);
  EXPECT_EQ(open(p), nullptr);
  EXPECT_EQ(rec_subtype(work_buffer), ROOT);
  EXPECT_EQ(rec_datalen(work_buffer), 0);
}

// STL files that read with a box or as text: a corner that is not a number
// is dropped and counted as one beyond the coordinate limit is, with one
// notice; a text file whose "solid" line is too long for the 255-byte rule
// and that is too short for the binary form it seems to have reads as text.
TEST_F(FileInput, StlNoticesAndLongSolidLines) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<Facet> facets;
  for (int i = 0; i < 4; ++i) facets.push_back(tri(float(i)));
  std::vector<Facet> with_nan = facets, with_inf = facets, with_both = facets;
  with_nan[1].c[4] = nan;
  with_inf[2].c[0] = inf;
  with_both[0].c[8] = nan;
  with_both[3].c[1] = -inf;
  write_binary_stl(dir_ / "nan.stl", with_nan, 4);
  write_binary_stl(dir_ / "inf.stl", with_inf, 4);
  write_binary_stl(dir_ / "both.stl", with_both, 4);
  write_binary_stl(dir_ / "clean.stl", facets, 4);
  std::vector<Facet> all_nan = facets;
  for (Facet& f : all_nan) f.c[0] = nan;
  write_binary_stl(dir_ / "all-nan.stl", all_nan, 4);
  // Text cubes whose first line is long: at 250 characters the words of
  // the 255-byte rule fall outside it.
  const fs::path cube = dir_ / "cube.stl";
  write_cube(cube, 10);
  std::ifstream in(cube, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string body = text.substr(text.find('\n'));
  std::ofstream(dir_ / "long-solid.stl", std::ios::binary) << "solid " + std::string(250, 'n') + body;
  std::ofstream(dir_ / "longer-solid.stl", std::ios::binary)
      << "solid " + std::string(3000, 'x') + "\r" + body;
  std::ofstream(dir_ / "long-empty-solid.stl", std::ios::binary)
      << "solid " + std::string(300, 'e') + "\nendsolid\n";

  struct Row {
    const char* name;
    std::uint32_t triangles;  // 0: refused
    std::string box;          // expect_file_boxes' spec
  };
  const Row rows[] = {
      {"nan.stl", 3, "M3055:: 1 M3056."},
      {"inf.stl", 3, "M3055:: 1 M3056."},
      {"both.stl", 2, "M3055:: 2 M3056."},
      {"clean.stl", 4, ""},
      {"all-nan.stl", 0, "M313:: M3049."},
      {"long-solid.stl", 12, ""},
      {"longer-solid.stl", 12, ""},
      {"long-empty-solid.stl", 0, "M313:: M3048."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const fs::path p = dir_ / r.name;
    expect_opens(p, r.triangles, r.box);
  }

  // Large-STL mode reads the binary files' facet records into the model with
  // the same drops and the same one notice.
  for (const Row& r : rows) {
    if (std::string(r.name).find("solid") != std::string::npos) continue;  // text files
    SCOPED_TRACE(std::string(r.name) + " (Large STL)");
    reset_operation_state();
    stl_input_options.large_file = 1;
    const fs::path p = dir_ / r.name;
    int32_t* g = open_afresh(p);
    EXPECT_EQ(g != nullptr, r.triangles > 0);
    EXPECT_EQ(face_records(model_buffer), r.triangles);
    expect_file_boxes(p, r.box);
  }
  reset_operation_state();
}

// The closed cube 0..10 as OpenSCAD writes text STL, with one more facet:
// a sliver along an edge whose normal is `normal` (OpenSCAD writes "nan nan
// nan" for it); `corner` replaces the x of the second facet's first corner,
// `line` (1-based) of the text is replaced by `replaced` when given.
std::string openscad_cube(const std::string& normal, const std::string& corner = "",
                          int line = 0, const std::string& replaced = "") {
  const int v[8][3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0},
                       {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
  const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                        {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  std::vector<std::string> lines = {"solid OpenSCAD_Model"};
  auto facet = [&](const std::string& n, const std::string (&c)[3]) {
    lines.push_back("  facet normal " + n);
    lines.push_back("    outer loop");
    for (const std::string& p : c) lines.push_back("      vertex " + p);
    lines.push_back("    endloop");
    lines.push_back("  endfacet");
  };
  auto point = [](const int* p) {
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
  };
  for (int i = 0; i < 12; ++i) {
    std::string c[3] = {point(v[f[i][0]]), point(v[f[i][1]]), point(v[f[i][2]])};
    if (i == 1 && !corner.empty()) c[0] = corner + c[0].substr(c[0].find(' '));
    facet("0 0 0", c);
  }
  facet(normal, {"0 0 10", "1.04397e-15 0 4.29837", "6.95142e-16 0 5.86943"});
  lines.push_back("endsolid OpenSCAD_Model");
  if (line > 0) lines[static_cast<std::size_t>(line - 1)] = replaced;
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// A text STL facet's normal may be "nan", "inf" or "-inf" in any case, as
// strtod spells them: the file opens with every facet. In a corner such a
// word drops its facet as a NaN corner of a binary file does, with one
// notice, and the rest of the file is read. A number longer than the reader
// takes refuses the file naming its line and the limit.
TEST_F(FileInput, TextStlNormalsThatAreNoNumberAndOverLongNumbers) {
  struct Row {
    const char* name;
    std::string text;
    std::uint32_t triangles;  // 0: refused
    std::string box;          // expect_file_boxes' spec
  };
  const Row rows[] = {
      {"openscad-nan.stl", openscad_cube("nan nan nan"), 13, ""},
      {"spellings.stl", openscad_cube("-nan INF -Infinity"), 13, ""},
      {"nan-payload.stl", openscad_cube("NaN(0x1) +inf 0"), 13, ""},
      {"nan-corner.stl", openscad_cube("nan nan nan", "nan"), 12, "M3055:: 1 M3056."},
      {"inf-corner.stl", openscad_cube("0 0 0", "-inf"), 12, "M3055:: 1 M3056."},
      {"not-a-word.stl", openscad_cube("nanny 0 0"), 0, "M313:: M3051 13."},
      {"long-number.stl", openscad_cube("0 0 0", "1" + std::string(10 << 20, '0')), 0,
       "M313:: M3059 11, 83 M3060."},
      {"long-word.stl", openscad_cube("0 0 0", "", 17, "    outer " + std::string(200, 'l')), 0,
       "M313:: M3059 17, 83 M3060."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const fs::path p = dir_ / r.name;
    std::ofstream(p, std::ios::binary) << r.text;
    expect_opens(p, r.triangles, r.box);
  }
}

}  // namespace

}  // namespace model_ops_file_input_test
