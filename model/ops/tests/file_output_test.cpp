#include "model/io/file_output.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/core_defaults.h"
#include "core/entity.h"
#include "core/file_io.h"
#include "formats/dxf_export.h"
#include "formats/export_options.h"
#include "formats/qnr_writer.h"
#include "model/io/direct_output.h"
#include "model/entity_kinds.h"
#include "model/io/mesh_model_file.h"
#include "model/op_history.h"
#include "model/selection.h"
#include "model/ops/tests/output_fixture.h"

namespace model_ops_file_output_test {

namespace fs = std::filesystem;

namespace {

const char* const kCannotWrite = ": cannot write file";

// A limit on the size of the files the process writes: a write beyond it
// fails (EFBIG) as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit r = old_;
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t previous_ = SIG_DFL;
};

class FileOutput : public OutputTest {
 protected:
  // The writers of Save As, each saving the opened model to a path: 1 when
  // it was written, else 0 with one box.
  struct Writer {
    const char* name;
    std::function<int(const fs::path&)> save;
  };
  static std::vector<Writer> save_as_writers() {
    return {
        {"binary STL",
         [](const fs::path& p) { return output_model_file(model_list_head, p, OUT_STL_BINARY); }},
        {"text STL",
         [](const fs::path& p) { return output_model_file(model_list_head, p, OUT_STL_TEXT); }},
        {"native", [](const fs::path& p) { return output_model_file(model_list_head, p, OUT_NATIVE); }},
        {"native object",
         [](const fs::path& p) {
           return output_model_file(node_of(mesh_groups()[0]), p, OUT_NATIVE_OBJECT);
         }},
        {"DXF", [](const fs::path& p) { return output_model_file(model_list_head, p, OUT_DXF); }},
        {"QNR",
         [](const fs::path& p) {
           if (output_qnr_file(nullptr, p, kOutputCreator, OUT_DXF) != 0) return 1;
           return report_cannot_write(p, qnr_write_error());
         }},
    };
  }

  using Off = std::ptrdiff_t;
  static int32_t* at(Off o) { return model_buffer + o; }
  static Off off(const int32_t* r) { return r - model_buffer; }

