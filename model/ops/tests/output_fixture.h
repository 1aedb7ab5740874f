// A fixture for the output tests: a scratch folder with a catalogue, message
// boxes recorded (questions answered as the test says), a fresh model store,
// files opened as File > Open does and the model list built as the model
// tree builds it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tests/file_test_util.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "model/io/file_input.h"
#include "model/io/file_output.h"
#include "model/io/input_merge.h"
#include "model/ops/model_init.h"
#include "model/model_list.h"
#include "model/io/model_state.h"
#include "model/io/stl_records.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_file_fixture.h"
#include "model/temp_files.h"

// Questions asked, and the answers they get (1 OK/Yes, 0 No/Cancel, 2 Cancel
// of Yes/No/Cancel).
inline std::vector<std::string> g_questions;
inline int g_answer = 1;

inline int record_question(const char* text) {
  g_questions.emplace_back(text ? text : "");
  return g_answer;
}

class OutputTest : public ModelFileTest {
 protected:
  OutputTest() : ModelFileTest("output_test", {3, 164, 313, 315, 2771, 2772, 2773, 3047, 3301}) {}

  void services(ShellServices& s) override {
    s.msg_box_yes_no = record_question;
    s.msg_box_ok_cancel = record_question;
    s.msg_box_yes_no_cancel = record_question;
  }
  void SetUp() override {
    ModelFileTest::SetUp();
    g_questions.clear();
    g_answer = 1;
    model_list_reset();
    file_output_reset();
    ASSERT_TRUE(temp_dir_set(dir_));
  }
  void TearDown() override {
    model_list_reset();
    free_loaded_models();
    file_output_reset();
    model_state_reset();
    temp_files_reset();
    ModelFileTest::TearDown();
  }

  static const char* data_dir() { return std::getenv("RV_TEST_DATA"); }

  static std::vector<int32_t*> children(int32_t* list) {
    std::vector<int32_t*> out;
    rec_for_each_child(list, [&](int32_t* c) {
      out.push_back(c);
      return true;
    });
    return out;
  }
  static std::vector<int32_t*> mesh_groups(int32_t* root = model_buffer) {
    std::vector<int32_t*> out;
    for (int32_t* c : children(root))
      if (rec_subtype(c) == ICKTXT) out.push_back(c);
    return out;
  }
  // Triangles in the contexts of the mesh groups under root.
  static long triangles_under(const int32_t* root) {
    long n = 0;
    rec_for_each_child(root, [&](const int32_t* g) {
      if (rec_subtype(g) == ICKTXT)
        if (const MeshContext* c = context_of(g)) n += c->tri_count;
      return true;
    });
    return n;
  }

  // processfile and merge, as File > Open (replace) or Insert does; the
  // record to make current.
  static int32_t* open(const std::filesystem::path& p, int replace = 1) {
    int32_t* current = nullptr;
    return read_into_model(p, replace, &current) ? current : nullptr;
  }

  // The model list as the tree shows it: the ROOT, then each group followed
  // by its objects. Answers the head.
  static ModelNode* build_list() {
    model_list_reset();
    ModelNode* last = ModelListAdd(nullptr, nullptr, "root");
    model_node_set_entity(last, model_buffer);
    for (int32_t* g : children(model_buffer)) {
      last = ModelListAdd(last, nullptr, get_record_name(g));
      model_node_set_entity(last, g);
      if (listdepth_of_subtype(rec_subtype(g)) != LEVEL_GROUP) continue;
      for (int32_t* o : children(g)) {
        last = ModelListAdd(last, nullptr, get_record_name(o));
        model_node_set_entity(last, o);
      }
    }
    return model_list_head;
  }
  static ModelNode* node_of(const int32_t* rec) { return model_node_find(rec); }

  // Opens a saved file again into work_buffer alone and counts its facets:
  // the triangles of its mesh groups; -1 when it does not open.
  static long reopen_triangles(const std::filesystem::path& p) {
    int result = 0;
    std::string short_name, base_name;
    int32_t* records = nullptr;
    int32_t* r = processfile(p, &result, &short_name, &base_name, &records);
    if (!r) return -1;
    long n = 0;
    if (rec_subtype(r) == ICKTXT) {
      if (MeshContext* c = context_of(r)) n = c->tri_count;
      mesh_context_free(context_of(r));
      set_record_word26_ptr(r, 0);
    } else {
      n = triangles_under(r);
      free_contexts(r);
    }
    return n;
  }

  bool box_shown(const std::string& text) const {
    for (const std::string& b : g_boxes)
      if (b == text) return true;
    return false;
  }
  bool box_contains(const std::string& part) const {
    for (const std::string& b : g_boxes)
      if (b.find(part) != std::string::npos) return true;
    return false;
  }
};
