// The document's open, insert, save and close rules with scripted dialogs.
#include "app/shell_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/shell_values.h"
#include "app/undo_history.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/header_fields.h"
#include "core/native_file.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/scene.h"
#include "core/tree_edit.h"
#include "core/tests/file_test_util.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "mesh/pool.h"
#include "model/io/file_input.h"
#include "model/io/file_output.h"
#include "model/model_buffer.h"
#include "model/ops/model_init.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "model/io/model_state.h"
#include "model/temp_files.h"
#include "model/io/undo_snapshots.h"
#include "model/ops/tests/model_file_fixture.h"
#include "texture/texture_cache.h"
#include "app/tests/recording_tree_sink.h"
#include "core/entity.h"
#include "view/scene.h"
#include "view/view_hooks.h"

namespace app_shell_doc_test {

namespace fs = std::filesystem;

namespace {

// The user's answers to the document's dialogs.
class ScriptedDialogs : public DocDialogs {
 public:
  std::deque<OpenDialogRequest> opens;   // paths and filter index to answer; empty: Cancel
  std::deque<SaveDialogRequest> saves;
  std::deque<std::string> passwords;
  int password_asks = 0;
  int unit_asks = 0;
  std::vector<int> open_start_filters;

  bool RunOpen(OpenDialogRequest& r) override {
    open_start_filters.push_back(r.filter_index);
    if (opens.empty()) return false;
    const OpenDialogRequest a = opens.front();
    opens.pop_front();
    if (a.paths.empty()) return false;
    r.paths = a.paths;
    r.filter_index = a.filter_index;
    return true;
  }
  bool RunSave(SaveDialogRequest& r) override {
    if (saves.empty()) return false;
    SaveDialogRequest a = saves.front();
    saves.pop_front();
    a.rows = r.rows;
    r = a;
    return true;
  }
  bool AskPassword(bool, std::string* p) override {
    ++password_asks;
    if (passwords.empty()) return false;
    *p = passwords.front();
    passwords.pop_front();
    return true;
  }
  int units_answer = 1;  // Millimeters
  bool AskUnits(int* choice, const float*) override {
    ++unit_asks;
    *choice = units_answer;
    return true;
  }
  // The scheme question: the presets it came with, and the answer.
  std::vector<std::pair<int, int>> scheme_presets;
  int scheme_scene = -1, scheme_materials = -1;  // -1 keeps the preset
  void AskSchemes(int* scene, int* materials) override {
    scheme_presets.emplace_back(*scene, *materials);
    if (scheme_scene >= 0) *scene = scheme_scene;
    if (scheme_materials >= 0) *materials = scheme_materials;
  }
  // The operation-mode chooser: counted, nothing chosen.
  int chooser_asks = 0;
  int ChooseOperationMode() override {
    ++chooser_asks;
    return 0;
  }
};

std::deque<int> g_answers;  // Yes/No/Cancel answers: 1 Yes, 0 No, 2 Cancel
std::vector<std::string> g_questions;
std::string g_status;

int yes_no_cancel(const char* text) {
  g_questions.emplace_back(text);
  if (g_answers.empty()) return 2;
  const int a = g_answers.front();
  g_answers.pop_front();
  return a;
}

class ShellDocTest : public ModelFileTest {
 protected:
  ShellDocTest() : ModelFileTest("shell_doc_test", {276, 313, 315, 2089, 2773, 3301, 3434}) {}
  void services(ShellServices& s) override {
    s.msg_box_yes_no_cancel = yes_no_cancel;
    s.msg_box_ok_cancel = [](const char* t) { g_boxes.emplace_back(t); return 1; };
    s.set_status_text = [](const char* t) { g_status = t ? t : ""; return 1; };
  }
  void SetUp() override {
    ModelFileTest::SetUp();
    undo_snapshots_reset();
    ASSERT_TRUE(temp_dir_set(dir_));
    shell_values_reset();
    undo_history().Init();
    native_file_set_kdf_iterations(1000);
    g_edition = {2, 1, 0, 0};
    g_switches = CommandSwitches{};
    g_answers.clear();
    g_questions.clear();
    g_status.clear();
    set_doc_dialogs(&dialogs_);
    doc_ = std::make_unique<CShellDoc>();
    doc_->OnNewDocument();
  }
  void TearDown() override {
    doc_.reset();
    set_doc_dialogs(nullptr);
    undo_history().ClearAll();
    model_list_free();
    model_release_meshes();
    model_state_reset();
    file_output_reset();
    core_memory_reset();
    temp_files_reset();
    native_file_set_kdf_iterations(0);
    edition_reset();
    ModelFileTest::TearDown();
  }