  static std::vector<int32_t> header(int32_t listtype, int32_t subtype, const char* name = nullptr) {
    std::vector<int32_t> h(static_cast<std::size_t>(get_header_length_for_subtype(subtype)));
    init_record(h.data(), listtype, subtype);
    h[W_DATALEN] = 0;
    if (name) set_record_name(h.data(), name);
    return h;
  }
  static Off add(Off parent, int32_t listtype, int32_t subtype, const char* name = nullptr) {
    std::vector<int32_t> h = header(listtype, subtype, name);
    return off(lastinsert(parent < 0 ? nullptr : at(parent), model_buffer, h.data()));
  }
  // A POLYHD with n triangular faces under the group.
  static Off add_polyhd(Off group, int n, const char* name = nullptr) {
    const Off p = add(group, NODE, POLYHD, name);
    for (int f = 0; f < n; ++f) {
      std::vector<int32_t> r = header(POLYG3, FACE);
      const float pts[9] = {float(f), 0, 0, float(f) + 1, 0, 0, float(f), 1, 1};
      for (float v : pts) r.push_back(float_word(v));
      r[W_DATALEN] = 9;
      lastinsert(at(p), model_buffer, r.data());
    }
    return p;
  }
  static ModelNode* add_node(int32_t* entity, const char* label) {
    ModelNode* n = ModelListAdd(model_list_tail(), nullptr, label);
    model_node_set_entity(n, entity);
    std::snprintf(n->label, sizeof n->label, "%s", label);
    return n;
  }
  fs::path shared(const char* name) const { return fs::path(data_dir()) / name; }
  bool no_cannot_write() const { return !box_contains(kCannotWrite); }
};

// ---- native output -------------------------------------------------------------

TEST_F(FileOutput, NativeOutputMarksTheCurrentNodeAndReopensWithIt) {
  for (const char* name : {"g1", "g2", "g3"}) add_polyhd(add(-1, NODE, GROUP, name), 2);
  build_list();
  current_node = node_of(children(model_buffer)[1]);
  const fs::path p = dir_ / "model.rv";
  ASSERT_EQ(output_model_file(nullptr, p, OUT_NATIVE), 1) << (g_boxes.empty() ? "" : g_boxes[0]);
  EXPECT_EQ(get_root_file_version(model_buffer), 800);
  model_list_reset();
  int32_t* current = open(p);
  ASSERT_NE(current, nullptr);
  EXPECT_STREQ(get_record_name(current), "g2");
  EXPECT_EQ(current, children(model_buffer)[1]);
}

TEST_F(FileOutput, NativeOutputWithoutCurrentNodeMarksTheRoot) {
  add_polyhd(add(-1, NODE, GROUP, "g1"), 1);
  set_current_record_offset(model_buffer, 7);
  build_list();
  const fs::path p = dir_ / "model.rv";
  ASSERT_EQ(output_model_file(nullptr, p, OUT_NATIVE), 1);
  ASSERT_EQ(load_model_with_meshes(p), 1);
  EXPECT_EQ(get_current_record_offset(work_buffer), 0);
}

TEST_F(FileOutput, EntityOutputTakesTheCompanionsInAGroupNamedByTheLabel) {
  const Off g = add(-1, NODE, GROUP, "g");
  const Off poly = add_polyhd(g, 3, "poly");
  add(g, NODE, INTERSET2, "i1");
  add(g, NODE, INTERSET2, "i2");
  const Off lone = add_polyhd(g, 1, "lone");
  add(g, NODE, CURVESET, "curves");
  build_list();
  ModelNode* node = node_of(at(poly));
  std::snprintf(node->label, sizeof node->label, "%s", "Part label");
  const fs::path p = dir_ / "entity.rv";
  ASSERT_EQ(output_model_file(node, p, OUT_NATIVE_ENTITY), 1);
  ASSERT_EQ(load_model_with_meshes(p), 1);
  EXPECT_EQ(rec_subtype(work_buffer), GROUP);
  EXPECT_STREQ(get_record_name(work_buffer), "Part label");
  std::vector<std::string> names;
  for (int32_t* c : children(work_buffer)) names.emplace_back(get_record_name(c));
  EXPECT_EQ(names, (std::vector<std::string>{"poly", "i1", "i2"}));

  const fs::path q = dir_ / "lone.rv";
  ASSERT_EQ(output_model_file(node_of(at(lone)), q, OUT_NATIVE_ENTITY), 1);
  ASSERT_EQ(load_model_with_meshes(q), 1);
  EXPECT_EQ(rec_subtype(work_buffer), POLYHD);
  EXPECT_STREQ(get_record_name(work_buffer), "lone");
}

TEST_F(FileOutput, ViewIsStoredInTheModel) {
  file_output_hooks().camera_eye = [](float eye[3]) {
    eye[0] = 1;
    eye[1] = 2;
    eye[2] = 3;
    return true;
  };
  const float window[4] = {-5, -6, 7, 8};
  std::copy(window, window + 4, core_world_window);
  build_list();
  ASSERT_EQ(output_model_file(nullptr, dir_ / "v.rv", OUT_NATIVE), 1);
  float eye[3], w[4];
  ASSERT_TRUE(get_root_vector15(model_buffer, eye));
  ASSERT_TRUE(get_root_float_pairs18(model_buffer, w));
  EXPECT_EQ(std::vector<float>(eye, eye + 3), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(std::vector<float>(w, w + 4), std::vector<float>(window, window + 4));
}

TEST_F(FileOutput, StandaloneObjectTakesItsHeadersSceneAndMaterials) {
  const Off g = add(-1, NODE, GROUP, "g");
  add_polyhd(g, 1, "first");
  const Off poly = add_polyhd(g, 2, "poly");
  add(g, NODE, INTERSET2, "companion");
  add(-1, NODE, SCENE, "SCENE");
  add(-1, NODE, MATERIALS, "MAT");
  const Off other = add(-1, NODE, GROUP, "other");
  add_polyhd(other, 4);

  std::vector<int32_t> copy = build_standalone_model(at(poly));
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(copy.size(), static_cast<std::size_t>(rec_totlen(copy.data())));
  EXPECT_EQ(rec_subtype(copy.data()), ROOT);
  const std::vector<int32_t*> top = children(copy.data());
  ASSERT_EQ(top.size(), 3u);
  EXPECT_STREQ(get_record_name(top[0]), "g");
  EXPECT_STREQ(get_record_name(top[1]), "SCENE");
  EXPECT_EQ(rec_subtype(top[2]), MATERIALS);
  const std::vector<int32_t*> objects = children(top[0]);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(std::vector<int32_t>(objects[0], objects[0] + rec_totlen(objects[0])),
            std::vector<int32_t>(at(poly), at(poly) + rec_totlen(at(poly))));
  EXPECT_STREQ(get_record_name(objects[1]), "companion");

  // A face: ROOT, group and object headers, the face.
  int32_t* face = children(at(poly))[1];
  copy = build_standalone_model(face);
  ASSERT_FALSE(copy.empty());
  int32_t* object = children(children(copy.data())[0])[0];
  EXPECT_STREQ(get_record_name(object), "poly");
  ASSERT_EQ(children(object).size(), 1u);
  EXPECT_EQ(std::vector<int32_t>(children(object)[0], children(object)[0] + rec_totlen(face)),
            std::vector<int32_t>(face, face + rec_totlen(face)));

  EXPECT_TRUE(build_standalone_model(model_buffer).empty());

  // Type 41 writes that copy.
  build_list();
  const fs::path p = dir_ / "object.rv";
  ASSERT_EQ(output_model_file(node_of(at(poly)), p, OUT_NATIVE_OBJECT), 1);
  ASSERT_EQ(load_model_with_meshes(p), 1);
  EXPECT_EQ(children(work_buffer).size(), 3u);
  EXPECT_EQ(count_child_records(children(work_buffer)[0]), 2);
}

// ---- STL output ------------------------------------------------------------------

TEST_F(FileOutput, BinaryStlOfASubobjectFailsWhileTextStlWritesIt) {
  const Off g = add(-1, NODE, GROUP, "g");
  const Off poly = add_polyhd(g, 2);
  build_list();
  ModelNode* face = add_node(children(at(poly))[0], "face");
  const fs::path bin = dir_ / "face.stl", text = dir_ / "face-text.stl";
  EXPECT_EQ(output_model_file(face, bin, OUT_STL_BINARY), 0);
  EXPECT_TRUE(box_shown("Internal error, data structures. "));
  EXPECT_TRUE(no_cannot_write());
  EXPECT_FALSE(fs::exists(bin));
  g_boxes.clear();
  EXPECT_EQ(output_model_file(face, text, OUT_STL_TEXT), 1);
  EXPECT_TRUE(fs::exists(text));
  EXPECT_TRUE(no_cannot_write());
}

TEST_F(FileOutput, CurrentObjectMustBeAPolyhedron) {
  const Off g = add(-1, NODE, GROUP, "g");
  const Off curves = add(g, NODE, CURVESET, "curves");
  const Off poly = add_polyhd(g, 3);
  build_list();
  selection_add(node_of(at(curves)));
  EXPECT_EQ(output_model_file(node_of(at(curves)), dir_ / "c.stl", OUT_STL_BINARY_CURRENT), 0);
  EXPECT_TRUE(box_shown("Object is not a polyhedron"));
  EXPECT_TRUE(no_cannot_write());
  selection_clear();
  current_node = node_of(at(poly));
  const fs::path p = dir_ / "p.stl";
  ASSERT_EQ(output_model_file(nullptr, p, OUT_STL_TEXT_CURRENT), 1);
  EXPECT_EQ(reopen_triangles(p), 3);
}

TEST_F(FileOutput, SelectedGroupsGoIntoOneFile) {
  if (!data_dir()) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_NE(open(shared("openscad/LetterBlock.stl")), nullptr);
  ASSERT_NE(open(shared("defects/logo-holes.stl"), 0), nullptr);
  build_list();
  for (int32_t* g : mesh_groups()) selection_add(node_of(g));
  const fs::path p = dir_ / "both.stl";
  ASSERT_EQ(output_model_file(nullptr, p, OUT_STL_BINARY_CURRENT), 1);
  EXPECT_EQ(reopen_triangles(p), 64 + 8115);
  // The binary header holds the one count.
  const auto bytes = file_bytes<unsigned char>(p);
  ASSERT_GE(bytes.size(), 84u);
  EXPECT_EQ(bytes[80] | bytes[81] << 8 | bytes[82] << 16 | bytes[83] << 24, 64 + 8115);
}

TEST_F(FileOutput, SplitShellsAskBeforeTheSave) {
  if (!data_dir()) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_NE(open(shared("openscad/LetterBlock.stl")), nullptr);
  set_op_status(mesh_groups()[0], OPS_SPLIT);
  build_list();
  g_answer = 0;
  const fs::path p = dir_ / "split.stl";
  EXPECT_EQ(output_model_file(model_list_head, p, OUT_STL_BINARY), 0);
  ASSERT_EQ(g_questions.size(), 1u);
  EXPECT_NE(g_questions[0].find("Continue save?"), std::string::npos);
  EXPECT_FALSE(fs::exists(p));
  EXPECT_TRUE(g_boxes.empty());
  g_answer = 1;
  EXPECT_EQ(output_model_file(model_list_head, p, OUT_STL_BINARY), 1);
  EXPECT_EQ(reopen_triangles(p), 64);
}

// Every shared STL saved as binary STL, text STL and native model opens again
// with its facet count.
TEST_F(FileOutput, SharedModelsOpenAgainWithTheirFacetCounts) {
  if (!data_dir()) GTEST_SKIP() << "RV_TEST_DATA not set";
  int files = 0;
  for (const char* folder : {"openscad", "defects"}) {
    std::vector<fs::path> paths;
    for (const auto& e : fs::directory_iterator(shared(folder)))
      if (e.path().extension() == ".stl") paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path& src : paths) {
      model_list_reset();
      free_contexts(model_buffer);
      ASSERT_NE(open(src), nullptr) << src;
      const long facets = triangles_under(model_buffer);
      ASSERT_GT(facets, 0) << src;
      build_list();
      for (int type : {OUT_STL_BINARY, OUT_STL_TEXT, OUT_NATIVE}) {
        const fs::path out = dir_ / (src.stem().string() + (type == OUT_NATIVE ? ".rv" : ".stl"));
        ASSERT_EQ(output_model_file(model_list_head, out, type), 1) << src << " " << type;
        EXPECT_EQ(reopen_triangles(out), facets) << src << " " << type;
        fs::remove(out);
      }
      ++files;
    }
  }
  EXPECT_EQ(files, 16);
  EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
}

// ---- failures -------------------------------------------------------------------

TEST_F(FileOutput, WriteFaultHalfWayLeavesTheOldFileWhole) {
  if (!data_dir()) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_NE(open(shared("openscad/CSG.stl")), nullptr);
  build_list();
  const std::string old = "the old file, whole";
  const fs::path folder = dir_ / "out";
  fs::create_directory(folder);
  for (int type : {OUT_STL_BINARY, OUT_STL_TEXT, OUT_NATIVE}) {
    const fs::path p = folder / (type == OUT_NATIVE ? "part.rv" : "part.stl");
    put_bytes(p, old.data(), old.size());
    g_boxes.clear();
    int ok = 1;
    {
      FileSizeLimit limit(64 * 1024);  // the model needs more than that in every form
      ok = output_model_file(model_list_head, p, type);
    }
    EXPECT_EQ(ok, 0) << type;
    // One box: the file and why (too large).
    EXPECT_EQ(g_boxes, std::vector<std::string>{p.string() + kCannotWrite + ": M2772"}) << type;
    EXPECT_EQ(file_bytes(p), std::vector<char>(old.begin(), old.end())) << type;
    // No new file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << type;
    fs::remove(p);
  }
}

TEST_F(FileOutput, ReadOnlyFolderLeavesTheOldFileWhole) {
  if (!data_dir()) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_NE(open(shared("openscad/LetterBlock.stl")), nullptr);
  build_list();
  const fs::path ro = dir_ / "ro";
  fs::create_directory(ro);
  const std::string old = "old";
  for (int type : {OUT_STL_BINARY, OUT_STL_TEXT_VISIBLE, OUT_NATIVE, OUT_NATIVE_OBJECT}) {
    const fs::path p = ro / "part.out";
    fs::permissions(ro, fs::perms::owner_all);
    put_bytes(p, old.data(), old.size());
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
    ModelNode* node = type == OUT_NATIVE_OBJECT ? node_of(mesh_groups()[0]) : model_list_head;
    const bool failed_cleanly = run_as_ordinary_user(dir_, [&] {
      g_boxes.clear();
      const int ok = output_model_file(node, p, type);
      return ok == 0 && g_boxes == std::vector<std::string>{p.string() + kCannotWrite + ": " +
                                                             file_error_text(EACCES)} &&
             file_bytes(p) == std::vector<char>(old.begin(), old.end()) &&
             std::distance(fs::directory_iterator(ro), fs::directory_iterator()) == 1;
    });
    EXPECT_TRUE(failed_cleanly) << type;
  }
  fs::permissions(ro, fs::perms::owner_all);
}

// Every writer of Save As refuses a target that is, after its links, no
// regular file: one box names the target and its kind, the node stays what
// it was and nothing is made beside it. A device node only where the test
// may make one (as root), in its own folder.
TEST_F(FileOutput, EveryWriterRefusesWhatIsNoRegularFile) {
  if (!data_dir()) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_NE(open(shared("openscad/LetterBlock.stl")), nullptr);
  build_list();
  const fs::path in = dir_ / "special";
  fs::create_directory(in);
  ASSERT_EQ(::mkfifo((in / "fifo").c_str(), 0600), 0);
  fs::create_symlink("fifo", in / "to_fifo");
  fs::create_symlink(in / "to_fifo", in / "to_to_fifo");
  fs::create_directory(in / "folder");
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::mknod((in / "char").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    fs::create_symlink("char", in / "to_char");
  }
  struct Target {
    const char* name;
    int err;
  };
  std::vector<Target> targets = {
      {"fifo", kIsFifo}, {"to_fifo", kIsFifo}, {"to_to_fifo", kIsFifo}, {"folder", EISDIR}};
  if (root) {
    targets.push_back({"char", kIsCharDevice});
    targets.push_back({"to_char", kIsCharDevice});
  }
  const std::vector<Writer> writers = save_as_writers();
  const auto entries = [&] {
    return std::distance(fs::directory_iterator(in), fs::directory_iterator());
  };
  const auto before = entries();
  for (const Writer& w : writers) {
    for (const Target& t : targets) {
      SCOPED_TRACE(std::string(w.name) + " to " + t.name);
      const fs::path p = in / t.name;
      g_boxes.clear();
      EXPECT_EQ(w.save(p), 0);
      EXPECT_EQ(g_boxes, std::vector<std::string>{p.string() + kCannotWrite + ": " +
                                                  file_error_text(t.err)});
      EXPECT_EQ(entries(), before);
    }
  }
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(in / "fifo")));
  EXPECT_TRUE(fs::is_symlink(in / "to_fifo"));
  EXPECT_TRUE(fs::is_symlink(in / "to_to_fifo"));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(in / "folder")));
  if (root) {
    EXPECT_TRUE(fs::is_character_file(fs::symlink_status(in / "char")));
    EXPECT_TRUE(fs::is_symlink(in / "to_char"));
  }
}

