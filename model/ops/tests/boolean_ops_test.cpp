// Booleans with a stub meshcsg: a shell script in a temporary program folder
// that logs its arguments and copies fixture exchange files to its outputs.
#include "model/ops/boolean_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/folder_registry.h"
#include "core/header_fields.h"
#include "core/shell.h"
#include "core/tests/record_fixture.h"
#include "mesh/exchange.h"
#include "mesh/mesh_context.h"
#include "mesh/triangles.h"
#include "model/entity_kinds.h"
#include "model/operation_values.h"
#include "model/selection.h"
#include "model/ops/support_ops.h"
#include "model/temp_files.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "model/ops/tests/tool_sandbox.h"
#include "model/io/tool_runner.h"
#include "model/io/triangle_collect.h"
#include "model/triangle_topology.h"

namespace model_ops_boolean_ops_test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string>& g_boxes = collected_boxes();

class BooleanTest : public ToolModelTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(enter_sandbox("rv_boolean", {"fix"}));
    install_collecting_boxes(false);
    saved_tolerance_ = operation_values().print.boolean_tolerance;
    write_stub(0);
  }
  void TearDown() override {
    operation_values().print.boolean_tolerance = saved_tolerance_;
    free_contexts(model_buffer);
    leave_sandbox();
    ModelTreeTest::TearDown();
  }

  // meshcsg: logs its arguments; copies fix/out.cvl to -o, or with -4
  // fix/out<i>.cvl to the four indexed outputs.
  void write_stub(int code) {
    const fs::path p = base_ / "program" / "meshcsg";
    const std::string fix = (base_ / "fix").string();
    std::ofstream(p) << "#!/bin/sh\n"
                     << "printf '%s\\n' \"$@\" >> '" << (base_ / "args.log").string() << "'\n"
                     << "out=; four=0\n"
                     << "while [ $# -gt 0 ]; do case \"$1\" in\n"
                     << "  -o) out=\"$2\"; shift;; -4) four=1;;\n"
                     << "esac; shift; done\n"
                     << "if [ $four = 1 ]; then for i in 0 1 2 3; do\n"
                     << "  [ -f '" << fix << "'/out$i.cvl ] && cp '" << fix << "'/out$i.cvl \"${out%.cvl}$i.cvl\"\n"
                     << "done; else\n"
                     << "  [ -f '" << fix << "/out.cvl' ] && cp '" << fix << "/out.cvl' \"$out\"\n"
                     << "fi\n"
                     << "exit " << code << "\n";
    ::chmod(p.c_str(), 0755);
  }
  // An exchange file of n triangles (an empty file for n 0).
  void fixture(const std::string& name, int n) {
    const fs::path path = base_ / "fix" / name;
    std::ofstream(path).close();
    if (n == 0) return;
    MeshContext* ctx = mesh_context_new();
    TriCell* list = nullptr;
    int count = 0;
    // A model made for the purpose and taken away again.
    const Off g = add_model("fixture", n, 100);
    ASSERT_EQ(icktxt_collect_triangles(at(g), &list, &count, nullptr), 1);
    ASSERT_EQ(tri_exchange_write(list, path, 0, 0), 1);
    trilist_free(&list, ctx);
    mesh_context_free(ctx);
    release_group_mesh_topology(at(g));
    delete_record(at(g), model_buffer);
  }
  static bool has_run(const std::vector<std::string>& a, const std::vector<std::string>& run) {
    return std::search(a.begin(), a.end(), run.begin(), run.end()) != a.end();
  }
  static std::vector<int32_t*> groups() { return child_records(model_buffer); }

  float saved_tolerance_ = 0.1f;
};

