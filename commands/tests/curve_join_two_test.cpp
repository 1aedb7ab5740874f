#include "commands/curve_join_two.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tests/file_test_util.h"
#include "core/tests/record_fixture.h"

namespace commands_curve_join_two_test {

namespace {

class JoinTwoCurves : public FileTest {
 protected:
  JoinTwoCurves() : FileTest("curve_join_two_test", {192, 2135}) {}
};

// Refusals before any pick: the record and its set are checked first.
TEST_F(JoinTwoCurves, RefusedBeforeAnyPick) {
  model_buffer = init_model_arena(1 << 16);
  ASSERT_NE(model_buffer, nullptr);
  const Words one = point_list(POLYL3, PDATA, 12, {0, 0, 0, 1, 0, 0});
  const Words model = node_list(ROOT, 99, {node_list(GROUP, 99, {node_list(TMPSET, 99, {one})})});
  std::copy(model.begin(), model.end(), model_buffer);
  int32_t* group = rec_data(model_buffer);
  int32_t* set = rec_data(group);
  const struct {
    const char* what;
    int32_t* record;
    std::string box;
  } cases[] = {
      {"no record", nullptr, "M192"},
      {"a group", group, "M192"},
      {"a set of one curve", set, "M2135"},
      {"its curve", rec_data(set), "M2135"},
  };
  for (const auto& c : cases) {
    g_boxes.clear();
    EXPECT_EQ(join_two_curves(c.record), nullptr) << c.what;
    EXPECT_EQ(g_boxes, std::vector<std::string>{c.box}) << c.what;
    EXPECT_EQ(Words(model_buffer, model_buffer + model.size()), model) << c.what;
  }
}

}  // namespace

}  // namespace commands_curve_join_two_test