// Every writer of Save As saves through a symbolic link as into the file it
// names: the link stays and its target gets the new bytes, with nothing left
// beside either. A link to nothing is refused with one box naming it, and
// nothing is made.
TEST_F(FileOutput, EveryWriterWritesThroughALinkAndRefusesALinkToNothing) {
  if (!data_dir()) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_NE(open(shared("openscad/LetterBlock.stl")), nullptr);
  build_list();
  const fs::path in = dir_ / "links";
  const fs::path other = dir_ / "elsewhere";
  fs::create_directory(in);
  fs::create_directory(other);
  const std::string old = "old";
  fs::create_symlink(other / "real.out", in / "to_real");
  fs::create_symlink("to_real", in / "to_to_real");
  fs::create_symlink("missing.out", in / "to_missing");
  fs::create_symlink(other / "no" / "such.out", in / "to_missing_folder");
  const auto entries = [](const fs::path& folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
  };
  for (const Writer& w : save_as_writers()) {
    for (const char* link : {"to_real", "to_to_real"}) {
      SCOPED_TRACE(std::string(w.name) + " to " + link);
      put_bytes(other / "real.out", old.data(), old.size());
      g_boxes.clear();
      EXPECT_EQ(w.save(in / link), 1);
      EXPECT_TRUE(g_boxes.empty()) << (g_boxes.empty() ? "" : g_boxes[0]);
      EXPECT_TRUE(fs::is_symlink(in / link));
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(other / "real.out")));
      EXPECT_GT(fs::file_size(other / "real.out"), old.size());
      EXPECT_EQ(entries(in), 4);
      EXPECT_EQ(entries(other), 1);
    }
    for (const char* link : {"to_missing", "to_missing_folder"}) {
      SCOPED_TRACE(std::string(w.name) + " to " + link);
      const fs::path p = in / link;
      g_boxes.clear();
      EXPECT_EQ(w.save(p), 0);
      EXPECT_EQ(g_boxes, std::vector<std::string>{p.string() + kCannotWrite + ": " +
                                                  file_error_text(kDanglingLink)});
      EXPECT_TRUE(fs::is_symlink(p));
      EXPECT_EQ(entries(in), 4);
      EXPECT_EQ(entries(other), 1);
    }
  }
}

