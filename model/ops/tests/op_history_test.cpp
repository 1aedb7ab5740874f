#include "model/op_history.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/header_fields.h"
#include "core/records.h"
#include "model/ops/tests/model_tree_fixture.h"

namespace model_ops_op_history_test {

namespace {

class OpHistory : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    op_history_reset();
  }
  void TearDown() override {
    op_history_reset();
    ModelTreeTest::TearDown();
  }
  // The command run on group g as the commands do: snapshot, rebuild, mark.
  static void run(Off g, int32_t command) {
    op_history_begin(at(g), nullptr, command);
    op_history_mark(at(g), nullptr);
  }
};

TEST_F(OpHistory, StatusBytesAreTheWordsOwnBytesLowFirst) {
  const Off g = add_group("g");
  set_op_status(at(g), 0x04030201u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(get_op_status_byte(at(g), k), k + 1);
  EXPECT_EQ(get_op_status_byte(at(g), 4), 0);
  // A short header has no status: reads give 0, writes change nothing.
  std::vector<int32_t> small(20, 0);
  init_record(small.data(), POLYG3, FACE);
  EXPECT_FALSE(record_has_op_status(small.data()));
  EXPECT_EQ(get_op_status(small.data()), 0u);
}

TEST_F(OpHistory, RepairAfterRemoveSelfIntersectionsAndBack) {
  const Off g = add_group("part");
  run(g, op_cmd::ID_SOLID_REMOVESELF);
  EXPECT_EQ(get_op_status_byte(at(g), 0), 0x02);
  run(g, op_cmd::ID_REPAIR);
  EXPECT_EQ(get_op_status_byte(at(g), 0), 0x0E);
  run(g, op_cmd::ID_SOLID_REMOVESELF);
  EXPECT_EQ(get_op_status_byte(at(g), 0), 0x06);
  run(g, op_cmd::ID_VERIFY);
  EXPECT_EQ(get_op_status_byte(at(g), 0), 0x07);
}

TEST_F(OpHistory, EachCommandSetsItsBit) {
  struct Row {
    int32_t command;
    uint32_t bits;
  };
  const Row rows[] = {
      {op_cmd::ID_VERIFY, 0x01},           {op_cmd::ID_SOLID_AUTOREPAIR, 0x01},
      {op_cmd::ID_REPAIR, 0x04},           {op_cmd::ID_OFFSET, 0x20},
      {op_cmd::ID_SHELL, 0x40},            {op_cmd::ID_CURVE_CUTTER, 0x80},
      {op_cmd::ID_CONNECT_MODELS, 0x0100}, {op_cmd::ID_EXTRUDE_ICSURF, 0x0200},
      {op_cmd::ID_DRAIN_HOLE, 0x0400},     {op_cmd::ID_BOOLEAN, 0x0800},
      {op_cmd::ID_BOOLEAN_MULTIPLE, 0x1000}, {op_cmd::ID_STL_EXTRUDE, 0x2000},
      {op_cmd::ID_TRUETYPE_TEXT, 0x4000},  {op_cmd::ID_FIXMODEL_CHECKTHINWALLS, 0x8000},
      {op_cmd::ID_PARTING, 0x010000},      {20000, 0},
  };
  for (const Row& r : rows) {
    const Off g = add_group("g");
    run(g, r.command);
    EXPECT_EQ(get_op_status(at(g)), r.bits) << r.command;
  }
}

TEST_F(OpHistory, BooleanOfTwoGroupsMarksBothAndKeepsTheirNumbers) {
  const Off a = add_group("a"), b = add_group("b");
  set_record_group_number(at(a), 4);
  set_record_group_number(at(b), 9);
  set_group_word74(at(a), 17);
  set_op_status(at(a), OPS_VERIFIED);
  op_history_begin(at(a), at(b), op_cmd::ID_BOOLEAN);
  // The operation rebuilds the groups: the results are fresh ones.
  const Off ra = add_group("result a"), rb = add_group("result b");
  set_record_group_number(at(ra), 1);
  op_history_mark(at(ra), at(rb));
  EXPECT_EQ(get_op_status(at(ra)), uint32_t{OPS_VERIFIED | OPS_BOOLEAN});
  EXPECT_EQ(get_op_status(at(rb)), uint32_t{OPS_BOOLEAN});
  EXPECT_EQ(get_record_group_number(at(ra)), 4);
  EXPECT_EQ(get_record_group_number(at(rb)), 9);
  EXPECT_EQ(get_group_word74(at(ra)), 17);
}

TEST_F(OpHistory, NullOperandsRestoreAZeroStatus) {
  const Off r = add_group("r");
  set_op_status(at(r), 0xFFu);
  set_record_group_number(at(r), 3);
  op_history_begin(nullptr, nullptr, op_cmd::ID_SHELL);
  op_history_mark(at(r), nullptr);
  EXPECT_EQ(get_op_status(at(r)), uint32_t{OPS_HOLLOWED});
  EXPECT_EQ(get_record_group_number(at(r)), 0);
}

TEST_F(OpHistory, ResultsThatAreNoGroupAreLeftAlone) {
  const Off g = add_group("g");
  const Off p = add_polyhd(g, 2);
  const std::vector<int32_t> before(at(p), at(p) + rec_totlen(at(p)));
  op_history_begin(at(g), nullptr, op_cmd::ID_VERIFY);
  op_history_mark(at(p), nullptr);
  EXPECT_EQ(std::vector<int32_t>(at(p), at(p) + rec_totlen(at(p))), before);
}

TEST_F(OpHistory, SplitShellFlagOfMeshGroups) {
  const Off plain = add_group("plain");
  const Off mesh = add_group("mesh", ICKTXT);
  set_op_status(at(plain), OPS_SPLIT);
  EXPECT_FALSE(model_has_flagged_icktxt());
  set_op_status(at(mesh), OPS_SPLIT);
  EXPECT_TRUE(model_has_flagged_icktxt());
}

}  // namespace

}  // namespace model_ops_op_history_test
