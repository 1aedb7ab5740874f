// Files of other programs opened as a new user opens them: File > Open with
// the "All Files" row of the dialog's filter list, the path typed into its
// location field; the model's item in the tree, the model in the view and
// all its triangles in the model file Save As writes. And files for other
// programs: Save As with the IGES row of the list, the file read by OCCT's
// IGES reader.
#include <gtest/gtest.h>
#include <signal.h>

#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESData_IGESEntity.hxx>
#include <IGESData_IGESModel.hxx>
#include <IGESGeom_CompositeCurve.hxx>
#include <IGESGeom_Line.hxx>
#include <gp_XYZ.hxx>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

// OCCT's IGES reader keeps its session's tables (allocated through its own
// memory manager) until the process ends.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libTKernel.so\nleak:libTKXSBase.so\nleak:libTKIGES.so\n";
}

namespace program_exchange_formats_gui_test {

using namespace gui_test;

namespace {

// What OCCT's IGES reader finds in a file: the number of LINEs and
// composite curves, and the triangles the composites close (each from its
// LINEs' start points, as file_triangles gives them).
struct IgesRead {
  bool read = false;
  int lines = 0;
  int composites = 0;
  std::vector<Corners> triangles;
};

IgesRead occt_iges(const fs::path& file) {
  IgesRead out;
  IGESControl_Reader reader;
  if (reader.ReadFile(file.c_str()) != IFSelect_RetDone) return out;
  const Handle(IGESData_IGESModel) model = reader.IGESModel();
  if (model.IsNull()) return out;
  out.read = true;
  for (int i = 1; i <= model->NbEntities(); ++i) {
    if (!Handle(IGESGeom_Line)::DownCast(model->Entity(i)).IsNull()) ++out.lines;
    const Handle(IGESGeom_CompositeCurve) comp = Handle(IGESGeom_CompositeCurve)::DownCast(model->Entity(i));
    if (comp.IsNull()) continue;
    ++out.composites;
    if (comp->NbCurves() != 3) continue;
    std::array<std::array<float, 3>, 3> v;
    bool lines = true;
    for (int k = 0; k < 3; ++k) {
      const Handle(IGESGeom_Line) line = Handle(IGESGeom_Line)::DownCast(comp->Curve(k + 1));
      if (line.IsNull()) {
        lines = false;
        break;
      }
      const gp_XYZ p = line->StartPoint().XYZ();
      v[static_cast<std::size_t>(k)] = {static_cast<float>(p.X()), static_cast<float>(p.Y()),
                                        static_cast<float>(p.Z())};
    }
    if (!lines) continue;
    std::sort(v.begin(), v.end());
    Corners c;
    for (std::size_t i = 0; i < 9; ++i) c[i] = v[i / 3][i % 3];
    out.triangles.push_back(c);
  }
  std::sort(out.triangles.begin(), out.triangles.end());
  return out;
}

class ExchangeFormatsGui : public MenuSteps {
 protected:
  // The program without a model, its tip of the day closed.
  std::unique_ptr<Program> start_empty() {
    log_ = dir_ / "windows.log";
    const std::vector<std::string> env = {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
                                          "RV_WINDOW_TEXT_LOG=" + log_.string()};
    auto run = std::make_unique<Program>(dir_, std::vector<std::string>{}, true, env);
    if (!run->wait_window("Morvel Pro - Untitled")) return nullptr;
    std::optional<Shown> frame;
    for (int k = 0; k < 5 && !frame; ++k)
      frame = next_shown(run->pid(), [](const Shown& s) {
        return s.title.rfind("Morvel Pro", 0) == 0 && s.label("Color and Texture");
      });
    if (!frame) return nullptr;
    frame_ = *frame;
    if (const Window tip = wait_titled("Tip of the Day", 5)) press(tip, XK_Escape);
    wait_quiet(run->pid());
    return run;
  }

  // File > Open..., the filter list turned to "All Files" (the row above the
  // one the dialog starts at) by the wheel, the path typed; the units
  // question answered when it comes.
  bool open_all_files(Program& run, const fs::path& file) {
    if (!menu_command(run.pid(), "File", "Open...")) return false;
    const auto open = shown_titled(run.pid(), "Open");
    if (!open) return false;
    wait_quiet(run.pid());
    int x = 0, y = 0, w = 0, h = 0;
    if (!g_x->geometry(open->id, x, y, w, h)) return false;
    wheel_list_at(x + w - 240, y + h - 72, 1, 0);
    wait_quiet(run.pid());
    shot("open-all-files");
    // A typed "/" opens the chooser's location field.
    type_text(open->id, file.string());
    shot("open-typed");
    for (int k = 0; k < 4 && viewable(open->id); ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      press(open->id, XK_Return);
      wait_quiet(run.pid());
    }
    return !viewable(open->id);
  }