TEST_F(FileOutput, UnknownTypeIsAnInternalError) {
  EXPECT_EQ(output_model_file(nullptr, dir_ / "x", 29), 0);
  EXPECT_TRUE(box_shown("Internal error: Output file type error."));
  EXPECT_FALSE(fs::exists(dir_ / "x"));
}

// ---- DXF --------------------------------------------------------------------

TEST_F(FileOutput, DxfOfNothingVisibleSaysSo) {
  const Off g = add(-1, NODE, GROUP, "g");
  const Off poly = add_polyhd(g, 2);
  // Hidden: a flag byte without the visible bit.
  entity_set_draw_flags_tree(at(g), DRAW_SHADED);
  build_list();
  current_node = node_of(at(poly));
  const fs::path p = dir_ / "visible.dxf";
  EXPECT_EQ(output_model_file(nullptr, p, OUT_DXF_VISIBLE), 0);
  EXPECT_TRUE(box_shown("Nothing visible to save as DXF"));
  EXPECT_TRUE(no_cannot_write());
  EXPECT_FALSE(fs::exists(p));
}

std::string text_of(const fs::path& p) {
  const std::vector<char> b = file_bytes(p);
  return std::string(b.begin(), b.end());
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(FileOutput, DxfWritesEveryScope) {
  add_polyhd(add(-1, NODE, GROUP, "g"), 2);
  build_list();
  const fs::path p = dir_ / "all.dxf";
  for (int type : {OUT_DXF, OUT_DXF_CURRENT, OUT_DXF_VISIBLE}) {
    g_boxes.clear();
    current_node = model_list_tail();
    EXPECT_EQ(output_model_file(model_list_head, p, type), 1) << type;
    EXPECT_TRUE(g_boxes.empty()) << type << " " << g_boxes.front();
    const std::string text = text_of(p);
    EXPECT_EQ(text.rfind("  0\r\nSECTION\r\n  2\r\nHEADER\r\n", 0), 0u) << type;
    EXPECT_EQ(count_of(text, "\r\n3DFACE\r\n"), 2u) << type;
    EXPECT_NE(text.find("  0\r\nEOF\r\n"), std::string::npos) << type;
    fs::remove(p);
  }
}

TEST_F(FileOutput, DxfTakesTheStoredOptions) {
  add_polyhd(add(-1, NODE, GROUP, "g"), 2);
  build_list();
  const fs::path p = dir_ / "options.dxf";
  // No header, by element, all to entities, polyface, no tables, no arcs.
  dxf_out_options_set(0, 0, 1, 1, 0, 0);
  EXPECT_EQ(output_model_file(model_list_head, p, OUT_DXF), 1);
  dxf_out_options_set(1, 0, 0, 0, 1, 1);
  EXPECT_EQ(dxf_export_state().separate_arcs, 0);
  const std::string text = text_of(p);
  EXPECT_EQ(text.rfind("  0\r\nSECTION\r\n  2\r\nBLOCKS\r\n  0\r\nENDSEC\r\n", 0), 0u);
  EXPECT_EQ(count_of(text, "\r\nPOLYLINE\r\n"), 1u);
  EXPECT_EQ(count_of(text, " 70\r\n64\r\n"), 1u);
  EXPECT_EQ(count_of(text, "3DFACE"), 0u);
  dxf_export_reset();
}

TEST_F(FileOutput, DxfWriteFaultLeavesTheOldFileWhole) {
  add_polyhd(add(-1, NODE, GROUP, "g"), 400);
  build_list();
  const fs::path folder = dir_ / "out";
  fs::create_directory(folder);
  const fs::path p = folder / "part.dxf";
  const std::string old = "the old file, whole";
  put_bytes(p, old.data(), old.size());
  int ok = 1;
  {
    FileSizeLimit limit(32 * 1024);
    ok = output_model_file(model_list_head, p, OUT_DXF);
  }
  EXPECT_EQ(ok, 0);
  // One box: the file and why (too large).
  EXPECT_EQ(g_boxes, std::vector<std::string>{p.string() + kCannotWrite + ": M2772"});
  EXPECT_EQ(file_bytes(p), std::vector<char>(old.begin(), old.end()));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// A DXF save whose file cannot be made says the system's reason; a FIFO in
// its place stays a FIFO.
TEST_F(FileOutput, DxfSaveThatCannotStartSaysWhy) {
  add_polyhd(add(-1, NODE, GROUP, "g"), 4);
  build_list();
  ASSERT_EQ(::mkfifo((dir_ / "fifo.dxf").c_str(), 0600), 0);
  struct Row {
    fs::path target;
    const char* reason;
  };
  const Row rows[] = {{dir_ / "fifo.dxf", "A FIFO is not a regular file"},
                      {dir_ / "missing" / "x.dxf", "No such file or directory"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.target.string());
    g_boxes.clear();
    EXPECT_EQ(output_model_file(model_list_head, r.target, OUT_DXF), 0);
    EXPECT_EQ(g_boxes, std::vector<std::string>{r.target.string() + kCannotWrite + ": " + r.reason});
  }
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo.dxf"));
}

TEST_F(FileOutput, DxfNamesTheTriangleModelsItLeavesOut) {
  const Off g = add(-1, NODE, ICKTXT, "scan");
  add(g, NODE, ICSURF, "shell");
  build_list();
  const fs::path p = dir_ / "mesh.dxf";
  EXPECT_EQ(output_model_file(model_list_head, p, OUT_DXF), 1);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("Triangle models are not written"), std::string::npos);
  EXPECT_NE(g_boxes[0].find("\n  shell"), std::string::npos);
  EXPECT_NE(g_boxes[0].find("Nothing was written to " + p.string()), std::string::npos);
  // The empty block and its INSERT are there all the same.
  const std::string text = text_of(p);
  EXPECT_EQ(count_of(text, "\r\nBLOCK\r\n"), 1u);
  EXPECT_EQ(count_of(text, "\r\nINSERT\r\n"), 1u);
}

// B-spline surfaces have no conversion to the Bezier mesh the export writes:
// the box counts and names them, with or without other entities written.
TEST_F(FileOutput, DxfNamesTheBsplineSurfacesItLeavesOut) {
  const Off g = add(-1, NODE, GROUP, "g");
  for (const char* name : {"wing", "flap"}) {
    const Off surface = add(g, NODE, SURFACE, name);
    std::vector<int32_t> row = header(BSP_CTRL3, ROW);
    for (int k = 0; k < 12; ++k) row.push_back(float_word(float(k)));
    row[W_DATALEN] = 12;
    lastinsert(at(surface), model_buffer, row.data());
  }
  build_list();
  const fs::path surfaces_only = dir_ / "surfaces.dxf";
  EXPECT_EQ(output_model_file(model_list_head, surfaces_only, OUT_DXF), 1);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("B-spline surfaces are not written to DXF files; 2 surfaces left out of " +
                            surfaces_only.string() + ":\n  wing\n  flap"),
            std::string::npos)
      << g_boxes[0];
  EXPECT_NE(g_boxes[0].find("Nothing was written to " + surfaces_only.string() + "."),
            std::string::npos)
      << g_boxes[0];

  add_polyhd(g, 2);
  build_list();
  g_boxes.clear();
  const fs::path with_faces = dir_ / "with-faces.dxf";
  EXPECT_EQ(output_model_file(model_list_head, with_faces, OUT_DXF), 1);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("2 surfaces left out of " + with_faces.string()), std::string::npos)
      << g_boxes[0];
  EXPECT_EQ(g_boxes[0].find("Nothing was written"), std::string::npos) << g_boxes[0];
}

