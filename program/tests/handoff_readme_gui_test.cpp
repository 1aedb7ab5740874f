// The README's way from a repaired model to a slicer, followed as a user
// follows it: the profile names the slicer (here a logging script written by
// the test) as the Objet Studio program, MorvelPro is started with -i (the
// edition with the Faceted menu) on a model with holes, Faceted > Verify...
// and Repair... close them, and Faceted > Objet Studio hands the model over.
// The script receives "-p" and a binary STL of the repaired model, closed
// (every edge shared by two facets); the file is gone once it ended.
//
// The menus are clicked where the window text module reports their items.
#include <gtest/gtest.h>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include "program/tests/menu_steps.h"

namespace program_handoff_readme_gui_test {

using namespace gui_test;
using window_text::Label;
using window_text::Shown;

namespace {

// The title of the edition's main window and message boxes.
constexpr const char* kProduct = "Tarvolund Marrant Veltra";

// Facets and unmatched edges of a binary STL file: an edge counts as
// matched when another facet has it the other way round, corners compared
// by their exact coordinates. Facets -1 when the file is no binary STL.
struct StlCheck {
  long facets = -1;
  long open_edges = 0;
};
StlCheck check_binary_stl(const fs::path& file) {
  const std::string bytes = read_text(file);
  StlCheck out;
  if (bytes.size() < 84) return out;
  uint32_t n = 0;
  std::memcpy(&n, bytes.data() + 80, 4);
  if (bytes.size() != 84 + 50ull * n) return out;
  using Corner = std::array<float, 3>;
  std::map<std::pair<Corner, Corner>, long> edges;  // directed edge -> count
  for (uint32_t i = 0; i < n; ++i) {
    Corner c[3];
    for (int k = 0; k < 3; ++k) std::memcpy(c[k].data(), bytes.data() + 84 + 50ull * i + 12 + 12 * k, 12);
    for (int k = 0; k < 3; ++k) ++edges[{c[k], c[(k + 1) % 3]}];
  }
  out.facets = n;
  for (const auto& [edge, count] : edges) {
    const auto back = edges.find({edge.second, edge.first});
    if (count != 1 || back == edges.end() || back->second != 1) out.open_edges += count;
  }
  return out;
}

class HandoffReadmeGui : public MenuSteps {};

}  // namespace

TEST_F(HandoffReadmeGui, RepairedModelReachesTheSlicerClosed) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path model = dir_ / "models" / "logo-holes.stl";
  fs::create_directories(model.parent_path());
  fs::copy_file(data("defects/logo-holes.stl"), model, fs::copy_options::overwrite_existing);

  // The slicer: keeps its arguments and a copy of the file it is given.
  const fs::path got = dir_ / "slicer";
  fs::create_directories(got);
  const fs::path script = dir_ / "bin" / "to-slicer";
  fs::create_directories(script.parent_path());
  std::ofstream(script) << "#!/bin/sh\n"
                           "printf '%s\\n' \"$@\" > '" << (got / "args").string() << "'\n"
                           "cp \"$2\" '" << (got / "model.stl").string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);

  // The profile, as the README says: the section and key of the Objet
  // Studio entry, the script's absolute path as its value.
  const fs::path profile = dir_ / "home" / ".config" / "Tarvolund" / "TarvolundMarrantVeltra.ini";
  fs::create_directories(profile.parent_path());
  std::ofstream(profile) << "[SOFTWARE/Graffiti Software Industries Ltd./Objet Studio]\n"
                            "RenderEXE=" << script.string() << "\n";

  log_ = dir_ / "windows.log";
  Program run(dir_, {"-i", model.string()}, true,
              {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
               "RV_WINDOW_TEXT_LOG=" + log_.string()});
  const Window units = run.wait_window("Choose units for part");
  ASSERT_NE(units, 0u) << run.log();
  ASSERT_TRUE(answer(units));
  const auto frame = next_shown(run.pid(), [](const Shown& s) {
    return s.title.rfind(kProduct, 0) == 0 && s.label("Faceted");
  });
  ASSERT_TRUE(frame) << run.log();
  frame_ = *frame;
  shot("0-opened");
  click_model_item(frame_.id, 115);

  // Faceted > Verify...: the open edges reported; Repair... closes them.
  ASSERT_TRUE(menu_command(run.pid(), "Faceted", "Verify...")) << run.log();
  ASSERT_TRUE(accept_sheet("1-verify-sheet")) << run.log();
  EXPECT_GE(answer_boxes("1-verify", kPatience, kProduct).size(), 1u) << run.log();
  ASSERT_TRUE(menu_command(run.pid(), "Faceted", "Repair...")) << run.log();
  ASSERT_TRUE(accept_sheet("2-repair-sheet")) << run.log();
  EXPECT_GE(answer_boxes("2-repair", kPatience, kProduct).size(), 1u) << run.log();

  // Faceted > Objet Studio: the script gets the repaired model.
  click_model_item(frame_.id, 115);
  ASSERT_TRUE(menu_command(run.pid(), "Faceted", "Objet Studio")) << run.log();
  ASSERT_TRUE(wait_until([&] { return fs::exists(got / "model.stl"); })) << run.log();
  wait_quiet(run.pid());
  shot("3-handed-off");
  const std::vector<std::string> args = window_text::split(read_text(got / "args"), '\n');
  ASSERT_GE(args.size(), 2u);
  EXPECT_EQ(args[0], "-p");
  const fs::path sent = args[1];
  EXPECT_EQ(sent.extension(), ".stl");
  EXPECT_EQ(sent.parent_path(), dir_ / "tmp" / ("morvel-" + std::to_string(::getuid())));
  EXPECT_FALSE(fs::exists(sent)) << "the handed-off file stays";
  const StlCheck stl = check_binary_stl(got / "model.stl");
  const StlCheck before = check_binary_stl(model);
  ASSERT_GT(stl.facets, 0);
  EXPECT_GT(before.open_edges, 0);
  EXPECT_EQ(stl.open_edges, 0);
  EXPECT_GE(stl.facets, before.facets);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_handoff_readme_gui_test
