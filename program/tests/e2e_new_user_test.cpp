// A new user's whole job on MorvelPro under an Xvfb of the test's own, with
// a fresh home: a model with holes opened from the command line, verified
// and repaired through Fix Model and the operations' pages, saved, opened
// again, handed back to a printing program and saved as text STL; a
// screenshot of every step in the test's output folder.
#include <gtest/gtest.h>
#include <signal.h>

#include "commands/tests/gui_steps.h"

namespace program_e2e_new_user_test {

using namespace gui_test;

namespace {

// The notice of the program's return: its value and sender.
volatile sig_atomic_t g_value = -1;
volatile sig_atomic_t g_from = 0;

void on_usr1(int, siginfo_t* info, void*) {
  g_value = info->si_value.sival_int;
  g_from = info->si_pid;
}

// The colour of the Orvaset toolbar's button.

// The view's area of the main frame on the screen.
constexpr int kViewX0 = 250, kViewY0 = 60, kViewX1 = 1270, kViewY1 = 990;

// Pixels of the view in the shaded error colour (pure red: no green, no blue).
int error_red_pixels(const Shot& s) {
  int n = 0;
  for (int y = kViewY0; y <= kViewY1; ++y)
    for (int x = kViewX0; x <= kViewX1; ++x) {
      const Rgb c = s.at(x, y);
      if (c.r > 60 && c.g < 16 && c.b < 16) ++n;
    }
  return n;
}

class E2eNewUser : public GuiSteps {
 protected:
  // "Properties" of the Save As dialog on the STL row: the STL output
  // options, "ASCII" ticked, OK.
  void stl_options_ascii(Program& run, const std::string& step) {
    click_at(682, 853);
    const Window options = wait_titled("STL Output Options", kPatience);
    ASSERT_NE(options, 0u) << run.log();
    // The options up, painted and settled before their boxes are clicked.
    wait_quiet(run.pid());
    shot(step + "-options");
    int x, y, w, h;
    ASSERT_TRUE(g_x->geometry(options, x, y, w, h));
    // The four boxes in a column at the left, ASCII second; OK at the
    // bottom left.
    click_at(x + 15, y + 44);
    wait_quiet(run.pid());
    shot(step + "-options-ascii");
    click_at(x + 46, y + h - 24);
    ASSERT_TRUE(wait_until([&] { return !viewable(options); })) << run.log();
    shot(step + "-options-closed");
  }