// ---- suffix check ---------------------------------------------------------------

TEST_F(FileOutput, SuffixCheck) {
  put_bytes(dir_ / "old.stl.vda", "x", 1);
  put_bytes(dir_ / "bare.vda", "x", 1);
  struct Row {
    int ask;
    const char* typed;
    int answer;
    int result;
    const char* name;      // the name afterwards
    const char* question;  // the start of the question asked, or ""
  };
  const Row rows[] = {
      {1, "part.vda", 1, 1, "part.vda", ""},
      {1, "part.VDA", 1, 1, "part.VDA", ""},
      {1, "part.stl", 1, 1, "part.stl.vda", "File suffix and file format are different!\nDo you really"},
      {1, "part.stl", 0, 0, "part.stl", "File suffix and file format are different!\nDo you really"},
      {1, "old.stl", 1, 1, "old.stl.vda", "File suffix and file format are different!\nDo you want"},
      {1, "bare", 1, 1, "bare.vda", "Do you want to overwrite file"},
      {1, "new", 1, 1, "new.vda", ""},
      {0, "part.stl", 1, 1, "part.stl.vda", ""},
      {0, "part.vda", 1, 1, "part.vda", ""},
  };
  for (const Row& r : rows) {
    g_questions.clear();
    g_answer = r.answer;
    std::string name = r.typed;
    EXPECT_EQ(output_name_check_suffix(r.ask, dir_, &name, FT_VDA), r.result) << r.typed;
    EXPECT_EQ(name, r.name) << r.typed;
    if (*r.question) {
      ASSERT_EQ(g_questions.size(), 1u) << r.typed;
      EXPECT_EQ(g_questions[0].rfind(r.question, 0), 0u) << g_questions[0];
      const std::string full = (dir_ / (std::string(r.typed) + ".vda")).string();
      EXPECT_NE(g_questions[0].find("'" + full + "'"), std::string::npos) << g_questions[0];
    } else {
      EXPECT_TRUE(g_questions.empty()) << r.typed;
    }
  }
  // An absolute name is not put into the folder.
  g_questions.clear();
  std::string abs = (dir_ / "old.stl").string();
  EXPECT_EQ(output_name_check_suffix(1, "/nowhere", &abs, FT_VDA), 1);
  ASSERT_EQ(g_questions.size(), 1u);
  EXPECT_NE(g_questions[0].find("Do you want to overwrite"), std::string::npos);
  EXPECT_EQ(type_extension_with_dot(FT_STL), ".stl");
  EXPECT_EQ(type_extension_with_dot(99), "");
}

TEST_F(FileOutput, DxfTargetIsKept) {
  EXPECT_EQ(dxf_out_target_get(), 0);
  dxf_out_target_set(2);
  EXPECT_EQ(dxf_out_target_get(), 2);
}

}  // namespace

}  // namespace model_ops_file_output_test