TEST_F(BooleanTest, UnionReplacesBothOperandsByOneGroupInTheFirstOperandsColour) {
  fixture("out.cvl", 6);
  const Off a = add_model("Part1 (Boolean)", 2);
  const Off b = add_model("Part2", 3, 10);
  const float red[3] = {1, 0, 0};
  entity_set_color_tree(at(a), red);
  add_model("Other", 1, 20);
  BooleanOperands ops;
  ops.a = at(a);
  ops.b = at(b);
  std::vector<int32_t*> made;
  int32_t* r = boolean_run(BOOLEAN_UNION, 1, 1, ops, "Boolean", &made);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(get_record_name(r), "Part1+Part2 (Boolean)");
  EXPECT_EQ(rec_subtype(r), ICKTXT);
  EXPECT_EQ(icktxt_triangle_count(r), 6);
  EXPECT_EQ(get_record_word20(r + rec_headlen(r)), kKindBoolean);
  float rgb[3];
  int flags = 0;
  entity_get_appearance(r, rgb, &flags);
  EXPECT_EQ(rgb[0], 1.0f);
  EXPECT_EQ(rgb[1], 0.0f);
  const std::vector<int32_t*> g = groups();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_STREQ(get_record_name(g[0]), "Other");
  EXPECT_EQ(g[1], r);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0], r);
  EXPECT_TRUE(temp_files().empty());
  const std::vector<std::string> v = args();
  EXPECT_TRUE(has_run(v, {"-Fm", "-Em", "-V7"}));
  EXPECT_TRUE(has_run(v, {"-Om", "-a0", "-b0", "-I", "-J", "-m"}));
}

