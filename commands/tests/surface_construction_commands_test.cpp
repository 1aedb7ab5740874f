// The surface construction, trim and blend rows through their menu items
// and update rules, with the program's document for the model tree: Fit to
// Curves' macro keys, Build's undo name, the surface slice's range, the
// pair rules, Delete Trim, the split's display and Copy All / Copy Visible.
#include <gtest/gtest.h>

#include <wx/event.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/command_ids.h"
#include "app/frame_commands.h"
#include "app/macros.h"
#include "commands/operation_frame.h"
#include "commands/surface_shell_commands.h"
#include "commands/tests/document_command_fixture.h"
#include "commands/tests/menu_events.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "core/tree_edit.h"
#include "model/io/tests/group_contexts.h"
#include "model/model_list.h"
#include "model/ops/fit_to_curves.h"
#include "model/ops/surface_slice.h"
#include "model/operation_values.h"
#include "model/selection.h"

namespace commands_surface_construction_commands_test {

namespace {

using Words = std::vector<int32_t>;

constexpr int kIdSurfaceSlice = 20397;

Words patch(std::array<float, 3> o, std::array<float, 3> du, std::array<float, 3> dv) {
  return flat_patch(o.data(), du.data(), dv.data());
}

// A 3D polyline through the points.
Words polyline(const std::vector<float>& xyz) {
  Words c = record_header(POLYL3, PDATA);
  for (float v : xyz) c.push_back(float_word(v));
  c[W_DATALEN] = static_cast<int32_t>(xyz.size());
  return c;
}

std::vector<std::pair<const int32_t*, int>> g_refreshed;

class SurfaceConstructionCommands : public DocumentCommandTest {
 protected:
  SurfaceConstructionCommands() : DocumentCommandTest("surface_construction_commands_test", {}) {}

  void TearDown() override {
    fit_to_curves_settings() = FitToCurvesSettings{};
    operation_values() = OperationValues{};
    slice_surface_values() = SliceSurfaceValues{};
    solid_split_core() = saved_split_;
    g_refreshed.clear();
    DocumentCommandTest::TearDown();
  }

  // A new part at the end of the model, named; its offset.
  static std::ptrdiff_t add_part(const char* name) {
    int32_t* g = lastinsert(nullptr, model_buffer, record_header(NODE, GROUP).data());
    set_record_name(g, name);
    return g - model_buffer;
  }
  // A record appended to the record at the offset; its offset.
  static std::ptrdiff_t add(std::ptrdiff_t parent, const Words& rec) {
    return lastinsert(model_buffer + parent, model_buffer, rec.data()) - model_buffer;
  }
  static int32_t* at(std::ptrdiff_t off) { return model_buffer + off; }
  // A curve set of the subtype in the part, listed in the tree; its offset.
  static std::ptrdiff_t add_set(std::ptrdiff_t part, int32_t subtype) {
    const std::ptrdiff_t set = add(part, record_header(NODE, subtype));
    entity_set_kind(at(set), 31);
    return set;
  }
  // The tree rebuilt with the record current and alone selected.
  static void make_current(std::ptrdiff_t off) { current_document()->RebuildModelTree(1, 0, at(off), 1, 1); }
  // Unmarked: a flag byte without bit 1 (an empty byte reads as marked).
  static void mark(std::ptrdiff_t off, bool on) {
    entity_set_draw_flags(at(off), DRAW_VISIBLE | DRAW_SHADED, on ? DRAW_VISIBLE | DRAW_SHADED : DRAW_SHADED);
  }

  bool enabled(int command) { return menu_command_enabled(handler_, command); }
  void menu(int command) { run_menu_command(handler_, command); }

