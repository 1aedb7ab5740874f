// Delete Errors, Separate Errors and the error locator through their menu
// items, on a model of twelve loose triangles whose error bits are set as a
// verification sets them.
#include "commands/error_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/shell_doc.h"
#include "commands/tests/document_command_fixture.h"
#include "commands/tests/menu_events.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/triangles.h"
#include "model/io/tests/group_contexts.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/error_sets.h"
#include "model/triangle_topology.h"
#include "select/error_display_mode.h"
#include "select/error_locator.h"
#include "view/display_values.h"

namespace commands_error_commands_test {

namespace {

// The kinds marked on the twelve triangles by index: two of each single
// kind but the last two, one triangle both duplicate and intersecting, and
// three clean ones.
const std::vector<std::vector<int>> kMarks = {
    {kErrBitDuplicate},    {kErrBitDuplicate},    {kErrBitOverlapping}, {kErrBitOverlapping},
    {kErrBitIntersecting}, {kErrBitIntersecting}, {kErrBitMultiEdge},   {kErrBitInverted},
    {kErrBitDuplicate, kErrBitIntersecting},      {},
    {},                    {},
};

int32_t* fail_separate(int, int, int32_t**, int, int) { return nullptr; }

class ErrorCommands : public DocumentCommandTest {
 protected:
  ErrorCommands() : DocumentCommandTest("error_commands_test", {}) {}
  void TearDown() override {
    error_triangle_cores_reset();
    error_locator_free();
    set_error_display_mode(0);
    display_values() = DisplayValues{};
    operation_values_reset();
    free_contexts(model_buffer);
    DocumentCommandTest::TearDown();
  }

  // Inserts a model of twelve loose triangles (x offset dx) with the marks
  // of kMarks; its group.
  int32_t* add_model(float dx) {
    const std::filesystem::path p = dir_ / ("m" + std::to_string(static_cast<int>(dx)) + ".stl");
    {
      std::ofstream out(p);
      out << "solid m\n";
      for (int i = 0; i < 12; ++i)
        out << "facet normal 0 0 1\nouter loop\nvertex " << dx + 2 * i << " 0 0\nvertex "
            << dx + 2 * i + 1 << " 0 0\nvertex " << dx + 2 * i << " 1 0\nendloop\nendfacet\n";
      out << "endsolid m\n";
    }
    int32_t* group = nullptr;
    EXPECT_TRUE(read_into_model(p, 0, &group));
    const std::ptrdiff_t at = group - model_buffer;
    std::vector<TopoTriangle*> t = triangles(group);
    EXPECT_EQ(t.size(), 12u);
    for (std::size_t i = 0; i < t.size() && i < kMarks.size(); ++i)
      for (int bit : kMarks[i]) {
        toptri_set_bit(t[i], bit);
        toptri_set_bit(t[i], bit + 1);
      }
    current_document()->RebuildModelTree(1, 0, model_buffer + at, 1, 1);
    return model_buffer + at;
  }
  static std::vector<TopoTriangle*> triangles(const int32_t* g) { return group_triangles(g); }
  // The n-th triangle model of the ROOT.
  static int32_t* model(int n) {
    int32_t* found = nullptr;
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      if (is_mesh_object(c) && --n == 0) found = c;
      return found == nullptr;
    });
    return found;
  }
  static std::size_t count(int n) { return triangles(model(n)).size(); }
  void run(int command) {
    ASSERT_TRUE(menu_command_enabled(handler_, command));
    ASSERT_TRUE(run_menu_command(handler_, command));
  }
};

