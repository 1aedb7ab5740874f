// A VDA-FS file written from a DXF model, opened from the command line under
// Xvfb: the tree lists it and the view takes its name.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/tests/program_on_screen.h"
#include "core/alloc.h"
#include "formats/vdafs_write.h"
#include "model/io/file_input.h"
#include "model/io/input_merge.h"
#include "model/ops/model_init.h"
#include "model/model_list.h"

namespace app_vdafs_open_gui_test {

using namespace gui_test;

namespace {

class VdafsOpenGui : public ProgramOnScreen {};

const std::vector<std::string> kCoreKeys = {"GDK_CORE_DEVICE_EVENTS=1"};

// The root item's icon as the tree draws it.
constexpr Rgb kRootIcon{177, 213, 159};

// The DXF model opened as File > Open opens it, written as VDA-FS; the
// number of CURVE elements written, -1 when the model did not open.
int write_vda_of(const std::string& dxf, const fs::path& vda) {
  model_init();
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  if (!processfile(dxf, &result, &short_name, &base_name, &records)) return -1;
  if (!merge_input_into_model(1, result, nullptr, short_name, base_name, "", "", records))
    return -1;
  const int written = write_vdafs_file(model_buffer, "linetest", vda);
  model_release_meshes();
  return written ? vdafs_last_write().curves : -1;
}

TEST_F(VdafsOpenGui, LineTestWrittenAsVdafsShowsInTheTreeAndTheView) {
  const fs::path vda = dir_ / "linetest.vda";
  ASSERT_EQ(write_vda_of(data("assimp/dxf/lineTest.dxf"), vda), 1);

  Program run(dir_, {vda.string()}, true, kCoreKeys);
  ASSERT_NE(run.wait_window("Morvel Pro"), 0u) << run.log();
  // A new user may be asked for the part's units first: answered when it
  // comes before the program is quiet.
  if (until_done_or_quiet(run.pid(), [] { return g_x->find_window("Choose units for part") != 0; },
                          std::chrono::milliseconds(2000), 15))
    answer_units(15);
  EXPECT_EQ(g_x->find_window("Choose units for part"), 0u);
  ASSERT_NE(run.wait_window("Morvel Pro - linetest"), 0u) << run.log();

  const Shot shot = g_x->settled_screenshot(20);
  EXPECT_TRUE(shot.save_png(dir_ / "screen.png"));
  // The Model Tree bar shows the root item with its icon, and the curve
  // group's item below it.
  EXPECT_GE(shot.leftmost(kRootIcon, 60, 400), 0);
  EXPECT_LT(shot.leftmost(kRootIcon, 60, 400), 300);
  EXPECT_GT(shot.count_colours(30, 98, 150, 118), 3);
  // The view belongs to the opened file: its name is in the frame's title.
  EXPECT_NE(g_x->find_window("Morvel Pro - linetest"), 0u);

  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace

}  // namespace app_vdafs_open_gui_test
