// What the repair road tells a user, checked against what Verify finds:
// MorvelPro under its own Xvfb opens a model with errors in Fix Model mode,
// the first Verify's report is answered, Auto Repair runs, and its message
// must say what the next Verify Shells then reports; Edit's Undo names Auto
// Repair. Flip Triangle Normals on a sphere: five clicks on five triangles,
// Escape, and the next Verify counts five inverted normals.
//
// The boxes' texts come from the toolkit module loaded into the program
// (window_text_module.cpp). Each test drives a run of its own; the fixture's
// helpers serve further tests beside these. logo-holes.stl is repaired and
// kept; logo-dups.stl is one whose repair the checks may take back.
#include <gtest/gtest.h>

#include <optional>

#include "commands/tests/gui_steps.h"
#include "program/tests/window_text_log.h"
#include "program/tests/written_models.h"

namespace program_repair_truth_gui_test {

using namespace gui_test;
using window_text::Label;
using window_text::Shown;

namespace {

// The lines of a report that name an error kind (" - kind: count").
std::vector<std::string> error_lines(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& l : window_text::split(text, '\n'))
    if (l.rfind(" - ", 0) == 0) out.push_back(l);
  return out;
}

bool says_correct(const std::string& text) {
  return text.find("correct") != std::string::npos && error_lines(text).empty();
}

// The count after "<kind>: " in a report, or -1.
long reported(const std::string& text, const std::string& kind) {
  for (const std::string& l : error_lines(text)) {
    const std::size_t at = l.find(kind + ": ");
    if (at != std::string::npos) return std::strtol(l.c_str() + at + kind.size() + 2, nullptr, 10);
  }
  return -1;
}

class RepairTruthGui : public GuiSteps {
 protected:
  // A run with the module that reports its windows; `chooser` starts it
  // with the operation-mode chooser.
  std::unique_ptr<Program> start(const std::vector<std::string>& args, bool chooser) {
    log_ = dir_ / "windows.log";
    fs::remove(log_);
    seen_ = 0;
    return std::make_unique<Program>(
        dir_ / "run", args, true,
        std::vector<std::string>{"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
                                 "RV_WINDOW_TEXT_LOG=" + log_.string()},
        chooser);
  }
  // A model of the shared data copied into the test's folder.
  fs::path model(const std::string& name) {
    const fs::path to = dir_ / fs::path(name).filename();
    fs::copy_file(data(name.c_str()), to, fs::copy_options::overwrite_existing);
    return to;
  }

  // The next window shown after the last one taken that fits `want`, within
  // `seconds`; those passed over are taken too.
  std::optional<Shown> next(const std::function<bool(const Shown&)>& want, int seconds) {
    return window_text::next_shown(
        log_, &seen_, [&](const Shown& s) { return !s.changed && want(s); }, seconds, 100);
  }
  std::optional<Shown> next_box(int seconds = kPatience) {
    return next([](const Shown& s) { return s.is_box(); }, seconds);
  }
  // The main window as first shown (its menu bar's titles).
  std::optional<Shown> frame() {
    for (const Shown& s : window_text::read_log(log_))
      if (!s.changed && s.title.rfind("Morvel Pro - ", 0) == 0) return s;
    return std::nullopt;
  }

  void click_label(const Shown& s, const Label& l) {
    int x = 0, y = 0, w = 0, h = 0;
    if (g_x->geometry(s.id, x, y, w, h)) click_at(x + l.x + l.w / 2, y + l.y + l.h / 2);
  }
  // Clicks the box's button; false when it has none of that text.
  bool press_button(const Shown& s, const std::string& text) {
    const Label* l = s.label(text, true);
    if (!l) return false;
    click_label(s, *l);
    return g_x->gone_or_quiet(s.id) && !viewable(s.id);
  }
  // Answers the box with the button (Return when it has none); its text.
  std::string answer_with(const Shown& box, const std::string& button, const std::string& step) {
    shot(step);
    if (!press_button(box, button)) answer(box.id);
    return box.text();
  }
  // Answers the boxes as they come (OK or Yes) until the program is quiet
  // without one; their texts.
  std::vector<std::string> answer_all(const std::string& step, int first_wait) {
    std::vector<std::string> texts;
    for (std::optional<Shown> box; (box = next_box(texts.empty() ? first_wait : 20));) {
      texts.push_back(box->text());
      shot(step + "-" + std::to_string(texts.size()));
      if (!press_button(*box, "OK") && !press_button(*box, "Yes")) answer(box->id);
    }
    return texts;
  }

