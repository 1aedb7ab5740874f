// The Boolean window's picking and run without the window: the shells and
// lists go into the operand slots, the part colours onto the models, and OK's
// work runs a stub meshcsg in a tool sandbox.
#include "dialogs/boolean_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <string>

#include "app/boolean_dialog.h"
#include "app/undo_history.h"
#include "model/entity_kinds.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/boolean_ops.h"
#include "model/ops/connect_pins.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/tool_sandbox.h"
#include "core/shell.h"
#include "model/selection.h"

namespace dialogs_boolean_dialog_test {

namespace {

namespace fs = std::filesystem;

std::array<float, 3> colour(const int32_t* rec) {
  std::array<float, 3> rgb{};
  int flags = 0;
  entity_get_appearance(rec, rgb.data(), &flags);
  return rgb;
}
// The part colour as the record keeps it (a byte a channel).
std::array<float, 3> part_colour(int part) {
  const float* c = kBooleanPartColour[part];
  const auto q = [](float v) { return static_cast<float>(static_cast<int>(v * 255.0f)) / 255.0f; };
  return {q(c[0]), q(c[1]), q(c[2])};
}

class BooleanDialogTest : public ToolModelTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(enter_sandbox("rv_boolean_dialog", {}));
    install_collecting_boxes(true);
    saved_ = operation_values().print;
    a_ = add_model("A", 2);
    b_ = add_model("B", 2, 10);
    c_ = add_model("C", 2, 20);
    // A model whose object keeps its faces as records.
    d_ = add_group("D");
    d_child_ = add_polyhd(d_, 2, 30);
    build_list();
    boolean_forget_parts();
    for (Off g : {a_, b_, c_}) before_.push_back(colour(at(g)));
  }
  void TearDown() override {
    boolean_forget_parts();
    selection_clear();
    operand_slots_clear();
    operation_values().print = saved_;
    undo_history().ClearAll();
    free_contexts(model_buffer);
    leave_sandbox();
    ModelTreeTest::TearDown();
  }
  static ModelNode* node(Off g) { return model_node_find(at(g)); }
  static void pick(int part, Off rec) {
    selection_set(node(rec));
    current_node = node(rec);
    boolean_set_shell(part);
  }
  static void pick_many(int part, std::initializer_list<Off> recs) {
    selection_clear();
    for (Off r : recs) selection_add(node(r));
    current_node = node(*recs.begin());
    boolean_set_shell(part);
  }
  // meshcsg that logs its arguments and writes nothing.
  void write_stub() {
    const fs::path p = base_ / "program" / "meshcsg";
    std::ofstream(p) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << (base_ / "args.log").string()
                     << "'\nexit 0\n";
    ::chmod(p.c_str(), 0755);
  }
  // meshcsg that logs its arguments and copies its first input to each
  // output (the four indexed ones with -4).
  void write_copying_stub() {
    const fs::path p = base_ / "program" / "meshcsg";
    std::ofstream(p) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << (base_ / "args.log").string() << "'\n"
                     << "in=; out=; four=0\n"
                     << "while [ $# -gt 0 ]; do case \"$1\" in\n"
                     << "  -o) out=\"$2\"; shift;; -4) four=1;;\n"
                     << "  *) [ -z \"$in\" ] && [ -f \"$1\" ] && in=\"$1\";;\n"
                     << "esac; shift; done\n"
                     << "if [ $four = 1 ]; then for i in 0 1 2 3; do cp \"$in\" \"${out%.cvl}$i.cvl\"; done;\n"
                     << "else cp \"$in\" \"$out\"; fi\nexit 0\n";
    ::chmod(p.c_str(), 0755);
  }
  bool box_shown(const std::string& start) const {
    const auto& boxes = collected_boxes();
    return std::any_of(boxes.begin(), boxes.end(),
                       [&](const std::string& b) { return b.rfind(start, 0) == 0; });
  }

  Off a_ = 0, b_ = 0, c_ = 0, d_ = 0, d_child_ = 0;
  std::vector<std::array<float, 3>> before_;
  PrintPrepValues saved_;
};