  SolidSplitCore saved_split_ = solid_split_core();
};

}  // namespace

// A replayed mode out of its range, or none, is mode 0; the recorded line
// carries both keys.
TEST_F(SurfaceConstructionCommands, FitToCurvesReplaysItsModeWithinRange) {
  const std::ptrdiff_t part = add_part("Part");
  const std::ptrdiff_t set = add_set(part, TMPSET);
  add(set, polyline({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0}));
  // A part is no curve.
  make_current(part);
  EXPECT_FALSE(enabled(ID_FIT_TO_CURVES));
  make_current(set);
  EXPECT_TRUE(enabled(ID_FIT_TO_CURVES));
  macro_playing = 1;
  current_macro_line().command = ID_FIT_TO_CURVES;
  for (const char* line : {"SolidFitSurfaceMode=7,SolidFitSurfaceTol=0.5,", "SolidFitSurfaceTol=0.5,"}) {
    make_current(set);
    fit_to_curves_settings().surface_mode = 2;
    current_macro_line().parameters = line;
    menu(ID_FIT_TO_CURVES);
    EXPECT_EQ(fit_to_curves_settings().surface_mode, 0) << line;
    EXPECT_FLOAT_EQ(operation_values().mesh.fit_tolerance, 0.5f) << line;
  }
  macro_playing = 0;
  macro_recording = 1;
  std::string written;
  macro_services().write_line = [&](std::string_view l) { written = l; };
  make_current(set);
  fit_to_curves_settings().surface_mode = 2;
  menu(ID_FIT_TO_CURVES);
  EXPECT_NE(written.find("SolidFitSurfaceMode=2,"), std::string::npos) << written;
  EXPECT_NE(written.find("SolidFitSurfaceTol="), std::string::npos) << written;
}

// Build is "Pipe" in edition 2 and "Build" in the others; the step stays
// when the core builds nothing.
TEST_F(SurfaceConstructionCommands, BuildIsNamedPipeInEditionTwo) {
  const std::ptrdiff_t part = add_part("Part");
  const std::ptrdiff_t set = add_set(part, DPROJSET);
  add(set, polyline({0, 0, 0, 0, 0, 1}));
  for (const auto& [edition, name] : {std::pair{4, "Build"}, std::pair{2, "Pipe"}, std::pair{1, "Build"}}) {
    g_edition.edition = edition;
    undo_history().ClearAll();
    make_current(set);
    ASSERT_TRUE(enabled(ID_SURFACE_BUILD)) << edition;
    menu(ID_SURFACE_BUILD);
    EXPECT_EQ(undo_name(), name) << edition;
  }
  // A SUBOBJECT outside a curve set: only edition 2 builds from it.
  const std::ptrdiff_t other = add_part("Other");
  const std::ptrdiff_t obj = add_set(other, TMPSET);
  const std::ptrdiff_t curve = add(obj, polyline({0, 0, 0, 1, 0, 0}));
  make_current(curve);
  ASSERT_NE(current_node, nullptr);
  ASSERT_EQ(model_node_entity(current_node), at(curve));
  ASSERT_EQ(get_record_listdepth(at(curve)), LEVEL_SUBOBJECT);
  g_edition.edition = 4;
  EXPECT_FALSE(enabled(ID_SURFACE_BUILD));
  g_edition.edition = 2;
  EXPECT_TRUE(enabled(ID_SURFACE_BUILD));
}

// Extrude's options for the tests: numeric along z by 2, no caps, not
// faceted.
int extrude_options(int* method, int, int* side, int* caps, int* faceted, int* remove) {
  *method = 2;
  *side = 1;
  *caps = 0;
  *faceted = 0;
  *remove = 0;
  return 1;
}
int extrude_along_z(int* direction, float* distance) {
  *direction = 3;
  *distance = 2;
  return 1;
}

// The walls of a polyline are facets: Extrude keeps them only as a
// triangle model of the part (held with its topology), a wall selected,
// one undo step.
TEST_F(SurfaceConstructionCommands, ExtrudedFacetsBecomeATriangleModel) {
  SurfaceDialogs& dialogs = shell_services().surface_dialogs;
  const SurfaceDialogs saved = dialogs;
  dialogs.extrude_surface_dialog = extrude_options;
  dialogs.extrude_direction_dialog = extrude_along_z;
  const std::ptrdiff_t part = add_part("Part");
  const std::ptrdiff_t set = add_set(part, TMPSET);
  add(set, polyline({0, 0, 0, 1, 0, 0, 1, 1, 0}));
  make_current(set);
  ASSERT_TRUE(enabled(ID_SURFACE_EXTRUDE));
  menu(ID_SURFACE_EXTRUDE);
  dialogs = saved;
  EXPECT_EQ(undo_name(), "Extrude");
  EXPECT_TRUE(doc_->IsModified());
  EXPECT_EQ(rec_subtype(rec_data(model_buffer)), ICKTXT);
  ASSERT_NE(current_node, nullptr);
  EXPECT_EQ(rec_subtype(model_node_entity(current_node)), ICSURF);
  model_list_free();
  free_loaded_models();
}

// The slice range starts at the record's z extent cut toward zero to
// thousandths; a record that is no GROUP is refused with 40373 after the
// undo step.
TEST_F(SurfaceConstructionCommands, SurfaceSlicePresetsTheCutRangeAndWantsAShell) {
  struct Case {
    float low, high;
    double bottom, top;
  };
  for (const Case& c : {Case{0.0019f, 12.34567f, 0.001, 12.345}, Case{-0.0019f, 3.0f, -0.001, 3.0},
                        Case{-12.34567f, -0.0019f, -12.345, -0.001}}) {
    model_list_free();
    core_memory_reset();
    model_block_init();
    undo_history().ClearAll();
    g_boxes.clear();
    const std::ptrdiff_t part = add_part("Part");
    const std::ptrdiff_t set = add_set(part, TMPSET);
    add(set, polyline({0, 0, c.low, 1, 0, c.high}));
    make_current(set);
    ASSERT_EQ(model_node_entity(current_node), at(set));
    menu(kIdSurfaceSlice);
    EXPECT_DOUBLE_EQ(slice_surface_values().bottom, c.bottom) << c.low;
    EXPECT_DOUBLE_EQ(slice_surface_values().top, c.top) << c.high;
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Please select shell!"});
    EXPECT_EQ(undo_name(), "Slice");
    EXPECT_FALSE(doc_->IsModified());
  }
}

// Rolling Ball and the other pair commands want a current surface and two
// marked surfaces.
TEST_F(SurfaceConstructionCommands, PairCommandsWantTwoMarkedSurfacesAndACurrentSurface) {
  const std::ptrdiff_t part = add_part("Part");
  const std::ptrdiff_t a = add(part, patch({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
  const std::ptrdiff_t b = add(part, patch({0, 0, 1}, {1, 0, 0}, {0, 1, 0}));
  const std::ptrdiff_t set = add_set(part, TMPSET);
  const std::ptrdiff_t curve = add(set, polyline({0, 0, 0, 1, 0, 0}));
  mark(a, true);
  mark(b, false);
  make_current(a);
  for (int id : {ID_ROLLINGBALL, ID_TRIMSURFSURF, ID_TRIMSURFALL, ID_TRIM_VARIABLE, ID_SURFACE_UNIONALL})
    EXPECT_FALSE(enabled(id)) << id << " with one marked surface";
  mark(b, true);
  for (int id : {ID_ROLLINGBALL, ID_TRIMSURFSURF, ID_TRIMSURFALL, ID_TRIM_VARIABLE, ID_SURFACE_UNIONALL})
    EXPECT_TRUE(enabled(id)) << id;
  make_current(curve);
  ASSERT_EQ(model_node_entity(current_node), at(curve));
  for (int id : {ID_ROLLINGBALL, ID_TRIMSURFSURF, ID_TRIMSURFALL, ID_TRIM_VARIABLE})
    EXPECT_FALSE(enabled(id)) << id << " with a curve current";
  // Trim Curve/Surface: the curve current and one marked surface.
  EXPECT_TRUE(enabled(ID_TRIMCURVESURF));
  mark(a, false);
  mark(b, false);
  EXPECT_FALSE(enabled(ID_TRIMCURVESURF));
}

// Delete Trim: on for a trimmed surface and for any record of a part that
// holds a surface; off in a part of curves only.
TEST_F(SurfaceConstructionCommands, DeleteTrimOnTrimmedSurfacesAndInSurfaceParts) {
  const std::ptrdiff_t part = add_part("Part");
  const std::ptrdiff_t s = add(part, patch({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
  add(part, record_header(NODE, INTERSET2));
  const std::ptrdiff_t set = add_set(part, TMPSET);
  const std::ptrdiff_t curves = add_part("Curves");
  const std::ptrdiff_t lone = add_set(curves, TMPSET);
  const std::pair<std::ptrdiff_t, bool> cases[] = {{s, true}, {set, true}, {part, true}, {lone, false}};
  for (const auto& [rec, on] : cases) {
    make_current(rec);
    ASSERT_EQ(model_node_entity(current_node), at(rec));
    EXPECT_EQ(enabled(ID_SURFACE_UNTRIM), on) << rec;
  }
}

// A split that makes three records: the first selected and shown alone,
// then the two others added to the display; one undo step.
TEST_F(SurfaceConstructionCommands, SplitShowsTheFirstRecordAloneThenAddsTheOthers) {
  const std::ptrdiff_t part = add_part("Part");
  add(part, patch({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
  make_current(part);
  solid_split_core() = [](int32_t*, std::vector<int32_t*>* made) {
    std::vector<std::ptrdiff_t> offs;
    for (const char* name : {"one", "two", "three"}) {
      const std::ptrdiff_t g = add_part(name);
      add(g, patch({0, 0, 0}, {1, 0, 0}, {0, 0, 1}));
      set_tree_display_state(at(g), 0);
      offs.push_back(g);
    }
    for (std::ptrdiff_t off : offs) made->push_back(at(off));
    return 1;
  };
  document_services().refresh_node_and_fit = [](ModelNode* node, int hide) {
    g_refreshed.emplace_back(model_node_entity(node), hide);
  };
  menu(frame_ids::ID_SURFACE_SOLIDSPLIT);
  const std::vector<int32_t*> parts = rec_children(model_buffer);
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_FALSE(record_is_displayed(parts[0]));
  for (std::size_t k = 1; k < 4; ++k) EXPECT_TRUE(record_is_displayed(parts[k])) << k;
  ASSERT_NE(current_node, nullptr);
  EXPECT_EQ(model_node_entity(current_node), parts[1]);
  const std::vector<std::pair<const int32_t*, int>> shown = {{parts[1], 1}, {parts[2], 0}, {parts[3], 0}};
  EXPECT_EQ(g_refreshed, shown);
  EXPECT_EQ(undo_name(), "Solid split");
  EXPECT_TRUE(doc_->IsModified());
}

// Copy All gathers the surfaces into "ALL" at the end of the model; Copy
// Visible with every surface hidden says 41555 and changes nothing.
TEST_F(SurfaceConstructionCommands, CopyAllAddsAllAndCopyVisibleWantsAVisibleSurface) {
  const std::ptrdiff_t part = add_part("Part");
  const std::ptrdiff_t a = add(part, patch({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
  const std::ptrdiff_t b = add(part, patch({0, 0, 1}, {1, 0, 0}, {0, 1, 0}));
  mark(a, false);
  mark(b, false);
  make_current(part);
  ASSERT_TRUE(enabled(ID_COPY_SURF_VIS));
  const Words before(model_buffer, rec_end(model_buffer));
  menu(ID_COPY_SURF_VIS);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"No spline surfaces found for copy command."});
  EXPECT_EQ(Words(model_buffer, rec_end(model_buffer)), before);
  EXPECT_FALSE(doc_->IsModified());

  g_boxes.clear();
  make_current(part);
  ASSERT_TRUE(enabled(ID_COPY_SURF));
  menu(ID_COPY_SURF);
  EXPECT_TRUE(g_boxes.empty());
  const std::vector<int32_t*> parts = rec_children(model_buffer);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_STREQ(get_record_name(parts[1]), "ALL");
  EXPECT_EQ(count_child_records(parts[1]), 2);
  EXPECT_EQ(undo_name(), "Copy All");
  EXPECT_TRUE(doc_->IsModified());
}

// Copy All wants one tree item at most; Copy Visible takes any selection.
TEST_F(SurfaceConstructionCommands, CopyRules) {
  const std::ptrdiff_t part = add_part("Part");
  add(part, patch({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
  const std::ptrdiff_t other = add_part("Other");
  add(other, patch({0, 0, 1}, {1, 0, 0}, {0, 1, 0}));
  make_current(part);
  selection_add(model_node_find(at(other)));
  ASSERT_EQ(selection_count(), 2);
  EXPECT_FALSE(enabled(ID_COPY_SURF));
  EXPECT_TRUE(enabled(ID_COPY_SURF_VIS));
  macro_recording = 1;
  EXPECT_FALSE(enabled(ID_COPY_SURF_VIS));
}

// The ruler block has no core: its row stays off on a model that would
// take it.
TEST_F(SurfaceConstructionCommands, RulerBlockStaysOff) {
  const std::ptrdiff_t part = add_part("Part");
  add_set(part, DPROJSET);
  make_current(part);
  EXPECT_TRUE(enabled(20376));
  EXPECT_FALSE(enabled(20375));
}

}  // namespace commands_surface_construction_commands_test
