#include "dialogs/slice_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/header_fields.h"
#include "app/slice_dialog_hooks.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "model/ops/support_ops.h"
#include "model/ops/tests/model_tree_fixture.h"

namespace dialogs_slice_dialog_test {

namespace {

std::vector<std::string> g_warned;
int warn(const char* text) {
  g_warned.emplace_back(text);
  return 1;
}

class SliceDialogTest : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    g_warned.clear();
    ShellServices s = shell_services_headless();
    s.msg_box_warn = warn;
    shell_services_install(s);
  }
  void TearDown() override {
    shell_services_install(shell_services_headless());
    ModelTreeTest::TearDown();
  }
};

}  // namespace

TEST_F(SliceDialogTest, PartsAndSupportsAreToldApart) {
  const Off part = add_group("Part");
  add_polyhd(part, 4);
  // A support group: flagged, or holding a volume support.
  const Off support = add_group("Supports");
  add_polyhd(support, 4);
  set_record_word22_bit0(at(support), 1);
  const Off volume = add_group("Volume");
  set_record_word20(at(add_polyhd(volume, 4)), kKindVolumeSupport);
  const Off curves = add_group("Curves");
  add_curve_set(curves, 4);
  const Off empty = add_group("Empty");
  struct Case {
    const char* what;
    Off rec;
    int role;
    bool explain;
    int result;
    std::vector<std::string> warned;
  } cases[] = {
      {"a part as part", part, kSlicePart, true, 0, {}},
      {"a part as support", part, kSliceSupport, false, 3, {"Please select a support node."}},
      {"a support as support", support, kSliceSupport, true, 0, {}},
      {"a support as part", support, kSlicePart, false, 3, {"Please select a shell."}},
      {"a volume support as support", volume, kSliceSupport, false, 0, {}},
      {"curves", curves, kSlicePart, true, 3, {"Please select an STL model."}},
      {"curves, unexplained", curves, kSlicePart, false, 3, {}},
      {"an empty group", empty, kSliceSupport, true, 3, {"The selected model has no data."}},
  };
  for (const Case& c : cases) {
    g_warned.clear();
    EXPECT_EQ(slice_selection_check(at(c.rec), c.role, c.explain), c.result) << c.what;
    EXPECT_EQ(g_warned, c.warned) << c.what;
  }
}

TEST_F(SliceDialogTest, NothingIsChosenWhileTheDialogIsClosed) {
  EXPECT_EQ(slice_chosen_part(), nullptr);
  EXPECT_EQ(slice_chosen_support(), nullptr);
}

TEST_F(SliceDialogTest, TheGroupLevelStepComesFirst) {
  const Off part = add_group("Part");
  add_polyhd(part, 4);
  build_list();
  ModelNode* const saved = current_node;
  current_node = model_node_find(at(part));
  ASSERT_NE(current_node, nullptr);
  static int answer = 0, asked = 0;
  SliceDialogHooks& h = slice_dialog_hooks();
  const auto saved_step = h.group_level;
  h.group_level = [] {
    ++asked;
    return answer;
  };
  for (const int a : {0, 1}) {
    answer = a, asked = 0;
    g_warned.clear();
    int32_t* rec = nullptr;
    EXPECT_EQ(validate_slice_selection(kSliceSupport, true, &rec), 3) << a;
    EXPECT_EQ(asked, 1) << a;
    // A declined step refuses quietly; past it, the part is refused as support.
    EXPECT_EQ(g_warned.size(), a == 0 ? 0u : 1u) << a;
    EXPECT_EQ(validate_slice_selection(kSlicePart, true, &rec), a == 0 ? 3 : 0) << a;
    EXPECT_EQ(rec, a == 0 ? nullptr : at(part)) << a;
  }
  current_node = nullptr;
  EXPECT_EQ(validate_slice_selection(kSlicePart, true, nullptr), 3) << "no current node";
  h.group_level = saved_step;
  current_node = saved;
}

}  // namespace dialogs_slice_dialog_test