TEST_F(BooleanDialogTest, ShellOnePickedForShellTwoSwapsNamesAndColours) {
  pick(0, a_);
  pick(1, b_);
  EXPECT_EQ(boolean_shell_label(0), "A");
  EXPECT_EQ(boolean_shell_label(1), "B");
  EXPECT_EQ(colour(at(a_)), part_colour(0));
  EXPECT_EQ(colour(at(b_)), part_colour(1));
  EXPECT_TRUE(boolean_parts_set());
  pick(1, a_);
  EXPECT_EQ(boolean_shell_label(0), "B");
  EXPECT_EQ(boolean_shell_label(1), "A");
  EXPECT_EQ(colour(at(a_)), part_colour(1));
  EXPECT_EQ(colour(at(b_)), part_colour(0));
  EXPECT_EQ(operand_slots().shell[0].node, node(b_));
  EXPECT_EQ(operand_slots().shell[1].node, node(a_));
  boolean_forget_parts();
  EXPECT_EQ(colour(at(a_)), before_[0]);
  EXPECT_EQ(colour(at(b_)), before_[1]);
}

TEST_F(BooleanDialogTest, DirectChildOfShellOneSwapsToo) {
  pick(0, d_);
  pick(1, d_child_);
  EXPECT_TRUE(collected_boxes().empty());
  EXPECT_EQ(boolean_shell_label(0), "Please select");
  EXPECT_EQ(boolean_shell_label(1), "D");
  EXPECT_EQ(operand_slots().shell[1].node, node(d_));
  EXPECT_EQ(operand_slots().shell[0].node, nullptr);
  EXPECT_EQ(colour(at(d_)), part_colour(1));
  EXPECT_FALSE(boolean_parts_set());
}

TEST_F(BooleanDialogTest, RootIsRefusedWithItsMessage) {
  pick(0, a_);
  current_node = model_node_find(model_buffer);
  boolean_set_shell(1);
  EXPECT_TRUE(box_shown("Cannot connect root node."));
  EXPECT_EQ(operand_slots().shell[1].node, nullptr);
  EXPECT_EQ(boolean_shell_label(0), "A");
}

TEST(BooleanRadios, OnlyCutFreesTheToleranceAndEachRadioHasItsCode) {
  struct Case {
    int radio;
    bool tolerance;
    int code;
  };
  for (const Case& c : {Case{0, false, BOOLEAN_UNION}, Case{1, false, BOOLEAN_DIFFERENCE},
                        Case{2, false, BOOLEAN_INTERSECT}, Case{3, true, BOOLEAN_CUT},
                        Case{4, false, BOOLEAN_MERGE_SURFACES}}) {
    EXPECT_EQ(boolean_tolerance_enabled(c.radio), c.tolerance) << c.radio;
    EXPECT_EQ(boolean_operation_code(c.radio), c.code) << c.radio;
  }
}

TEST_F(BooleanDialogTest, MultipleSelectionSharingANodeIsRefusedAndClearsTheSelection) {
  pick_many(1, {a_, b_});
  EXPECT_EQ(operand_slots().list2.size(), 2u);
  EXPECT_EQ(boolean_shell_label(1), "B");
  EXPECT_EQ(colour(at(a_)), part_colour(1));
  EXPECT_EQ(colour(at(b_)), part_colour(1));
  pick_many(0, {c_, b_});
  EXPECT_TRUE(box_shown("Please select"));
  EXPECT_TRUE(operand_slots().list1.empty());
  EXPECT_EQ(selection_count(), 0);
  EXPECT_EQ(boolean_shell_label(0), "Please select");
  EXPECT_EQ(colour(at(c_)), before_[2]);
  pick_many(0, {c_});
  EXPECT_EQ(boolean_shell_label(0), "C");
  EXPECT_TRUE(boolean_parts_set());
}

TEST_F(BooleanDialogTest, ToleranceOutOfRangeShowsTheRangeMessageAndRunsNothing) {
  write_stub();
  pick(0, a_);
  pick(1, b_);
  const int32_t total = rec_totlen(model_buffer);
  for (double tolerance : {20000.0, -1.0}) {
    collected_boxes().clear();
    EXPECT_EQ(boolean_dialog_run(3, 1, tolerance), kBooleanOutOfRange);
    EXPECT_TRUE(box_shown("Please enter a number between 0 and 10000."));
  }
  EXPECT_TRUE(args().empty());
  EXPECT_EQ(rec_totlen(model_buffer), total);
  EXPECT_EQ(operation_values().print.boolean_tolerance, saved_.boolean_tolerance);
  EXPECT_TRUE(boolean_parts_set());
  EXPECT_EQ(colour(at(a_)), part_colour(0));
}