  // MorvelPro -d (the second edition) on the model, the units question
  // answered and its main window found.
  std::unique_ptr<Program> start_edition2(const fs::path& model) {
    log_ = dir_ / "windows.log";
    const std::vector<std::string> env = {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
                                          "RV_WINDOW_TEXT_LOG=" + log_.string()};
    auto run = std::make_unique<Program>(dir_, std::vector<std::string>{"-d", model.string()}, true, env);
    const Window units = run->wait_window("Choose units for part", 300);
    if (!units || !answer(units)) return nullptr;
    const auto frame = next_shown(run->pid(), [](const Shown& s) {
      return s.title.rfind("Tarvolund Caldra Veltra", 0) == 0 && s.label("File") && s.label("Help");
    });
    if (!frame) return nullptr;
    frame_ = *frame;
    if (const Window mode = wait_titled("Choose the Operation Mode", 5)) press(mode, XK_Escape);
    wait_quiet(run->pid());
    return run;
  }

  // File > Save As..., the row of the dialog's filter list (counted from
  // its first) chosen by the wheel, the path typed, saved: the number of
  // message boxes answered after it, none when the file did not come.
  std::optional<std::size_t> save_as_row(Program& run, int row, const fs::path& file) {
    if (!menu_command(run.pid(), "File", "Save As...")) return std::nullopt;
    const auto save = shown_titled(run.pid(), "Save As");
    if (!save) return std::nullopt;
    wait_quiet(run.pid());
    int x = 0, y = 0, w = 0, h = 0;
    if (!g_x->geometry(save->id, x, y, w, h)) return std::nullopt;
    // The filter list at the dialog's bottom right: up to its first row,
    // then down to the one wanted.
    wheel_list_at(x + w - 80, y + h - 72, 8, row);
    wait_quiet(run.pid());
    shot("save-row");
    type_key(XK_a, ControlMask);
    type_text(save->id, file.string());
    shot("save-typed");
    press(save->id, XK_Return);
    wait_until([&] { return fs::exists(file) && !viewable(save->id); });
    const std::size_t boxes = answer_boxes("saved", 2, "Tarvolund Caldra Veltra").size();
    if (!fs::exists(file)) return std::nullopt;
    return boxes;
  }
};

}  // namespace

TEST_F(ExchangeFormatsGui, ObjOpensThroughAllFilesAndIsDrawn) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  auto run = start_empty();
  ASSERT_TRUE(run) << "the main window did not come";
  ASSERT_TRUE(open_all_files(*run, data("assimp/obj/WusonOBJ.obj"))) << run->log();
  ASSERT_NE(run->wait_window("Morvel Pro - WusonOBJ"), 0u) << run->log();
  // A new user is asked for the part's units.
  const Window units = wait_titled("Choose units for part", 30);
  ASSERT_NE(units, 0u) << run->log();
  EXPECT_TRUE(answer(units));
  EXPECT_TRUE(wait_until([&] { return !viewable(units); })) << "the units question stayed";
  wait_quiet(run->pid());
  const Shot s = screen("obj-opened");
  // The model's item below the tree's root, the model shaded (magenta) in the view.
  EXPECT_GT(s.count_colours(30, 98, 150, 118), 3);
  EXPECT_GT(count_in_view(s, [](const Rgb& c) { return c.r > 120 && c.b > 120 && c.g + 40 < c.r; }), 2000);
  EXPECT_GT(s.count_colours(500, 300, 1100, 800), 8);
  // File > Save As the model file: every triangle of the OBJ file is in it.
  const fs::path saved = dir_ / "wuson.cvl";
  ASSERT_TRUE(menu_command(run->pid(), "File", "Save As...")) << run->log();
  const auto save = shown_titled(run->pid(), "Save As");
  ASSERT_TRUE(save) << run->log();
  wait_quiet(run->pid());
  type_key(XK_a, ControlMask);
  type_text(save->id, saved.string());
  press(save->id, XK_Return);
  wait_until([&] { return fs::exists(saved) && !viewable(save->id); });
  answer_boxes("saved", 2);
  ASSERT_TRUE(fs::exists(saved)) << run->log();
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
  EXPECT_EQ(file_triangles(saved).size(), 3732u);
}

TEST_F(ExchangeFormatsGui, SecondEditionSavesAMeshAsIgesThatOcctReads) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path model = data("openscad/LetterBlock.stl");
  auto run = start_edition2(model);
  ASSERT_TRUE(run) << "the main window did not come";
  // The rows: STL, Tarvolund, Quendle, IGES, DXF.
  const fs::path saved = dir_ / "letterblock.igs";
  const auto boxes = save_as_row(*run, 3, saved);
  ASSERT_TRUE(boxes) << run->log();
  EXPECT_EQ(*boxes, 0u) << "a question came (the suffix not the row's?)";
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
  // Each triangle as three LINEs and a composite curve of them.
  const std::vector<Corners> triangles = file_triangles(model);
  ASSERT_FALSE(triangles.empty());
  const IgesRead read = occt_iges(saved);
  ASSERT_TRUE(read.read) << "OCCT did not read " << saved;
  EXPECT_EQ(read.lines, static_cast<int>(3 * triangles.size()));
  EXPECT_EQ(read.composites, static_cast<int>(triangles.size()));
  EXPECT_EQ(read.triangles, triangles);
}

}  // namespace program_exchange_formats_gui_test