TEST_F(ErrorCommands, DeleteRemovesItsKindsAndNamesItsStep) {
  struct Case {
    int command;
    std::size_t left;
    const char* undo;
  };
  const Case cases[] = {
      {ID_DEL_STL_ALL, 3, "Delete All Errors"},
      {ID_DEL_STL_DUPL, 9, "Delete Duplicate"},
      {ID_DEL_STL_INTERS, 9, "Delete Intersecting"},
      {ID_DEL_STL_OLAPS, 10, "Delete Overlapping"},
      {ID_DEL_STL_3EDGE, 11, "Delete Multi Edge"},
      {ID_DEL_STL_INV_NRM, 11, "Delete Multi Edge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.undo);
    free_contexts(model_buffer);
    doc_->OnNewDocument();
    undo_history().ClearAll();
    add_model(0);
    run(c.command);
    EXPECT_EQ(count(1), c.left);
    EXPECT_EQ(undo_name(), c.undo);
    EXPECT_TRUE(doc_->IsModified());
  }
}

TEST_F(ErrorCommands, DeleteWithTheRootCleansEveryShell) {
  add_model(0);
  add_model(100);
  current_document()->RebuildModelTree(1, 0, model_buffer, 1, 1);
  ASSERT_EQ(current_node ? model_node_entity(current_node) : nullptr, model_buffer);
  run(ID_DEL_STL_ALL);
  EXPECT_EQ(count(1), 3u);
  EXPECT_EQ(count(2), 3u);
}

TEST_F(ErrorCommands, SeparateGroupsTheKindAndOutOfMemorySaysSo) {
  add_model(0);
  ASSERT_EQ(operation_values().repair.collect_error_lists, 1);
  run(ID_SEP_STL_DUPL);
  EXPECT_EQ(count(1), 9u);
  std::vector<int32_t> kinds;
  rec_for_each_child(model(1), [&](const int32_t* c) {
    if (rec_subtype(c) == POLYHD) {
      kinds.push_back(get_record_word20(c));
      EXPECT_EQ(count_child_records(c), 3);
    }
    return true;
  });
  EXPECT_EQ(kinds, std::vector<int32_t>{7});
  EXPECT_EQ(undo_name(), "Separate Duplicate");

  error_triangle_cores().separate_triangles = fail_separate;
  g_boxes.clear();
  run(ID_SEP_STL_ALL);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Memory end"});
  EXPECT_EQ(count(1), 9u);
}

TEST_F(ErrorCommands, GroupedErrorsFlipsItsSettingAndIsOffWhileRecording) {
  run(ID_SEP_STL_COLLECT);
  EXPECT_EQ(operation_values().repair.collect_error_lists, 0);
  run(ID_SEP_STL_COLLECT);
  EXPECT_EQ(operation_values().repair.collect_error_lists, 1);
  macro_recording = 1;
  EXPECT_FALSE(menu_command_enabled(handler_, ID_SEP_STL_COLLECT));
  EXPECT_FALSE(menu_command_enabled(handler_, ID_DEL_STL_DUPL));
  macro_recording = 0;
}

TEST_F(ErrorCommands, LocatorStepsThroughTheModelsErrors) {
  add_model(0);
  run(ID_LOCATEERRORS_ACTIVE);
  ASSERT_EQ(get_error_display_mode(), 1);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(error_locator_count(kLocateTriangles), 9);
  EXPECT_EQ(error_locator_status_text(), "Error: 1/9 Class: Triangle (Self-multiple)");
  // The first marked triangle's outline, closed.
  const TopoTriangle* first = triangles(model(1))[0];
  std::vector<float> outline;
  for (int k : {0, 1, 2, 0}) outline.insert(outline.end(), {first->v[k]->x, first->v[k]->y, first->v[k]->z});
  EXPECT_EQ(error_locator_outline(), outline);
  for (int i = 0; i < 8; ++i) run(ID_LOCATEERRORS_NEXTERROR);
  EXPECT_EQ(error_locator_status_text(), "Error: 9/9 Class: Triangle (Self-intersect, Self-multiple)");
  run(ID_LOCATEERRORS_NEXTERROR);
  EXPECT_EQ(error_locator_cursor(kLocateTriangles), 1);
  run(ID_LOCATEERRORS_ACTIVE);
  EXPECT_EQ(error_locator_status_text(), "Not active.");
  EXPECT_EQ(error_locator_count(kLocateTriangles), 0);
}

TEST_F(ErrorCommands, FilteredKindsAreNotedOnceAndLeftOut) {
  add_model(0);
  display_values().show_duplicates = 0;
  run(ID_LOCATEERRORS_ACTIVE);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Note: Some error types filtered out from locating."});
  // The one both duplicate and intersecting stays, as an intersection.
  EXPECT_EQ(error_locator_count(kLocateTriangles), 7);
  EXPECT_EQ(error_locator_total(kLocateTriangles), 9);
  run(ID_LOCATEERRORS_NEXTERROR);
  EXPECT_EQ(g_boxes.size(), 1u);
}

TEST_F(ErrorCommands, OperationsEmptyTheLocatedErrors) {
  add_model(0);
  run(ID_LOCATEERRORS_ACTIVE);
  ASSERT_EQ(error_locator_count(kLocateTriangles), 9);
  // Deleted: the lists built anew for the changed model.
  run(ID_DEL_STL_ALL);
  EXPECT_EQ(error_locator_count(kLocateTriangles), 0);
  EXPECT_EQ(error_locator_status_text(), "No errors to locate.");
  // Any operation empties them first.
  error_locator_set_lists(-1, {LocatedTriangle{}}, {}, 1, 0);
  doc_reset_error_locator();
  EXPECT_EQ(error_locator_count(kLocateTriangles), 0);
}

}  // namespace

}  // namespace commands_error_commands_test