  static std::string data(const char* name) {
    const char* d = std::getenv("RV_TEST_DATA");
    return d ? std::string(d) + "/" + name : std::string();
  }
  // Opens (File > Open, how 1) or inserts (File > Insert, how 0) with the
  // filter of that 1-based index.
  void open(const std::string& path, int filter, int how = 1) {
    OpenDialogRequest a;
    a.paths = {path};
    a.filter_index = filter;
    dialogs_.opens.push_back(a);
    doc_->OpenOrInsertFiles(how);
  }
  void insert(const std::string& path, int filter) { open(path, filter, 0); }
  void save_as(const std::string& path, int filter, bool encrypt = false) {
    SaveDialogRequest a;
    a.path = path;
    a.filter_index = filter;
    a.encrypt = encrypt;
    dialogs_.saves.push_back(a);
    doc_->OnFileSaveAs();
  }
  // Mesh groups of the model.
  static int groups() {
    int n = 0;
    rec_for_each_child(model_buffer, [&](int32_t* g) { return n += rec_subtype(g) == ICKTXT, true; });
    return n;
  }
  static long triangles() {
    long n = 0;
    rec_for_each_child(model_buffer, [&](int32_t* g) {
      if (const MeshContext* c = mesh_context_from_handle(get_record_word26_ptr(g))) n += c->tri_count;
      return true;
    });
    return n;
  }

