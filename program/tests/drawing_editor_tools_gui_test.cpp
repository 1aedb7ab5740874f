// The 2D drawing editor driven as a user drives it, in the edition with the
// 2D drawing: Dimensions > 2D Drawing... > Generate on LetterBlock.stl brings
// the editor with its three bars; a click selects the front view, named on
// the information bar; "u", two picks on the front view and a
// drag draw a horizontal distance; "q" asks about the unsaved measure and No
// keeps the editor; "s" saves a drawing file that drawbench reads with the
// measure and prints with the frame at the page's corner; "S" opens the
// settings with the template and scale locked and refuses a margin of 1001;
// "p" prints through GTK's print dialog to a PDF file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#undef RV_PROGRAM
#define RV_PROGRAM RV_EDITION1_PROGRAM

#include "program/tests/menu_steps.h"

namespace program_drawing_editor_tools_gui_test {

using namespace gui_test;

namespace {

class DrawingEditorToolsGui : public MenuSteps {};

constexpr Rgb kWhite{255, 255, 255};

int non_white(const Shot& s, int x0, int y0, int x1, int y1) {
  return count_pixels(s, x0, y0, x1, y1, [](const Rgb& c) { return !(c == kWhite); });
}

// A left-button drag from one screen point to another in steps.
void drag(int x0, int y0, int x1, int y1) { drag_left(x0, y0, x1, y1, 8, 80); }

// A command key typed into the editor window.
void editor_key(Window editor, KeySym key, unsigned state = 0) {
  XSetInputFocus(g_x->display(), editor, RevertToParent, CurrentTime);
  XFlush(g_x->display());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  type_key(key, state, 500);
}

std::string run_output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

// drawbench --print of a drawing file read at 100 dpi: A4 landscape with
// margins 10, the frame 277 x 190 mm with its lower right on the page's
// last pixel, each within 2 pixels.
void expect_frame_at_page_corner(const fs::path& drawing) {
  const fs::path pdf = drawing.parent_path() / "frame.pdf", stem = drawing.parent_path() / "frame";
  const std::string printed = run_output("DISPLAY=" + g_x->name() + " " + RV_DRAWBENCH + " --print '" +
                                          pdf.string() + "' '" + drawing.string() + "' 2>&1");
  ASSERT_TRUE(fs::exists(pdf)) << printed;
  ASSERT_EQ(std::system(("pdftoppm -r 100 -gray -singlefile '" + pdf.string() + "' '" + stem.string() + "'")
                            .c_str()),
            0);
  std::ifstream in(stem.string() + ".pgm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  in.get();
  ASSERT_EQ(magic, "P5");
  std::vector<unsigned char> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
  ASSERT_TRUE(in);
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] < 255) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  EXPECT_NEAR(w, 1170, 1);
  EXPECT_NEAR(h, 827, 1);
  EXPECT_NEAR(x1, w - 1, 2);
  EXPECT_NEAR(y1, h - 1, 2);
  EXPECT_NEAR(x1 - x0, 277.0 / 25.4 * 100, 2);
  EXPECT_NEAR(y1 - y0, 190.0 / 25.4 * 100, 2);
}

}  // namespace

