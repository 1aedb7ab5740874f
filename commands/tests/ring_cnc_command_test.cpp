// Tools > Ring CNC...: disabled until its parameters dialog is installed;
// then the dialog's values and the chosen path reach the writer.
#include "commands/ring_cnc_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "model/model_list.h"
#include "model/ops/ring_cnc.h"
#include "model/ops/tests/surface_trim_fixture.h"
#include "model/selection.h"

namespace commands_ring_cnc_command_test {

namespace {

std::string g_path, g_name;

class RingCncCommand : public SurfaceTrimTest {
 protected:
  void TearDown() override {
    ring_cnc_hooks_reset();
    if (!g_path.empty()) std::filesystem::remove(g_path);
    SurfaceTrimTest::TearDown();
  }
};

TEST_F(RingCncCommand, RunsTheDialogThenWritesTheChosenFile) {
  const Off g = add_group("part");
  const Off s = add_surface(g, BEZ_CTRL3, 4, 4, [](int r, int c, float p[3]) {
    p[0] = static_cast<float>(r), p[1] = 0, p[2] = static_cast<float>(c);
  });
  build_list();
  selection_set(model_node_find(at(s)));
  current_node = model_node_find(at(s));
  EXPECT_FALSE(ring_cnc_enabled());
  EXPECT_EQ(OnRingCnc(), 0);

  ring_cnc_hooks().run_dialog = [](RingCncParams* p) {
    EXPECT_EQ(p->points_per_segment, 4);
    EXPECT_EQ(p->step_angle, 2.0f);
    p->output_type = kRingAbsolute;
    return 1;
  };
  g_path = (std::filesystem::temp_directory_path() / ("rv_ring_cmd_" + std::to_string(::getpid()) + ".anc"))
               .string();
  ring_cnc_hooks().choose_path = [](const std::string&, const std::string& name, std::string* path) {
    g_name = name;
    *path = g_path;
    return true;
  };
  ASSERT_TRUE(ring_cnc_enabled());
  ASSERT_EQ(OnRingCnc(), 1);
  EXPECT_EQ(g_name, "Untitled");
  std::ifstream in(g_path);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "X   1.000 Y   0.000 ");
}

}  // namespace

}  // namespace commands_ring_cnc_command_test