TEST_F(BooleanDialogTest, EmptyResultShowsItsMessageAndRestoresTheColours) {
  write_stub();
  pick(0, a_);
  pick(1, b_);
  EXPECT_EQ(boolean_dialog_run(2, 0, 0.5), kBooleanEmpty);
  EXPECT_FALSE(args().empty());
  EXPECT_TRUE(box_shown("Empty boolean result"));
  EXPECT_FALSE(box_shown("Check the consistency"));
  EXPECT_EQ(colour(at(a_)), before_[0]);
  EXPECT_EQ(colour(at(b_)), before_[1]);
  EXPECT_FALSE(boolean_parts_set());
  EXPECT_EQ(boolean_shell_label(0), "Please select");
  EXPECT_FLOAT_EQ(operation_values().print.boolean_tolerance, 0.5f);
  EXPECT_EQ(operation_values().print.boolean_remove, 0);
}

TEST_F(BooleanDialogTest, IntersectGivesNoConsistencyMessageAndCutDoes) {
  write_copying_stub();
  struct Case {
    int radio;
    bool message;
  };
  for (const Case& c : {Case{2, false}, Case{3, true}}) {
    collected_boxes().clear();
    pick(0, a_);
    pick(1, b_);
    EXPECT_EQ(boolean_dialog_run(c.radio, 0, 0.1), kBooleanRan) << c.radio;
    EXPECT_EQ(box_shown("Check the consistency"), c.message) << c.radio;
    EXPECT_FALSE(box_shown("Empty boolean result")) << c.radio;
    EXPECT_FALSE(boolean_parts_set());
    EXPECT_EQ(colour(at(a_)), before_[0]);
  }
}


// The multiple join's question answered as the test says, its remove flag
// noted.
int g_answer = 0, g_asked_remove = -1;
int answer_question(int* remove) {
  g_asked_remove = *remove;
  if (g_answer) *remove = 0;
  return g_answer;
}

class BooleanMultipleTest : public BooleanDialogTest {
 protected:
  void SetUp() override {
    BooleanDialogTest::SetUp();
    kept_ = boolean_multiple_question();
    boolean_multiple_question() = answer_question;
    g_asked_remove = -1;
  }
  void TearDown() override {
    boolean_multiple_question() = kept_;
    BooleanDialogTest::TearDown();
  }
  static void select(std::initializer_list<Off> recs) {
    selection_clear();
    for (Off r : recs) selection_add(node(r));
    current_node = node(*recs.begin());
  }
  int (*kept_)(int*) = nullptr;
};

TEST_F(BooleanMultipleTest, ARootOrASingleShellIsRefusedBeforeTheQuestion) {
  write_stub();
  struct Case {
    std::vector<Off> picked;
    const char* message;
  };
  const Case cases[] = {{{a_, 0}, "Please select shell!"}, {{b_}, "Select two or more shells"}};
  for (const Case& c : cases) {
    collected_boxes().clear();
    selection_clear();
    for (Off r : c.picked) selection_add(r == 0 ? model_node_find(model_buffer) : node(r));
    EXPECT_EQ(boolean_multiple_join_run(), 0) << c.message;
    EXPECT_TRUE(box_shown(c.message)) << c.message;
  }
  EXPECT_EQ(g_asked_remove, -1) << "no question";
  EXPECT_TRUE(args().empty());
}

TEST_F(BooleanMultipleTest, CancelRunsNothingAndKeepsTheStoredFlag) {
  write_stub();
  operation_values().print.boolean_remove = 1;
  g_answer = 0;
  select({a_, b_, c_});
  const int32_t total = rec_totlen(model_buffer);
  EXPECT_EQ(boolean_multiple_join_run(), 0);
  EXPECT_EQ(g_asked_remove, 1) << "the question starts from STG_BOOL_REMOVE";
  EXPECT_TRUE(args().empty());
  EXPECT_EQ(rec_totlen(model_buffer), total);
  EXPECT_EQ(operation_values().print.boolean_remove, 1);
  std::string name;
  EXPECT_EQ(undo_history().UndoName(&name), 0) << name;
}

TEST_F(BooleanMultipleTest, OkStoresTheFlagAndJoinsTheShells) {
  write_copying_stub();
  operation_values().print.boolean_remove = 1;
  g_answer = 1;
  select({a_, b_});
  static int32_t* shown = nullptr;
  shown = nullptr;
  boolean_dialog_hooks().show_result = [](int32_t* result) { shown = result; };
  EXPECT_EQ(boolean_multiple_join_run(), 1);
  boolean_dialog_hooks().show_result = nullptr;
  EXPECT_FALSE(args().empty());
  EXPECT_EQ(operation_values().print.boolean_remove, 0);
  EXPECT_NE(shown, nullptr) << "the joined model is shown";
  EXPECT_FALSE(box_shown("Empty boolean result"));
}