  // Menu > item by mouse; the menu as shown (its items' texts), or none.
  std::optional<Shown> open_menu(const std::string& menu, const std::string& item) {
    const std::optional<Shown> f = frame();
    const Label* title = f ? f->label(menu) : nullptr;
    if (!title) return std::nullopt;
    for (int tries = 0; tries < 3; ++tries) {
      click_label(*f, *title);
      if (auto m = next([&](const Shown& s) { return s.title.empty() && s.label(item); }, 30))
        return m;
      type_key(XK_Escape);
    }
    return std::nullopt;
  }
  bool menu_command(const std::string& menu, const std::string& item) {
    const std::optional<Shown> m = open_menu(menu, item);
    if (!m) return false;
    const Label* l = m->label(item);
    if (l->greyed) {
      type_key(XK_Escape);
      return false;
    }
    click_label(*m, *l);
    return true;
  }
  // Fix Model > Verify Shells..., the notes before its page answered, the
  // page with OK; the report's text.
  std::string verify(const std::string& step) {
    if (!menu_command("Fix Model", "Verify Shells...")) return "(no Verify Shells in the menu)";
    std::optional<Shown> page;
    for (int i = 0; (page = next([](const Shown& s) { return s.is_box() || s.title == "In Command"; },
                                 kPatience)) &&
                    page->is_box();
         ++i)
      answer_with(*page, "OK", step + "-note-" + std::to_string(i));
    if (!page || !accept_sheet(step + "-page")) return "(no Verify page)";
    const std::optional<Shown> report = next_box();
    if (!report) return "(no report)";
    return answer_with(*report, "OK", step + "-report");
  }
  // The main window's place on the screen.
  bool frame_origin(int& x, int& y) {
    const std::optional<Shown> f = frame();
    int w = 0, h = 0;
    return f && g_x->geometry(f->id, x, y, w, h);
  }

  fs::path log_;
  std::size_t seen_ = 0;
};

}  // namespace

// Fix Model mode on a model with errors: the first report, Auto Repair
// (Yes), its message; the message names exactly what the next Verify
// reports (or calls the model correct only when Verify does; or, when the
// repair was taken back, Verify finds what it found first), and Edit's Undo
// names Auto Repair whole, or with the repair taken back the Verify before.
class AutoRepairTruth : public RepairTruthGui, public testing::WithParamInterface<const char*> {};