  // File > Save As: the filter of that row of its list, ASCII ticked in the
  // STL output options when asked, the path typed into the name field.
  void save_as(Program& run, const fs::path& file, int filter_row, const std::string& step,
               bool ascii = false) {
    ASSERT_TRUE(menu_item(19, 146)) << run.log();
    const Window save = wait_titled("Save As", kPatience);
    ASSERT_NE(save, 0u) << run.log();
    shot(step);
    // The filter list turned to its first row by the wheel, then down.
    wheel_list_at(1108, 853, 6, filter_row);
    wait_quiet(run.pid());
    if (ascii) {
      stl_options_ascii(run, step);
      if (HasFatalFailure()) return;
    }
    click_at(669, 127);
    type_key(XK_a, ControlMask);
    type_text(save, file.string());
    shot(step + "-typed");
    confirm(save);
    wait_until([&] { return fs::exists(file); });
    shot(step + "-saved");
    ASSERT_TRUE(fs::exists(file)) << run.log();
  }
};

TEST_F(E2eNewUser, WholeJob) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const std::vector<std::string> env = {"GDK_CORE_DEVICE_EVENTS=1"};
  const fs::path saved_cvl = dir_ / "saved" / "logo-fixed.cvl";
  const fs::path saved_qnr = dir_ / "saved" / "logo-fixed.qnr";
  fs::create_directories(saved_cvl.parent_path());
  {
    // MorvelPro ../shared/data/defects/logo-holes.stl, the units answered OK.
    Program run(dir_, {data("defects/logo-holes.stl")}, true, env);
    ASSERT_NE(run.wait_window("Morvel Pro"), 0u) << run.log();
    const Window units = run.wait_window("Choose units for part");
    ASSERT_NE(units, 0u) << run.log();
    const bool units_answered = answer(units);
    shot("01-units");
    ASSERT_TRUE(units_answered);
    const Window frame = run.wait_window("Morvel Pro - logo-holes");
    ASSERT_NE(frame, 0u) << run.log();
    const Shot opened = g_x->settled_screenshot(10);
    EXPECT_TRUE(opened.save_png(dir_ / "01-opened.png"));
    // The view shows the shaded model, the tree its item.
    EXPECT_GT(opened.count_colours(kViewX0, kViewY0, kViewX1, kViewY1), 20);
    EXPECT_GT(opened.count_colours(5, 95, 230, 115), 2);
    click(frame, 115, 107);
    shot("01-model-selected");

    // Verify Shells: its page In Command, OK; the report of the open edges
    // and the repair-colour question (Yes). The error kinds this edition
    // draws are all shown already, so no note on them.
    ASSERT_TRUE(fix_model_command(0)) << run.log();
    ASSERT_TRUE(accept_sheet("02-verify-page")) << run.log();
    const std::vector<int> verify = answer_boxes("02-verify");
    EXPECT_EQ(verify.size(), 2u) << run.log();
    const Shot coloured = g_x->settled_screenshot(10);
    EXPECT_TRUE(coloured.save_png(dir_ / "02-verify-colours.png"));
    // The hole edges are marked in the error colour, absent before.
    EXPECT_EQ(error_red_pixels(opened), 0);
    EXPECT_GT(error_red_pixels(coloured), 50);

    // Repair Shells: its page with the fill size set to all.
    ASSERT_TRUE(fix_model_command(1)) << run.log();
    const Window repair_page = wait_titled("In Command", kPatience);
    ASSERT_NE(repair_page, 0u) << run.log();
    // The page painted and settled before its field is clicked.
    shot("03-repair-page");
    int x, y, w, h;
    ASSERT_TRUE(g_x->geometry(repair_page, x, y, w, h));
    click_at(x + 30, y + 239);
    type_key(XK_a, ControlMask);
    type_text(repair_page, "All");
    shot("03-repair-fill-all");
    ASSERT_TRUE(answer(repair_page));
    const std::vector<int> repair = answer_boxes("03-repair");
    EXPECT_EQ(repair.size(), 1u) << run.log();

    // A second Verify Shells finds no errors: one short report.
    ASSERT_TRUE(fix_model_command(0)) << run.log();
    ASSERT_TRUE(accept_sheet("04-verify-again-page")) << run.log();
    const std::vector<int> again = answer_boxes("04-verify-again");
    ASSERT_EQ(again.size(), 1u) << run.log();
    ASSERT_FALSE(verify.empty());
    EXPECT_LT(again[0], verify[0]);

    // File > Save As a ".cvl", then a ".qnr".
    save_as(run, saved_cvl, 0, "05-save-cvl");
    if (HasFatalFailure()) return;
    save_as(run, saved_qnr, 1, "06-save-qnr");
    if (HasFatalFailure()) return;
    EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
  }
  const std::vector<GroupStatus> groups = file_groups(saved_cvl);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].open, 0);
  EXPECT_EQ(groups[0].status, 1);
  const std::vector<Corners> repaired = file_triangles(saved_cvl);
  EXPECT_GT(repaired.size(), file_triangles(data("defects/logo-holes.stl")).size());
  EXPECT_EQ(file_triangles(saved_qnr), repaired);

  // The ".qnr" reopens in the program.
  {
    Program run(dir_, {saved_qnr.string()}, true, env);
    const Window units = run.wait_window("Choose units for part");
    ASSERT_NE(units, 0u) << run.log();
    ASSERT_TRUE(answer(units));
    ASSERT_NE(run.wait_window("Morvel Pro - logo-fixed"), 0u) << run.log();
    shot("07-qnr-reopened");
    EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
  }

  // A printing program (this test) starts MorvelPro -zp<its pid> -zi7
  // -zf<the .qnr> and gets the model back through Update in Orvaset.
  {
    struct sigaction on {}, old {};
    on.sa_sigaction = on_usr1;
    on.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&on.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &on, &old), 0);
    const auto before = fs::last_write_time(saved_qnr);
    {
      Program run(dir_,
                  {"-zp" + std::to_string(::getpid()), "-zi7", "-zf" + saved_qnr.string()},
                  true, env);
      const Window units = run.wait_window("Choose units for part");
      ASSERT_NE(units, 0u) << run.log();
      ASSERT_TRUE(answer(units));
      const Window frame = run.wait_window("Morvel Pro - logo-fixed");
      ASSERT_NE(frame, 0u) << run.log();
      // The toolbars painted, the Orvaset button among them.
      const Shot started = g_x->screenshot_when(
          [](const Shot& s) { return s.leftmost_where(orvaset_orange, 20, 89) >= 0; });
      EXPECT_TRUE(started.save_png(dir_ / "08-return-started.png"));
      // The Orvaset toolbar's only button, found by its colour.
      int bx = -1, by = -1;
      ASSERT_TRUE(find_orvaset_button(started, bx, by)) << "no enabled Orvaset button";
      click_at(bx + 1, by);
      EXPECT_EQ(run.wait_exit(), 0) << run.log();
    }
    wait_until([] { return g_from != 0; }, 60);
    ASSERT_EQ(::sigaction(SIGUSR1, &old, nullptr), 0);
    EXPECT_NE(static_cast<int>(g_from), 0);
    EXPECT_EQ(static_cast<int>(g_value), 7);
    EXPECT_NE(fs::last_write_time(saved_qnr), before);
    EXPECT_EQ(file_triangles(saved_qnr), repaired);
  }

  // MorvelPro -d opens the ".cvl" and saves it as text STL.
  const fs::path text_stl = dir_ / "saved" / "logo-text.stl";
  {
    Program run(dir_, {"-d", saved_cvl.string()}, true, env);
    const Window units = run.wait_window("Choose units for part");
    ASSERT_NE(units, 0u) << run.log();
    ASSERT_TRUE(answer(units));
    ASSERT_NE(run.wait_window("Tarvolund Caldra Veltra - logo-fixed"), 0u) << run.log();
    shot("09-d-opened");
    // STL is the first filter of this edition; ASCII ticked.
    save_as(run, text_stl, 0, "09-d-save-stl", true);
    if (HasFatalFailure()) return;
    EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
  }
  EXPECT_EQ(read_text(text_stl).rfind("solid", 0), 0u);
  const std::vector<Corners> from_text = file_triangles(text_stl);
  EXPECT_EQ(from_text.size(), repaired.size());

  // The text STL reopens in the program.
  {
    Program run(dir_, {text_stl.string()}, true, env);
    const Window units = run.wait_window("Choose units for part");
    ASSERT_NE(units, 0u) << run.log();
    ASSERT_TRUE(answer(units));
    ASSERT_NE(run.wait_window("Morvel Pro - logo-text"), 0u) << run.log();
    shot("10-stl-reopened");
    EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
  }
}

}  // namespace

}  // namespace program_e2e_new_user_test