// The repair of the joined shells runs with its own gap settings and puts
// the user's back; the orientation question comes at most once.
TEST_F(BooleanMultipleTest, TheJoinPutsTheGapSettingsBack) {
  write_copying_stub();
  g_answer = 1;
  RepairValues& rv = operation_values().repair;
  rv.fix_gap_fill = 0;
  rv.gap_fill_tolerance = 5.0f;
  rv.gap_stitch_tolerance = 0.3f;
  select({a_, b_, c_});
  collected_boxes().clear();
  boolean_dialog_hooks().show_result = [](int32_t*) {};
  EXPECT_EQ(boolean_multiple_join_run(), 1);
  boolean_dialog_hooks().show_result = nullptr;
  EXPECT_EQ(rv.fix_gap_fill, 0);
  EXPECT_FLOAT_EQ(rv.gap_fill_tolerance, 5.0f);
  EXPECT_FLOAT_EQ(rv.gap_stitch_tolerance, 0.3f);
  int asked = 0;
  for (const std::string& b : collected_boxes())
    asked += b.find("may not be oriented correctly") != std::string::npos;
  EXPECT_LE(asked, 1);
}

// The connect window's picks without the window.
int g_three_way = 2;

class ConnectPickTest : public BooleanDialogTest {
 protected:
  void SetUp() override {
    BooleanDialogTest::SetUp();
    ShellServices s = shell_services();
    s.msg_box_yes_no_cancel = [](const char* text) {
      collected_boxes().emplace_back(text);
      return g_three_way;
    };
    shell_services_install(s);
    connect_forget_parts();
  }
  void TearDown() override {
    connect_forget_parts();
    BooleanDialogTest::TearDown();
  }
  static void at_node(Off rec) {
    selection_set(node(rec));
    current_node = node(rec);
  }
};

TEST_F(ConnectPickTest, AConnectorThatIsNoPinAsksTheThreeWayQuestion) {
  struct Case {
    int answer;
    int result;
    bool taken;
  };
  // Yes picks again, No takes the model, Cancel ends the window.
  for (const Case& c : {Case{1, 3, false}, Case{0, 0, true}, Case{2, 4, false}}) {
    connect_forget_parts();
    collected_boxes().clear();
    g_three_way = c.answer;
    at_node(c_);
    EXPECT_EQ(connect_pick_connector(), c.result) << c.answer;
    EXPECT_TRUE(box_shown("The selected connector is not a Primitive.")) << c.answer;
    EXPECT_EQ(operand_slots().shell[2].node == node(c_), c.taken) << c.answer;
    EXPECT_EQ(colour(at(c_)) == part_colour(2), c.taken) << c.answer;
  }
}

TEST_F(ConnectPickTest, HolePickedAsTheConnectorModelSwapsAndOkNeedsAllThree) {
  at_node(a_);
  EXPECT_EQ(connect_pick_part(0, true), 0);
  at_node(b_);
  EXPECT_EQ(connect_pick_part(1, true), 0);
  EXPECT_FALSE(connect_parts_set());
  at_node(b_);
  EXPECT_EQ(connect_pick_part(0, true), 2);
  EXPECT_EQ(connect_part_label(0), "B");
  EXPECT_EQ(connect_part_label(1), "A");
  EXPECT_EQ(colour(at(b_)), part_colour(0));
  g_three_way = 0;
  at_node(c_);
  EXPECT_EQ(connect_pick_connector(), 0);
  EXPECT_TRUE(connect_parts_set());
  connect_forget_parts();
  EXPECT_EQ(colour(at(a_)), before_[0]);
  EXPECT_EQ(colour(at(c_)), before_[2]);
  EXPECT_EQ(connect_part_label(2), "Please select");
}


TEST_F(ConnectPickTest, AnEmptyResultShowsItsMessageAndRestoresTheColours) {
  write_stub();
  g_three_way = 0;
  at_node(a_);
  connect_pick_part(0, true);
  at_node(b_);
  connect_pick_part(1, true);
  at_node(c_);
  connect_pick_connector();
  ASSERT_TRUE(connect_parts_set());
  const int32_t total = rec_totlen(model_buffer);
  EXPECT_EQ(connect_dialog_run(1.1f), 0);
  EXPECT_TRUE(box_shown("Empty Connect result"));
  EXPECT_EQ(rec_totlen(model_buffer), total);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(colour(at(std::array<Off, 3>{a_, b_, c_}[i])), before_[i]) << i;
  EXPECT_FALSE(connect_parts_set());
  EXPECT_FLOAT_EQ(connect_hole_scale(), 1.1f);
}

}  // namespace

}  // namespace dialogs_boolean_dialog_test