TEST_F(DrawingEditorToolsGui, MeasureQuitSavePrint) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  // GTK's printing with its file backend alone (no print server here).
  const fs::path gtk = dir_ / "home" / ".config" / "gtk-3.0";
  fs::create_directories(gtk);
  std::ofstream(gtk / "settings.ini") << "[Settings]\ngtk-print-backends = file\n";
  std::vector<std::string> program_env = env();
  program_env.push_back("RV_WINDOW_TEXT_ENTRIES=1");
  Program run(dir_, {data("openscad/LetterBlock.stl")}, true, program_env);
  const Window units = run.wait_window("Choose units for part");
  ASSERT_NE(units, 0u) << run.log();
  ASSERT_TRUE(answer(units));
  ASSERT_TRUE(start(run, "Tarvolund Ostrel Veltra", "Dimensions")) << run.log();
  wait_quiet(run.pid());
  ASSERT_TRUE(menu_path(run.pid(), {"Dimensions", "2D Drawing...", "Generate"})) << run.log();

  const Window editor = wait_titled("2D Drawing", kPatience);
  ASSERT_NE(editor, 0u) << run.log();
  for (const char* bar : {"View", "Measure", "2D Drawing information"})
    EXPECT_NE(wait_titled(bar, 30), 0u) << bar;
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(g_x->geometry(editor, x, y, w, h));
  const Shot before = screen("t1-generated");
  int px0, py0, px1, py1;
  ASSERT_TRUE(black_box(before, x, y, x + w, y + h, px0, py0, px1, py1));
  const double mm = (px1 - px0) / 297.0;
  // The front view's quarter: the upper left of the area above the header.
  const int ax0 = px0 + int(10 * mm) + 3, ax1 = px1 - int(10 * mm) - 3;
  const int ay0 = py0 + int(10 * mm) + 3, ay1 = py1 - int(40 * mm) - 3;
  const int cx = (ax0 + ax1) / 2, cy = (ay0 + ay1) / 2;
  const int qx = (ax0 + cx) / 2, qy = (ay0 + cy) / 2;
  const int drawn_before = non_white(before, ax0, ay0, cx, cy);

  // A click makes the front view current; "u", the picks left and right of
  // its middle (each snaps to a vertex), then the dimension line dragged up.
  click_at(qx, qy);
  wait_quiet(run.pid());
  std::string selected;
  for (const Shown& s : window_text::read_log(log_))
    if (s.title == "2D Drawing information")
      for (const Label& l : s.entries)
        if (l.text.rfind("Selected view", 0) == 0) selected = l.text;
  EXPECT_EQ(selected, "Selected view : Front");
  editor_key(editor, XK_u);
  click_at(qx - int(20 * mm), qy + int(3 * mm));
  click_at(qx + int(20 * mm), qy + int(3 * mm));
  drag(qx, qy - int(8 * mm), qx, qy - int(16 * mm));
  const Shot measured = screen("t2-measured");
  EXPECT_GT(non_white(measured, ax0, ay0, cx, cy), drawn_before + 20);

  // "q" with the unsaved measure asks; No keeps the editor.
  editor_key(editor, XK_q);
  const auto question = next_shown(run.pid(), [](const Shown& s) {
    return s.has_button("No") && s.text().find("Quit anyway") != std::string::npos;
  });
  ASSERT_TRUE(question) << run.log();
  shot("t3-quit-question");
  click_label(question->id, *question->label("No", true));
  wait_quiet(run.pid());
  EXPECT_TRUE(viewable(editor));

  // "s": the drawing saved; drawbench reads it back with the measure.
  const fs::path saved = dir_ / "measured.rvd";
  editor_key(editor, XK_s);
  ASSERT_TRUE(choose_file(run.pid(), saved, "Save drawing as Tarvolund drawing file (.rvd)")) << run.log();
  wait_quiet(run.pid());
  ASSERT_TRUE(fs::exists(saved)) << run.log();
  const std::string read = run_output(std::string(RV_DRAWBENCH) + " --read " + saved.string());
  EXPECT_NE(read.find("count views 5"), std::string::npos) << read;
  EXPECT_EQ(read.find("count measure_records 0"), std::string::npos) << read;
  expect_frame_at_page_corner(saved);

  // "S" in the editor with a measure: the paper shown, the views template
  // and the scale locked; Cancel keeps everything.
  editor_key(editor, XK_S, ShiftMask);
  const auto settings = shown_titled(run.pid(), "2D Drawing Settings");
  ASSERT_TRUE(settings) << run.log();
  shot("t4-settings");
  ASSERT_NE(settings->label("297.0"), nullptr);
  ASSERT_NE(settings->label("210.0"), nullptr);
  for (const char* locked : {"Four views EU standard", "Make bigger", "Numeric          1:"}) {
    const Label* l = settings->label(locked, true);
    ASSERT_NE(l, nullptr) << locked;
    EXPECT_TRUE(l->greyed) << locked;
  }
  const Label* a4 = settings->label("A4", true);
  ASSERT_NE(a4, nullptr);
  EXPECT_FALSE(a4->greyed);
  // A margin of 1001 mm is refused: the field takes no digit past its
  // range of 0 to 1000.
  const Label* margin = entry_showing(*settings, "10");
  ASSERT_NE(margin, nullptr) << settings->text();
  click_label(settings->id, *margin);
  type_key(XK_a, ControlMask);
  type_text(settings->id, "1001");
  wait_quiet(run.pid());
  std::string typed = margin->text;
  for (const Shown& s : window_text::read_log(log_))
    if (s.id == settings->id)
      for (const Label& e : s.entries)
        if (e.x == margin->x && e.y == margin->y) typed = e.text;
  EXPECT_EQ(typed, "100");
  click_label(settings->id, *settings->label("Cancel", true));
  wait_quiet(run.pid());

  // "p": GTK's print dialog, its one printer the file backend, which writes
  // output.pdf in the program's folder; Print.
  const fs::path output = fs::current_path() / "output.pdf";
  fs::remove(output);
  editor_key(editor, XK_p);
  const auto dialog = shown_titled(run.pid(), "Print");
  ASSERT_TRUE(dialog) << run.log();
  shot("t5-print-dialog");
  // The printer chosen (the first row of the printer list, below its
  // heading), then Print.
  int dx = 0, dy = 0, dw = 0, dh = 0;
  ASSERT_TRUE(g_x->geometry(dialog->id, dx, dy, dw, dh));
  const Label* heading = dialog->label("Printer");
  click_at(dx + (heading ? heading->x + heading->w / 2 + 20 : 80),
           dy + (heading ? heading->y + heading->h + 14 : 86));
  wait_quiet(run.pid());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  shot("t6-print-to-file");
  const Label* print = dialog->label("Print", true);
  ASSERT_NE(print, nullptr);
  click_label(dialog->id, *print);
  wait_quiet(run.pid());
  for (int i = 0; i < 50 && !fs::exists(output); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(fs::exists(output)) << run.log();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string info = run_output("pdfinfo " + output.string() + " 2>&1");
  fs::rename(output, dir_ / "printed.pdf");
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  EXPECT_NE(info.find("841.89 x 595.276"), std::string::npos) << info;
  EXPECT_TRUE(viewable(editor));

  // Saved: the close box closes the editor without a question.
  g_x->request_close(editor);
  EXPECT_TRUE(g_x->wait_gone(editor, 60)) << run.log();
  EXPECT_FALSE(run.exited()) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_drawing_editor_tools_gui_test