TEST_P(AutoRepairTruth, SaysWhatTheNextVerifyFinds) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  auto run = start({model(GetParam()).string()}, true);
  const Window units = run->wait_window("Choose units for part");
  ASSERT_NE(units, 0u) << run->log();
  ASSERT_TRUE(answer(units));
  const Window chooser = run->wait_window("Choose the Operation Mode");
  ASSERT_NE(chooser, 0u) << run->log();
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(g_x->geometry(chooser, x, y, w, h));
  // Four buttons side by side: Fix Model is the first.
  click_at(x + w / 8, y + h / 2);

  // The first Verify's report, then the question of Auto Repair.
  std::string first;
  bool asked = false;
  for (int i = 0; i < 6 && !asked; ++i) {
    const std::optional<Shown> box = next_box();
    ASSERT_TRUE(box) << "no Auto Repair question came\n" << run->log();
    asked = box->text().find("Do you want to run Auto Repair?") != std::string::npos;
    if (asked) {
      answer_with(*box, "Yes", "1-ask-auto-repair");
    } else {
      if (first.empty()) first = box->text();
      answer_with(*box, "OK", "0-box-" + std::to_string(i));
    }
  }
  ASSERT_TRUE(asked);
  EXPECT_FALSE(error_lines(first).empty()) << "the first Verify found nothing:\n" << first;
  const std::vector<std::string> after = answer_all("2-after-repair", 300);
  ASSERT_FALSE(after.empty()) << run->log();
  const std::string verdict = after.front();
  const bool taken_back = verdict.find("was not applied") != std::string::npos;

  // Edit: the step to undo.
  const std::optional<Shown> edit = open_menu("Edit", "Copy");
  ASSERT_TRUE(edit) << "the Edit menu did not come";
  std::string undo;
  for (const Label& l : edit->labels)
    if (l.text.rfind("Undo", 0) == 0) undo = l.text.substr(0, l.text.find('\t'));
  shot("3-edit-menu");
  type_key(XK_Escape);
  EXPECT_EQ(undo, taken_back ? "Undo Verify Shells" : "Undo Auto Repair") << verdict;

  // The next Verify of the whole model.
  const std::string report = verify("4-verify");
  if (taken_back) {
    // The model as it was: no kind counted more than the first Verify did.
    for (const std::string& line : error_lines(report)) {
      const std::string kind = line.substr(3, line.find(':') - 3);
      EXPECT_LE(reported(report, kind), reported(first, kind))
          << "Auto Repair was taken back, yet Verify finds more " << kind << ":\n" << report;
    }
  } else if (says_correct(report)) {
    EXPECT_NE(verdict.find("the model is correct"), std::string::npos)
        << "Verify finds the model correct; Auto Repair said:\n" << verdict;
  } else {
    EXPECT_EQ(error_lines(verdict), error_lines(report))
        << "Auto Repair said:\n" << verdict << "\nVerify says:\n" << report;
    EXPECT_EQ(verdict.find("the model is correct"), std::string::npos) << verdict;
  }
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

INSTANTIATE_TEST_SUITE_P(Models, AutoRepairTruth,
                         testing::Values("defects/logo-dups.stl", "defects/logo-holes.stl"),
                         [](const testing::TestParamInfo<const char*>& i) {
                           return fs::path(i.param).stem().string() == "logo-dups" ? std::string("LogoDups")
                                                                                    : std::string("LogoHoles");
                         });

// Flip Triangle Normals on a closed sphere: five clicks on five triangles
// far apart, Escape; the next Verify counts five inverted normals.
TEST_F(RepairTruthGui, FiveFlipsAreFiveInvertedNormals) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path sphere = dir_ / "sphere.stl";
  write_sphere(sphere, 40, 21);
  auto run = start({sphere.string()}, false);
  const Window units = run->wait_window("Choose units for part");
  ASSERT_NE(units, 0u) << run->log();
  ASSERT_TRUE(answer(units));
  const Window main = run->wait_window("Morvel Pro - sphere");
  ASSERT_NE(main, 0u) << run->log();
  click_model_item(main, 96);
  shot("0-opened");
  ASSERT_TRUE(menu_command("Fix Model", "Flip Triangle Normals"));
  int ox = 0, oy = 0;
  ASSERT_TRUE(frame_origin(ox, oy));
  // The view's middle, where the sphere fills it: a cross of five points
  // far apart, each on a triangle of its own.
  const int cx = ox + 700, cy = oy + 515;
  const int points[5][2] = {{0, 0}, {-120, 0}, {120, 0}, {0, -120}, {0, 120}};
  for (const auto& p : points) click_at(cx + p[0], cy + p[1]);
  shot("1-flipped");
  type_key(XK_Escape);
  // Escape ended the flipping: a box now would be a "No triangle found".
  EXPECT_FALSE(next_box(3)) << "a click found no triangle";
  click_model_item(main, 96);
  const std::string report = verify("2-verify");
  EXPECT_EQ(reported(report, "inverted normals"), 5) << report;
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

}  // namespace program_repair_truth_gui_test