TEST_F(BooleanTest, DifferenceWritesTheFirstOperandReversed) {
  fixture("out.cvl", 2);
  BooleanOperands ops;
  ops.a = at(add_model("A", 2));
  ops.b = at(add_model("B", 2, 10));
  int32_t* r = boolean_run(BOOLEAN_DIFFERENCE, 0, 1, ops, "Boolean", nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(get_record_name(r), "A-B (Boolean)");
  EXPECT_TRUE(has_run(args(), {"-a1", "-b0"}));
  EXPECT_EQ(groups().size(), 3u);  // operands kept without remove
}

TEST_F(BooleanTest, CutPassesTheToleranceAndKeepsTwoPieces) {
  for (int i = 0; i < 4; ++i) fixture("out" + std::to_string(i) + ".cvl", i + 1);
  operation_values().print.boolean_tolerance = 0.25f;
  BooleanOperands ops;
  ops.a = at(add_model("A", 2));
  ops.b = at(add_model("Cutter", 2, 10));
  std::vector<int32_t*> made;
  ASSERT_NE(boolean_run(BOOLEAN_CUT, 1, 1, ops, "Boolean", &made), nullptr);
  EXPECT_TRUE(has_run(args(), {"-4", "-t8", "-u", "0.250000"}));
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(icktxt_triangle_count(made[0]), 1);
  EXPECT_EQ(icktxt_triangle_count(made[1]), 3);
  EXPECT_STREQ(get_record_name(made[0]), "A.out (Boolean)");
  EXPECT_STREQ(get_record_name(made[1]), "A.in (Boolean)");
  // Only the first operand goes.
  const std::vector<int32_t*> g = groups();
  ASSERT_EQ(g.size(), 3u);
  EXPECT_STREQ(get_record_name(g[0]), "Cutter");
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(BooleanTest, IntersectionInsertsFourInOrderOrNothingWhenOneIsEmpty) {
  for (int i = 0; i < 4; ++i) fixture("out" + std::to_string(i) + ".cvl", i + 1);
  BooleanOperands ops;
  ops.a = at(add_model("A", 2));
  ops.b = at(add_model("B", 2, 10));
  std::vector<int32_t*> made;
  ASSERT_NE(boolean_run(BOOLEAN_INTERSECT, 0, 1, ops, "Boolean", &made), nullptr);
  EXPECT_EQ(boolean_left_empty(), 0);
  ASSERT_EQ(made.size(), 4u);
  const char* names[] = {"A.out (Boolean)", "A.in (Boolean)", "B.out (Boolean)", "B.in (Boolean)"};
  const int counts[] = {1, 3, 4, 2};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(get_record_name(made[static_cast<std::size_t>(i)]), names[i]);
    EXPECT_EQ(icktxt_triangle_count(made[static_cast<std::size_t>(i)]), counts[i]);
  }

  free_contexts(model_buffer);
  model_list_reset();
  core_memory_reset();
  model_init();
  model_block_init();
  fixture("out2.cvl", 0);
  ops.a = at(add_model("A", 2));
  ops.b = at(add_model("B", 2, 10));
  const int32_t words = rec_totlen(model_buffer);
  EXPECT_EQ(boolean_run(BOOLEAN_INTERSECT, 1, 1, ops, "Boolean", &made), nullptr);
  EXPECT_EQ(boolean_left_empty(), 1);
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(rec_totlen(model_buffer), words);
  EXPECT_EQ(groups().size(), 2u);
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(BooleanTest, FailuresLeaveTheModelAndAnEmptyTemporaryFolder) {
  struct Case {
    const char* what;
    int exit_code;
    bool output;
  };
  for (const Case& c : {Case{"tool fails", 1, true}, Case{"no output written", 0, false},
                        Case{"unreadable output", 0, true}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(base_ / "fix");
    fs::create_directories(base_ / "fix");
    write_stub(c.exit_code);
    if (c.output) fixture("out.cvl", 2);
    if (std::string(c.what) == "unreadable output")
      std::ofstream(base_ / "fix" / "out.cvl") << "not an exchange file";
    free_contexts(model_buffer);
    model_list_reset();
    core_memory_reset();
    model_init();
    model_block_init();
    BooleanOperands ops;
    ops.a = at(add_model("A", 2));
    ops.b = at(add_model("B", 2, 10));
    const int32_t words = rec_totlen(model_buffer);
    EXPECT_EQ(boolean_run(BOOLEAN_UNION, 1, 1, ops, "Boolean", nullptr), nullptr);
    EXPECT_EQ(boolean_left_empty(), 0);
    EXPECT_EQ(rec_totlen(model_buffer), words);
    EXPECT_EQ(groups().size(), 2u);
    EXPECT_EQ(icktxt_triangle_count(groups()[0]), 2);
    EXPECT_TRUE(temp_files().empty());
  }
}

TEST_F(BooleanTest, RootOperandIsRefused) {
  BooleanOperands ops;
  ops.a = model_buffer;
  ops.b = at(add_model("B", 2));
  EXPECT_EQ(boolean_run(BOOLEAN_UNION, 1, 1, ops, "Boolean", nullptr), nullptr);
  EXPECT_FALSE(fs::exists(base_ / "args.log"));
}

TEST(BooleanNames, NamesAndReversalByOperation) {
  std::string n[4];
  int ra = -1, rb = -1;
  boolean_result_names(BOOLEAN_INTERSECT, "Part1 (Boolean)", "Part2", n, &ra, &rb, "Boolean");
  EXPECT_EQ(n[0], "Part1.out (Boolean)");
  EXPECT_EQ(n[1], "Part2.in (Boolean)");
  EXPECT_EQ(n[2], "Part1.in (Boolean)");
  EXPECT_EQ(n[3], "Part2.out (Boolean)");
  EXPECT_EQ(ra, 0);
  EXPECT_EQ(rb, 0);
  boolean_result_names(BOOLEAN_DIFFERENCE_DETACHED, "A", "B", n, &ra, &rb, "Boolean");
  EXPECT_EQ(n[0], "A-B (Boolean)");
  EXPECT_EQ(ra, 1);
  const std::vector<fs::path> outs = boolean_output_paths("/t/RVboolean3000.cvl");
  ASSERT_EQ(outs.size(), 4u);
  EXPECT_EQ(outs[0], fs::path("/t/RVboolean30000.cvl"));
  EXPECT_EQ(outs[3], fs::path("/t/RVboolean30003.cvl"));
}

}  // namespace

namespace {

class MultipleJoinTest : public BooleanTest {};

TEST_F(MultipleJoinTest, JoinsTheSelectionAndLeavesNoTemporaryFiles) {
  fixture("out.cvl", 5);
  const Off a = add_model("A", 2);
  const Off b = add_model("B", 2, 10);
  const Off c = add_model("C", 2, 20);
  build_list();
  for (Off o : {a, b, c}) selection_add(model_node_find(at(o)));
  int32_t* r = boolean_multiple_join(BOOLEAN_UNION, 1, 1, "Boolean");
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(get_record_name(r), "Multiple selection (Boolean)");
  EXPECT_EQ(icktxt_triangle_count(r), 5);
  EXPECT_EQ(groups().size(), 1u);
  EXPECT_EQ(selection_count(), 0);
  int runs = 0;
  for (const std::string& s : args()) runs += s == "-f";
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(MultipleJoinTest, FailedJoinKeepsTheSelectionAndLeavesNoFiles) {
  write_stub(1);
  const Off a = add_model("A", 2);
  const Off b = add_model("B", 2, 10);
  build_list();
  for (Off o : {a, b}) selection_add(model_node_find(at(o)));
  const int32_t words = rec_totlen(model_buffer);
  EXPECT_EQ(boolean_multiple_join(BOOLEAN_UNION, 1, 1, "Boolean"), nullptr);
  EXPECT_EQ(rec_totlen(model_buffer), words);
  EXPECT_EQ(selection_count(), 2);
  EXPECT_TRUE(temp_files().empty());
}

}  // namespace

namespace {

class SplitTest : public BooleanTest {
 protected:
  void SetUp() override {
    BooleanTest::SetUp();
    BooleanSplitValues& v = boolean_split_values();
    v = BooleanSplitValues{};
    v.group_a = 7;
    v.group_b = 8;
    v.cut_direction = 5;
    v.cutter_box_set = true;
    const float box[6] = {0, 0, 0, 1, 5, 1};  // thinner in x: sides told along x
    std::copy(box, box + 6, v.cutter_box);
  }
  void TearDown() override {
    boolean_split_values() = BooleanSplitValues{};
    BooleanTest::TearDown();
  }
};

TEST_F(SplitTest, EachPieceIsClosedWithItsOwnCapAndSidesGoByTheCompareAxis) {
  fixture("out0.cvl", 3);  // reaches further along x: side a
  fixture("out1.cvl", 0);
  fixture("out2.cvl", 1);
  fixture("out3.cvl", 2);  // the cap
  BooleanOperands ops;
  ops.a = at(add_model("A", 2));
  ops.b = at(add_model("Cutter", 2, 10));
  std::vector<int32_t*> made;
  int32_t* r = boolean_run(BOOLEAN_SPLIT, 1, 1, ops, "Split", &made);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(r, made[1]);
  EXPECT_STREQ(get_record_name(made[0]), "a-A (Split)");
  EXPECT_EQ(icktxt_triangle_count(made[0]), 5);
  EXPECT_EQ(get_record_group_number(made[0]), 7);
  EXPECT_STREQ(get_record_name(made[1]), "b-A (Split)");
  EXPECT_EQ(icktxt_triangle_count(made[1]), 3);
  EXPECT_EQ(get_record_group_number(made[1]), 8);
  std::vector<int32_t> kinds;
  rec_for_each_child(made[1], [&](const int32_t* c) {
    kinds.push_back(get_record_word20(c));
    return true;
  });
  EXPECT_EQ(kinds, (std::vector<int32_t>{kKindBoolean, kKindSplitCap}));
  EXPECT_EQ(groups().size(), 3u);  // the cutter and the two pieces
  EXPECT_TRUE(has_run(args(), {"-a0", "-b0", "-4"}));
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(SplitTest, ACutterThatMissesNamesTheModelAsThePieceOfItsSide) {
  for (int i = 0; i < 4; ++i) fixture("out" + std::to_string(i) + ".cvl", 0);
  BooleanOperands ops;
  const Off a = add_model("A", 2);
  ops.a = at(a);
  ops.b = at(add_model("Cutter", 2, 10));
  EXPECT_EQ(boolean_run(BOOLEAN_SPLIT, 1, 1, ops, "Split", nullptr), nullptr);
  EXPECT_STREQ(get_record_name(at(a)), "a-A (Split)");
  EXPECT_EQ(get_record_group_number(at(a)), 7);
  EXPECT_EQ(icktxt_triangle_count(at(a)), 2);

  boolean_split_values().cutter_box[0] = 5;  // starts beyond the model's maximum
  set_record_name(at(a), "A");
  EXPECT_EQ(boolean_run(BOOLEAN_SPLIT, 1, 1, ops, "Split", nullptr), nullptr);
  EXPECT_STREQ(get_record_name(at(a)), "b-A (Split)");
  EXPECT_EQ(get_record_group_number(at(a)), 8);
}

}  // namespace

namespace {

TEST_F(BooleanTest, VolumeSupportIsTrimmedByThePartNearIt) {
  fixture("out.cvl", 4);
  const Off part = add_model("Part", 2);
  const Off group = new_support_group(at(part), "Volume") - model_buffer;
  const Off support = add_polyhd(group, 3);
  set_record_word20(at(support), kKindVolume);
  int32_t* p = nullptr;
  int32_t* next = nullptr;
  EXPECT_EQ(volume_support_trim(at(support), &p, &next), 0);
  EXPECT_EQ(p, at(part));
  EXPECT_EQ(next, at(group));
  const int32_t* s = at(group) + rec_headlen(at(group));
  EXPECT_EQ(get_record_word20(s), kKindVolume);
  EXPECT_EQ(count_child_records(s), 4);
  // Points below the base block's top are raised by the step.
  const int32_t* f = s + rec_headlen(s);
  EXPECT_FLOAT_EQ(word_float(f[rec_headlen(f) + 2]), 0.1f);
  EXPECT_TRUE(has_run(args(), {"-a1", "-b0"}));
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(BooleanTest, FailedTrimLeavesTheSupport) {
  write_stub(1);
  const Off part = add_model("Part", 2);
  const Off group = new_support_group(at(part), "Volume") - model_buffer;
  const Off support = add_polyhd(group, 3);
  // Its faces (the cached box in the header may be refreshed).
  const std::vector<int32_t> before(at(support) + rec_headlen(at(support)), rec_end(at(support)));
  int32_t* next = nullptr;
  EXPECT_EQ(volume_support_trim(at(support), nullptr, &next), 0);
  EXPECT_EQ(next, nullptr);
  EXPECT_EQ(std::vector<int32_t>(at(support) + rec_headlen(at(support)), rec_end(at(support))),
            before);
}

TEST_F(BooleanTest, RelationsAndDistinctOperandLists) {
  const Off a = add_model("A", 1);
  const Off b = add_model("B", 1, 10);
  build_list();
  const int32_t* face = at(a) + rec_headlen(at(a));
  EXPECT_EQ(record_relation(model_buffer, at(a)), 1);
  EXPECT_EQ(record_relation(at(a), at(a)), 2);
  EXPECT_EQ(record_relation(face, at(a)), 2);
  EXPECT_EQ(record_relation(at(b), at(a)), 0);
  OperandSlots& s = operand_slots();
  s.list1 = {model_node_find(at(a))};
  s.shell[1].node = model_node_find(at(b));
  EXPECT_EQ(operand_lists_distinct(), 1);
  s.shell[1].node = model_node_find(at(a));
  EXPECT_EQ(operand_lists_distinct(), 0);
  s.list2 = {model_node_find(at(b))};
  EXPECT_EQ(operand_lists_distinct(), 1);
  s.list2.push_back(model_node_find(at(a)));
  EXPECT_EQ(operand_lists_distinct(), 0);
  operand_slots_clear();
  EXPECT_TRUE(s.list1.empty());
  EXPECT_EQ(s.shell[1].node, nullptr);
}

}  // namespace

namespace {

TEST_F(BooleanTest, ResultOfAFaceOperandJoinsTheFacesGroup) {
  fixture("out.cvl", 4);
  // Group G holds two faces; the first is operand A.
  const Off g = add_group("G");
  const Off p1 = add_polyhd(g, 2, 0, "A");
  set_record_word20(at(p1), 1);
  const Off p2 = add_polyhd(g, 3, 50, "Other");
  set_record_word20(at(p2), 1);
  ASSERT_EQ(ensure_icktxt(at(p1), at(g), ICKTXT_OBJECT_COLOUR, 0), 1);
  const Off b = add_model("B", 2, 10);
  build_list();
  BooleanOperands ops;
  ops.a = at(g) + rec_headlen(at(g));
  ops.b = at(b);
  std::vector<int32_t*> made;
  int32_t* r = boolean_run(BOOLEAN_UNION, 1, 1, ops, "Boolean", &made);
  ASSERT_NE(r, nullptr);
  const std::vector<int32_t*> top = groups();
  ASSERT_EQ(top.size(), 1u);  // B gone, no result group of its own
  EXPECT_EQ(top[0], at(g));
  EXPECT_EQ(get_record_listdepth(r), LEVEL_OBJECT);
  EXPECT_EQ(get_record_word20(r), kKindBoolean);
  EXPECT_EQ(icktxt_triangle_count(at(g)), 3 + 4);
  EXPECT_TRUE(temp_files().empty());
}

}  // namespace

}  // namespace model_ops_boolean_ops_test