  ScriptedDialogs dialogs_;
  std::unique_ptr<CShellDoc> doc_;
};

#define NEED_DATA() \
  if (data("").empty()) GTEST_SKIP() << "RV_TEST_DATA not set"

TEST_F(ShellDocTest, OpenStlNamesTheModelAndListsIt) {
  NEED_DATA();
  open(data("admesh/block.stl"), 2);  // All Files
  EXPECT_EQ(doc_->m_szTitle, "block");
  ASSERT_NE(model_list_head, nullptr);
  EXPECT_EQ(model_list_head->tree_kind, 4);
  ASSERT_NE(model_list_head->next, nullptr);
  EXPECT_EQ(model_list_head->next->tree_kind, 2);
  EXPECT_EQ(triangles(), 12);
  EXPECT_EQ(dialogs_.unit_asks, 1);
  EXPECT_EQ(current_node, model_list_head);
}

// The operation-mode chooser follows an open of an STL file in edition 2
// only, and never in quiet mode or when the file did not load.
TEST_F(ShellDocTest, ChooserFollowsOpeningInEditionTwoOnly) {
  NEED_DATA();
  struct Case {
    const char* name;
    EditionValues edition;
    int quiet;
    const char* file;
    int asks;
  };
  const Case cases[] = {
      {"Morvel Pro", {2, 1, 0, 0}, 0, "admesh/block.stl", 1},
      {"plain edition 2", {2, 0, 0, 0}, 0, "admesh/block.stl", 1},
      {"edition 3", {3, 0, 0, 0}, 0, "admesh/block.stl", 0},
      {"quiet", {2, 1, 0, 0}, 1, "admesh/block.stl", 0},
      {"missing file", {2, 1, 0, 0}, 0, "admesh/no-such-file.stl", 0},
  };
  for (const Case& c : cases) {
    g_edition = c.edition;
    g_switches.quiet_mode_flag = c.quiet;
    dialogs_.chooser_asks = 0;
    doc_->OnNewDocument();
    doc_->OpenDocumentFile(data(c.file));
    g_switches.quiet_mode_flag = 0;
    EXPECT_EQ(dialogs_.chooser_asks, c.asks) << c.name;
  }
}

// A rebuild selects the record it is given: an operation's result.
TEST_F(ShellDocTest, RebuildSelectsTheGivenRecord) {
  NEED_DATA();
  open(data("admesh/block.stl"), 2);
  ASSERT_NE(model_list_head, nullptr);
  ASSERT_NE(model_list_head->next, nullptr);
  int32_t* group = model_node_entity(model_list_head->next);
  doc_->RebuildModelTree(1, 0, group, 1, 1);
  ASSERT_NE(current_node, nullptr);
  EXPECT_EQ(model_node_entity(current_node), group);
  EXPECT_EQ(selection_count(), 1);
  EXPECT_EQ(selection_first_node(), current_node);
  doc_->RebuildModelTree(1, 0, model_buffer, 1, 1);
  EXPECT_EQ(current_node, model_list_head);
}


std::vector<int32_t> model_words() { return {model_buffer, rec_end(model_buffer)}; }

// Open keeps the model, its title, its mark and its undo steps until a file
// has loaded in its place.
TEST_F(ShellDocTest, OpenThatLoadsNothingKeepsTheModel) {
  NEED_DATA();
  // A binary STL whose count promises 12 facets of which 5 are there, and
  // the first half of a text STL.
  const fs::path cut_binary = dir_ / "cut-binary.stl";
  {
    std::string bytes(80, ' ');
    bytes += std::string("\x0c\0\0\0", 4) + std::string(5 * 50, '\0');
    std::ofstream(cut_binary, std::ios::binary) << bytes;
  }
  const fs::path cut_text = dir_ / "cut-text.stl";
  {
    std::ifstream in(data("openscad/LetterBlock.stl"), std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(cut_text, std::ios::binary) << all.substr(0, all.size() / 2);
  }
  struct Case {
    const char* name;
    std::string path;  // empty: the dialog is cancelled
    bool modified;     // the model is modified; No to the save question
    int large_file;    // the Large-STL read
  } cases[] = {
      {"cancelled", "", false, 0},
      {"cancelled, modified model", "", true, 0},
      {"truncated binary STL", cut_binary.string(), false, 0},
      {"truncated binary STL, modified model", cut_binary.string(), true, 0},
      {"unparseable STL, Large-STL read", data("invalid/unparseable.stl"), false, 1},
      {"truncated text STL", cut_text.string(), false, 0},
      {"unparseable STL", data("invalid/unparseable.stl"), false, 0},
      {"missing file", (dir_ / "missing.stl").string(), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_answers = {0};
    open(data("openscad/LetterBlock.stl"), 2);
    // A second group through Insert, with its undo step.
    insert(data("admesh/block.stl"), 2);
    ASSERT_EQ(groups(), 2);
    doc_->SetModifiedFlag(c.modified ? 1 : 0);
    const std::vector<int32_t> before = model_words();
    const long facets = triangles();
    const int steps = undo_history().count();
    ASSERT_GE(steps, 1);
    const wxString title = doc_->GetTitle();
    // The inserted model is current.
    ASSERT_NE(current_node, nullptr);
    const int32_t* inserted = model_node_entity(current_node);
    ASSERT_EQ(rec_subtype(inserted), ICKTXT);
    g_questions.clear();
    g_answers = {0};
    stl_input_options.large_file = c.large_file;
    if (c.path.empty())
      doc_->OpenOrInsertFiles(1);  // nothing scripted: Cancel
    else
      open(c.path, 2);
    stl_input_options.large_file = 0;
    EXPECT_EQ(g_questions.size(), c.modified ? 1u : 0u);
    EXPECT_EQ(model_words(), before);
    EXPECT_EQ(triangles(), facets);
    EXPECT_EQ(groups(), 2);
    EXPECT_EQ(doc_->m_szTitle, "LetterBlock");
    EXPECT_EQ(doc_->GetTitle(), title);
    EXPECT_EQ(doc_->IsModified(), c.modified);
    EXPECT_EQ(undo_history().count(), steps);
    // A cancelled open leaves the tree as it was; a failed one lists the
    // model again, the root current.
    ASSERT_NE(model_list_head, nullptr);
    if (c.path.empty()) {
      ASSERT_NE(current_node, nullptr);
      EXPECT_EQ(model_node_entity(current_node), inserted);
    } else {
      EXPECT_EQ(current_node, model_list_head);
    }
  }
}

TEST_F(ShellDocTest, OpenReplacesTheModelOnceTheFileLoaded) {
  NEED_DATA();
  open(data("openscad/LetterBlock.stl"), 2);
  insert(data("admesh/block.stl"), 2);
  ASSERT_EQ(groups(), 2);
  ASSERT_GE(undo_history().count(), 1);
  g_answers = {0};  // No to the save question
  open(data("admesh/block.stl"), 2);
  EXPECT_EQ(g_questions.size(), 1u);
  EXPECT_EQ(groups(), 1);
  EXPECT_EQ(triangles(), 12);
  EXPECT_EQ(doc_->m_szTitle, "block");
  EXPECT_EQ(doc_->GetTitle().utf8_string(), data("admesh/block.stl"));
  EXPECT_FALSE(doc_->IsModified());
  EXPECT_EQ(undo_history().count(), 0);
  // A cancelled save question opens nothing.
  doc_->SetModifiedFlag(1);
  g_answers = {2};
  open(data("openscad/LetterBlock.stl"), 2);
  EXPECT_EQ(doc_->m_szTitle, "block");
  EXPECT_EQ(triangles(), 12);
  EXPECT_TRUE(doc_->IsModified());
  dialogs_.opens.clear();
}

// Opening a file is no change to the model, whatever units the part is
// given; a file that joins the model is.
TEST_F(ShellDocTest, OnlyAChangeOfTheModelMarksItModified) {
  NEED_DATA();
  open(data("admesh/block.stl"), 2);
  const fs::path cvl = dir_ / "saved.cvl";
  save_as(cvl.string(), 1);
  ASSERT_TRUE(fs::exists(cvl));
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    int filter;  // 2 All Files, 4 STL, 1 the native format
    int units;   // the answer to the units question
    bool insert;
    bool modified;
  } cases[] = {
      {"STL, millimeters", {data("openscad/LetterBlock.stl")}, 2, 1, false, false},
      {"STL, inches", {data("openscad/LetterBlock.stl")}, 2, 0, false, false},
      {"STL through its filter, meters", {data("admesh/block.stl")}, 4, 3, false, false},
      {"native through All Files", {cvl.string()}, 2, 1, false, false},
      {"native through its filter", {cvl.string()}, 1, 1, false, false},
      {"two files at once", {data("admesh/block.stl"), data("openscad/LetterBlock.stl")}, 2, 1,
       false, true},
      {"insert", {data("admesh/block.stl")}, 2, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc_->SetModifiedFlag(0);
    dialogs_.units_answer = c.units;
    OpenDialogRequest a;
    a.paths = c.paths;
    a.filter_index = c.filter;
    dialogs_.opens.push_back(a);
    doc_->OpenOrInsertFiles(c.insert ? 0 : 1);
    EXPECT_EQ(doc_->IsModified(), c.modified);
    g_questions.clear();
    g_answers = {2};
    EXPECT_EQ(doc_->SaveModified(), c.modified ? 0 : 1);
    EXPECT_EQ(g_questions.size(), c.modified ? 1u : 0u);
  }
  EXPECT_GE(dialogs_.unit_asks, 5);
}

TEST_F(ShellDocTest, InsertKeepsTheFirstNameAndMarksModified) {
  NEED_DATA();
  open(data("admesh/block.stl"), 2);
  doc_->SetModifiedFlag(0);
  insert(data("openscad/LetterBlock.stl"), 2);
  EXPECT_EQ(doc_->m_szTitle, "block");
  EXPECT_TRUE(doc_->IsModified());
  EXPECT_EQ(groups(), 2);
}

TEST_F(ShellDocTest, SaveAsCvlClearsTheMarkAndReopensUnmodified) {
  NEED_DATA();
  open(data("admesh/block.stl"), 2);
  const std::vector<int32_t> before(model_buffer + rec_headlen(model_buffer), rec_end(model_buffer));
  const fs::path file = dir_ / "saved.cvl";
  save_as(file.string(), 1);
  ASSERT_TRUE(fs::exists(file));
  EXPECT_FALSE(doc_->IsModified());
  open(file.string(), 1);  // through its own filter
  EXPECT_FALSE(doc_->IsModified());
  EXPECT_EQ(triangles(), 12);
  EXPECT_EQ(groups(), 1);
  open(file.string(), 2);  // All Files
  EXPECT_FALSE(doc_->IsModified());
  EXPECT_EQ(groups(), 1);
}

TEST_F(ShellDocTest, EncryptedSaveOpensWithTheRightPasswordOnly) {
  NEED_DATA();
  open(data("admesh/block.stl"), 2);
  dialogs_.passwords = {"secret"};
  save_as((dir_ / "prot.cvl").string(), 1, true);
  const fs::path sealed = dir_ / "prot.rve";
  ASSERT_TRUE(fs::exists(sealed));
  EXPECT_FALSE(fs::exists(dir_ / "prot.cvl"));
  EXPECT_FALSE(doc_->IsModified());
  EXPECT_FALSE(native_file_password.has_value());

  g_boxes.clear();
  dialogs_.passwords = {"wrong"};
  open(sealed.string(), 2);
  // The model that was open stays.
  EXPECT_EQ(triangles(), 12);
  EXPECT_EQ(doc_->m_szTitle, "block");
  bool told = false;
  for (const std::string& b : g_boxes) told |= b.find("M3434") != std::string::npos;
  EXPECT_TRUE(told);

  dialogs_.passwords = {"secret"};
  open(sealed.string(), 2);
  EXPECT_EQ(triangles(), 12);
  EXPECT_FALSE(password_text.has_value());
}

TEST_F(ShellDocTest, EmptyPasswordIsRefusedOnSave) {
  NEED_DATA();
  open(data("admesh/block.stl"), 2);
  doc_->SetModifiedFlag(1);
  dialogs_.passwords = {""};
  save_as((dir_ / "empty.rve").string(), 1, true);
  EXPECT_FALSE(fs::exists(dir_ / "empty.rve"));
  EXPECT_TRUE(doc_->IsModified());
}

TEST_F(ShellDocTest, PlainEditionSavesStlThatReopensWithTwelveFacets) {
  NEED_DATA();
  g_edition = {2, 0, 0, 0};
  open(data("admesh/block.stl"), 3);  // the STL filter
  ASSERT_EQ(doc_->m_saveTypes.size(), 0u);
  doc_->SetModifiedFlag(1);
  const fs::path file = dir_ / "copy.stl";
  save_as(file.string(), 1);
  ASSERT_EQ(doc_->m_saveTypes.at(0).type, FT_STL);
  ASSERT_TRUE(fs::exists(file));
  EXPECT_TRUE(doc_->IsModified());  // an STL write is no native save
  g_answers = {0};
  open(file.string(), 3);
  EXPECT_EQ(triangles(), 12);
}

TEST_F(ShellDocTest, OneFilePerObjectWithNumbering) {
  NEED_DATA();
  g_edition = {2, 0, 0, 0};
  open(data("admesh/block.stl"), 3);
  insert(data("admesh/block.stl"), 3);
  ASSERT_EQ(groups(), 2);
  SaveDialogRequest s;
  s.path = (dir_ / "base.stl").string();
  s.filter_index = 1;
  s.one_per_object = true;
  s.numbered = true;
  dialogs_.saves.push_back(s);
  doc_->OnFileSaveAs();
  EXPECT_TRUE(fs::exists(dir_ / "base-0.stl"));
  EXPECT_TRUE(fs::exists(dir_ / "base-1.stl"));
  EXPECT_FALSE(fs::exists(dir_ / "base.stl"));
  EXPECT_EQ(g_status, "2 STL files created");
  EXPECT_TRUE(doc_->IsModified());
}

TEST_F(ShellDocTest, FailedSaveKeepsTheModifiedMark) {
  NEED_DATA();
  open(data("admesh/block.stl"), 2);
  doc_->SetModifiedFlag(1);
  std::ofstream(dir_ / "plain") << "x";
  save_as((dir_ / "plain" / "sub.cvl").string(), 1);  // a folder that is a file
  EXPECT_TRUE(doc_->IsModified());
  EXPECT_FALSE(g_boxes.empty());
}

TEST_F(ShellDocTest, SaveQuestionWheneverModifiedAndNotEmpty) {
  NEED_DATA();
  EXPECT_EQ(doc_->SaveModified(), 1);  // nothing to lose
  EXPECT_TRUE(g_questions.empty());
  open(data("admesh/block.stl"), 2);
  doc_->SetModifiedFlag(1);
  current_node = nullptr;  // nothing current: still asked
  g_answers = {2};
  EXPECT_EQ(doc_->SaveModified(), 0);
  ASSERT_EQ(g_questions.size(), 1u);
  EXPECT_NE(g_questions[0].find("Save changes to "), std::string::npos);
  g_answers = {0};
  EXPECT_EQ(doc_->SaveModified(), 1);
}

TEST_F(ShellDocTest, QuietSaveWritesOrSaysItDidNot) {
  NEED_DATA();
  open(data("admesh/block.stl"), 2);
  doc_->SetModifiedFlag(1);
  g_switches.quiet_mode_flag = 1;
  const fs::path file = dir_ / "quiet.cvl";
  EXPECT_EQ(doc_->SaveDocumentFile(file.string()), 1);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(doc_->IsModified());
}

TEST_F(ShellDocTest, UnknownTypeIsNamedInTheMessage) {
  const fs::path file = dir_ / "thing.zzz";
  std::ofstream(file) << "x";
  EXPECT_EQ(doc_->OpenDocumentFile(file.string()), 0);
  ASSERT_FALSE(g_boxes.empty());
  EXPECT_EQ(g_boxes.back(), "I do not know how to open .zzz files");
}

}  // namespace

namespace {

int top_groups_of(int32_t subtype) {
  int n = 0;
  rec_for_each_child(model_buffer, [&](int32_t* g) { return n += rec_subtype(g) == subtype, true; });
  return n;
}

void add_materials_group() {
  std::vector<int32_t> h(static_cast<std::size_t>(get_header_length_for_subtype(MATERIALS)) + 4);
  init_record(h.data(), NODE, MATERIALS);
  set_record_name(h.data(), "MAT");
  lastinsert(nullptr, model_buffer, h.data());
}

}  // namespace

TEST_F(ShellDocTest, InsertMeetingSceneAndMaterialsAsksWhichToKeep) {
  NEED_DATA();
  // A saved model with a scene of one light and a material group; the model
  // then gets a second light, and the file is inserted into it.
  struct Case {
    const char* name;
    bool quiet;
    int scene, materials;  // answers; -1 the preset
    int lights;  // 0 the file's, 1 the model's, 2 merged
    int material_groups;  // the merges leave one
  } cases[] = {
      {"presets: merge the scenes, keep all materials", false, -1, -1, 2, 1},
      {"the file's definitions", false, 0, 0, 0, 1},
      {"the current values", false, 1, 1, 1, 1},
      {"merge the materials by name", false, 2, 2, 2, 1},
      {"quiet mode takes the presets", true, -1, -1, 2, 1},
  };
  for (const Case& c : cases) {
    doc_->SetModifiedFlag(0);
    open(data("admesh/block.stl"), 2);
    ASSERT_NE(add_scene_light(model_buffer), nullptr);
    add_materials_group();
    const fs::path file = dir_ / "scheme.cvl";
    save_as(file.string(), 1);
    ASSERT_TRUE(fs::exists(file)) << c.name;
    const int saved_lights = count_scene_lights(model_buffer);
    ASSERT_NE(add_scene_light(model_buffer), nullptr);
    const int model_lights = count_scene_lights(model_buffer);
    ASSERT_EQ(model_lights, saved_lights + 1);
    // Merged: the file's lights, then the model's numbered past them.
    const int lights[3] = {saved_lights, model_lights,
                           saved_lights + std::max(0, model_lights - saved_lights)};
    dialogs_.scheme_presets.clear();
    dialogs_.scheme_scene = c.scene;
    dialogs_.scheme_materials = c.materials;
    g_switches.quiet_mode_flag = c.quiet ? 1 : 0;
    if (c.quiet) {
      // Quiet runs load through the document without the open dialog.
      EXPECT_EQ(doc_->LoadMyDocument(file.string(), 0, nullptr, nullptr, 1), 1) << c.name;
    } else {
      insert(file.string(), 1);
    }
    g_switches.quiet_mode_flag = 0;
    if (c.quiet) {
      EXPECT_TRUE(dialogs_.scheme_presets.empty()) << c.name;
    } else {
      ASSERT_EQ(dialogs_.scheme_presets.size(), 1u) << c.name;
      EXPECT_EQ(dialogs_.scheme_presets[0], std::make_pair(2, 3)) << c.name;
    }
    EXPECT_EQ(groups(), 2) << c.name;
    EXPECT_EQ(top_groups_of(SCENE), 1) << c.name;
    EXPECT_EQ(count_scene_lights(model_buffer), lights[c.lights]) << c.name;
    EXPECT_EQ(top_groups_of(MATERIALS), c.material_groups) << c.name;
    fs::remove(file);
  }
}

// Closing a model gives back every pooled object and chunk at once; the same
// file opened again counts and saves as it did the first time.
TEST_F(ShellDocTest, ClosedModelLeavesThePoolsEmptyAndReopensTheSame) {
  NEED_DATA();
  const char* const models[] = {"admesh/block.stl", "admesh/hourglass.stl", "openscad/example010.stl"};
  for (const char* model : models) {
    std::string saved[2];
    long tris[2] = {0, 0};
    for (int round = 0; round < 2; ++round) {
      modification_stamps_reset([] { return uint32_t{1}; });  // each round counts from the same stamp
      open(data(model), 2);
      ASSERT_EQ(groups(), 1) << model;
      tris[round] = triangles();
      EXPECT_GT(mesh_pool_live(POOL_TRIANGLE), 0u) << model;
      const fs::path file = dir_ / ("closed" + std::to_string(round) + ".rv");
      ASSERT_EQ(output_model_file(nullptr, file, OUT_NATIVE), 1) << model;
      std::ifstream in(file, std::ios::binary);
      saved[round].assign(std::istreambuf_iterator<char>(in), {});
      doc_->OnCloseDocument();
      for (int k = 0; k < POOL_KIND_COUNT; ++k) {
        const auto kind = static_cast<MeshPoolKind>(k);
        EXPECT_EQ(mesh_pool_live(kind), 0u) << model << " pool " << k;
        EXPECT_EQ(mesh_pool_reserved(kind), 0u) << model << " pool " << k;
      }
      EXPECT_EQ(toptri_tex_pages.load(), 0u) << model;
      EXPECT_EQ(model_list_head, nullptr) << model;
      doc_->OnNewDocument();
    }
    EXPECT_GT(tris[0], 0) << model;
    EXPECT_EQ(tris[1], tris[0]) << model;
    EXPECT_FALSE(saved[0].empty()) << model;
    EXPECT_TRUE(saved[1] == saved[0]) << model;
  }
  modification_stamps_reset();
}

// Images this run put into the texture cache go with a new document and with
// closing one; the log stays.
TEST_F(ShellDocTest, NewAndCloseClearTheTextureCacheOfThisRun) {
  texture_cache_set_dir(dir_ / "texcache");
  const uint8_t rgba[4] = {10, 20, 30, 255};
  const fs::path first = write_texture_pixels_to_cache(rgba, 1, 1, "wood.png");
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(fs::exists(first));
  doc_->OnNewDocument();
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(fs::exists(dir_ / "texcache" / "txcopy.log"));

  const fs::path second = write_texture_pixels_to_cache(rgba, 1, 1, "wood.png");
  ASSERT_FALSE(second.empty());
  doc_->OnCloseDocument();
  EXPECT_FALSE(fs::exists(second));
  texture_cache_set_dir({});
}

// ---- The fit of an operation's result ------------------------------------------

RecordingSink* g_tree = nullptr;

// The view's tree states on the in-memory tree, as the program's tree does.
int tree_states(int32_t* rec, int flags, int value, int recurse, int force) {
  void* item = rec ? g_tree->item_of(rec) : nullptr;
  if (rec && !item) return -1;
  TreeStateValue v;
  v.state = value;
  return tree_update_item_states(*g_tree, item, item, flags, value < 0 ? nullptr : &v, recurse, force);
}

// Two models, block and conveyor, on an in-memory tree.
class ResultFitTest : public ShellDocTest {
 protected:
  void SetUp() override {
    ShellDocTest::SetUp();
    if (data("").empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
    open(data("admesh/block.stl"), 2);
    insert(data("admesh/conveyor.stl"), 2);
    ASSERT_EQ(groups(), 2);
    rec_for_each_child(model_buffer, [&](int32_t* g) {
      if (rec_subtype(g) == ICKTXT) models_.push_back(g - model_buffer);
      return true;
    });
    model_list_free();
    ASSERT_EQ(build_model_tree(tree_), 1);
    g_tree = &tree_;
    view_hooks().tree_update_states = tree_states;
    view_panes_reset();
  }
  void TearDown() override {
    view_hooks_reset();
    g_tree = nullptr;
    ShellDocTest::TearDown();
  }
  int32_t* model(int k) const { return model_buffer + models_[static_cast<std::size_t>(k)]; }
  ModelNode* node(int k) const { return model_node_find(model(k)); }
  bool shown(int k) const { return (entity_get_draw_flags(model(k), DRAW_VISIBLE) & DRAW_VISIBLE) != 0; }
  int icon(int k) { return tree_.item(tree_.item_of(model(k))).spec.icon; }
  // The active pane's camera target after fitting it to the model alone.
  std::array<double, 3> fitted_target(int k) {
    const PaneCamera keep = view_panes().camera[0];
    pane_fit_camera(0, node(k), 0);
    const std::array<double, 3> target = view_panes().camera[0].target;
    view_panes().camera[0] = keep;
    return target;
  }

  // The same for the whole scene.
  static std::array<double, 3> fitted_target_to_scene() {
    const PaneCamera keep = view_panes().camera[0];
    pane_fit_camera(0, nullptr, 0);
    const std::array<double, 3> target = view_panes().camera[0].target;
    view_panes().camera[0] = keep;
    return target;
  }

  RecordingSink tree_;
  std::vector<std::ptrdiff_t> models_;
};

TEST_F(ResultFitTest, KeepingTheOthersShowsTheResultBesideThemAndFitsToIt) {
  ASSERT_EQ(tree_states(model(0), kTreeVisible, 0, 1, 1), 1);
  ASSERT_FALSE(shown(0));
  ASSERT_NE(fitted_target(0), fitted_target(1));
  view_panes().camera[0].target = {1e6, 1e6, 1e6};
  CShellDoc::RefreshNodeAndFit(node(0), 0);
  EXPECT_TRUE(shown(0));
  EXPECT_TRUE(shown(1));
  EXPECT_EQ(icon(0), tree_icon_number(1, model(0)));
  EXPECT_EQ(view_panes().camera[0].target, fitted_target(0));
}

TEST_F(ResultFitTest, HidingTheOthersLeavesTheResultAloneOnShow) {
  ASSERT_TRUE(shown(0) && shown(1));
  CShellDoc::RefreshNodeAndFit(node(1), 1);
  EXPECT_FALSE(shown(0));
  EXPECT_EQ(icon(0), tree_icon_number(0, model(0)));
  EXPECT_TRUE(shown(1));
  EXPECT_EQ(icon(1), tree_icon_number(1, model(1)));
  EXPECT_EQ(view_panes().camera[0].target, fitted_target(1));
  // And back to the first, still alone.
  CShellDoc::RefreshNodeAndFit(node(0), 1);
  EXPECT_TRUE(shown(0));
  EXPECT_FALSE(shown(1));
  EXPECT_EQ(view_panes().camera[0].target, fitted_target(0));
}

// The fit after a load: the loaded node alone on show and every pane of the
// four-pane layout on it; without a node the whole model on show, every pane
// on the scene.
TEST_F(ResultFitTest, TheLoadedNodeAloneInEveryPane) {
  view_panes().four_view = 1;
  view_panes().active_pane = 3;
  const std::array<double, 3> away = {1e6, 1e6, 1e6};
  for (PaneCamera& c : view_panes().camera) c.target = away;
  const std::array<double, 3> second = fitted_target(1);
  CShellDoc::FitNodeAfterLoad(node(1));
  EXPECT_FALSE(shown(0));
  EXPECT_TRUE(shown(1));
  for (int p = 0; p < 5; ++p) EXPECT_EQ(view_panes().camera[p].target, second) << p;

  for (PaneCamera& c : view_panes().camera) c.target = away;
  CShellDoc::FitNodeAfterLoad(nullptr);
  EXPECT_TRUE(shown(0));
  EXPECT_TRUE(shown(1));
  const std::array<double, 3> all = fitted_target_to_scene();
  ASSERT_NE(all, second);
  for (int p = 0; p < 5; ++p) EXPECT_EQ(view_panes().camera[p].target, all) << p;
}

// The tree's visible state kept on the records alone: the record and
// (recurse) its subtree.
int record_states(int32_t* rec, int flags, int value, int recurse, int) {
  if (!rec || !(flags & kTreeVisible) || value < 0) return -1;
  const std::function<void(int32_t*)> set = [&](int32_t* r) {
    const int f = entity_get_draw_flags(r, 0);
    entity_set_draw_flags(r, 0, value ? f | DRAW_VISIBLE : f & ~DRAW_VISIBLE);
    if (recurse)
      rec_for_each_child(r, [&](int32_t* c) {
        set(c);
        return true;
      });
  };
  set(rec);
  return 1;
}

// A file inserted beside an opened one in the four-pane layout: the new
// model alone on show and every pane's camera on it.
TEST_F(ShellDocTest, InsertedFileAloneInEveryPane) {
  if (data("").empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  view_hooks().tree_update_states = record_states;
  view_panes_reset();
  view_panes().four_view = 1;
  view_panes().active_pane = 1;
  open(data("openscad/LetterBlock.stl"), 2);
  for (PaneCamera& c : view_panes().camera) c.target = {1e6, 1e6, 1e6};
  insert(data("admesh/block.stl"), 2);
  std::vector<int32_t*> models;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (rec_subtype(g) == ICKTXT) models.push_back(g);
    return true;
  });
  ASSERT_EQ(models.size(), 2u);
  const auto shown = [](int32_t* g) { return (entity_get_draw_flags(g, 0) & DRAW_VISIBLE) != 0; };
  EXPECT_FALSE(shown(models[0]));
  EXPECT_TRUE(shown(models[1]));
  // The cameras' targets: the new model's box centre.
  ModelNode* inserted = model_node_find(models[1]);
  ASSERT_NE(inserted, nullptr);
  const PaneCamera keep = view_panes().camera[0];
  pane_fit_camera(0, inserted, 0);
  const std::array<double, 3> target = view_panes().camera[0].target;
  view_panes().camera[0] = keep;
  for (int p = 0; p < 5; ++p) EXPECT_EQ(view_panes().camera[p].target, target) << p;
  view_hooks_reset();
  view_panes_reset();
}

TEST_F(ResultFitTest, WithoutANodeNothingChanges) {
  const PaneCamera before = view_panes().camera[0];
  CShellDoc::RefreshNodeAndFit(nullptr, 1);
  EXPECT_TRUE(shown(0));
  EXPECT_TRUE(shown(1));
  EXPECT_EQ(view_panes().camera[0].target, before.target);
  EXPECT_EQ(view_panes().camera[0].eye, before.eye);
}

}  // namespace app_shell_doc_test

#undef NEED_DATA
