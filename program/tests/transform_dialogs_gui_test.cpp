// The numeric transform dialogs as a user reaches them: MorvelPro under its
// own Xvfb opens a 10 x 20 x 30 box, Scale > Numeric (Ctrl+F10) keeps its
// percent and size fields in step while typing, refuses a field that is no
// number, and OK scales the model;
// Move > Numeric (Ctrl+F9) switches its values between absolute and
// relative about the fix point; Rotate > Numeric (Ctrl+F11) refuses 400
// degrees. The toolkit module reports the fields' texts.
#include <cstdlib>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "commands/tests/gui_steps.h"
#include "program/tests/window_text_log.h"

namespace program_transform_dialogs_gui_test {

using namespace gui_test;
using window_text::Label;
using window_text::Shown;

namespace {

// An ASCII STL box from (0, 0, 0) to (10, 20, 30), facing outwards.
void write_box(const fs::path& path) {
  const float c[8][3] = {{0, 0, 0}, {10, 0, 0}, {10, 20, 0}, {0, 20, 0},
                         {0, 0, 30}, {10, 0, 30}, {10, 20, 30}, {0, 20, 30}};
  static constexpr int kTri[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                      {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  std::ofstream out(path);
  out << "solid box\n";
  for (const auto& t : kTri) {
    out << "facet normal 0 0 0\nouter loop\n";
    for (int k : t) out << "vertex " << c[k][0] << ' ' << c[k][1] << ' ' << c[k][2] << '\n';
    out << "endloop\nendfacet\n";
  }
  out << "endsolid box\n";
}

class TransformDialogsGui : public GuiSteps {
 protected:
  fs::path log_file() const { return dir_ / "windows.log"; }
  std::vector<std::string> env() const {
    return {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
            "RV_WINDOW_TEXT_LOG=" + log_file().string(), "RV_WINDOW_TEXT_ENTRIES=1"};
  }
  // The entry fields of a window as they stand now, by their place (top to
  // bottom, then left to right).
  std::vector<Label> entries(Window w) const {
    std::map<std::pair<int, int>, Label> at;
    for (const Shown& s : window_text::read_log(log_file())) {
      if (s.id != w) continue;
      if (!s.changed) at.clear();
      for (const Label& l : s.entries) at[{l.y, l.x}] = l;
    }
    std::vector<Label> out;
    for (const auto& [place, l] : at) out.push_back(l);
    return out;
  }
  // The entry fields once the window's report holds n of them: a window
  // just mapped may not have been reported yet.
  std::vector<Label> wait_entries(Window w, std::size_t n) const {
    std::vector<Label> out;
    wait_until([&] { return (out = entries(w)).size() == n; });
    return out;
  }
  // The last full report of the window.
  Shown shown(Window w) const {
    Shown last;
    for (const Shown& s : window_text::read_log(log_file()))
      if (s.id == w && !s.changed) last = s;
    return last;
  }
  // The program's message box whose text holds part, once it shows; 0 when
  // none came.
  Window wait_message(const std::string& part) const {
    Window box = 0;
    wait_until([&] {
      for (const Shown& s : window_text::read_log(log_file()))
        if (!s.changed && s.title == "Morvel Pro" && s.text().find(part) != std::string::npos) box = s.id;
      return box != 0;
    });
    return box;
  }
  // The scale dialog's fields: factors X, Y, Z (left column) and sizes.
  struct ScaleFields {
    std::vector<Label> factor, size;
  };
  ScaleFields scale_fields(Window w) const {
    ScaleFields f;
    std::vector<Label> all = wait_entries(w, 6);
    if (all.size() != 6) return f;
    for (std::size_t i = 0; i < 6; i += 2) {
      const bool left_first = all[i].x < all[i + 1].x;
      f.factor.push_back(all[left_first ? i : i + 1]);
      f.size.push_back(all[left_first ? i + 1 : i]);
    }
    return f;
  }
  static void click_label(Window w, const Label& l) {
    int x = 0, y = 0, ww = 0, h = 0;
    if (g_x->geometry(w, x, y, ww, h)) click_at(x + l.x + l.w / 2, y + l.y + l.h / 2);
  }
  // Clicks a button (radio, check box) by its text.
  void click_button(Window w, const std::string& text) const {
    const Shown s = shown(w);
    if (const Label* l = s.label(text, true)) click_label(w, *l);
  }
  // Replaces the field's text by typing, as a user does.
  static void type_into(Window w, const Label& field, const std::string& text) {
    click_label(w, field);
    type_key(XK_a, ControlMask);
    type_text(w, text);
  }
  static std::vector<std::string> texts(const std::vector<Label>& fields) {
    std::vector<std::string> out;
    for (const Label& l : fields) out.push_back(l.text);
    return out;
  }
  static std::vector<bool> read_only(const std::vector<Label>& fields) {
    std::vector<bool> out;
    for (const Label& l : fields) out.push_back(l.read_only || l.greyed);
    return out;
  }
  static void click_model_item(Window frame) {
    int x = 0, y = 0, w = 0, h = 0;
    if (g_x->geometry(frame, x, y, w, h)) click_at(x + 90, y + 107);
  }
  using S = std::vector<std::string>;
  using B = std::vector<bool>;
};

}  // namespace

TEST_F(TransformDialogsGui, ScaleMoveAndRotateDialogs) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path box = dir_ / "box.stl";
  write_box(box);
  Program run(dir_, {box.string()}, true, env());
  const Window units = run.wait_window("Choose units for part");
  ASSERT_NE(units, 0u) << run.log();
  ASSERT_TRUE(answer(units));
  const Window frame = run.wait_window("Morvel Pro - box");
  ASSERT_NE(frame, 0u) << run.log();
  click_model_item(frame);

  // Scale: 100 % and the box's sizes; only the X percent field takes typing.
  type_key(XK_F10, ControlMask);
  Window dlg = run.wait_window("Scale parameters");
  ASSERT_NE(dlg, 0u) << run.log();
  shot("0-scale-opened");
  ScaleFields f = scale_fields(dlg);
  ASSERT_EQ(f.factor.size(), 3u) << run.log();
  EXPECT_EQ(texts(f.factor), (S{"100.", "100.", "100."}));
  EXPECT_EQ(texts(f.size), (S{"10.", "20.", "30."}));
  EXPECT_EQ(read_only(f.factor), (B{false, true, true}));
  EXPECT_EQ(read_only(f.size), (B{true, true, true}));

  // Size mode, Uniform off: a Z size of 5 changes the Z percent alone.
  click_button(dlg, "Size");
  click_button(dlg, "Uniform scaling");
  f = scale_fields(dlg);
  EXPECT_EQ(read_only(f.factor), (B{true, true, true}));
  EXPECT_EQ(read_only(f.size), (B{false, false, false}));
  type_into(dlg, f.size[2], "5");
  f = scale_fields(dlg);
  EXPECT_EQ(texts(f.factor), (S{"100.", "100.", "16.66667"}));
  EXPECT_EQ(texts(f.size), (S{"10.", "20.", "5"}));
  // A negative size becomes 0.
  type_into(dlg, f.size[2], "-5");
  f = scale_fields(dlg);
  EXPECT_EQ(f.size[2].text, "0.");
  EXPECT_EQ(f.factor[2].text, "0.");
  // Percent mode: 2.5e17 % is held at 1e17.
  click_button(dlg, "Percent");
  f = scale_fields(dlg);
  type_into(dlg, f.factor[0], "2.5e17");
  f = scale_fields(dlg);
  EXPECT_EQ(f.factor[0].text, "100000000000000000.");
  shot("1-scale-limits");
  // A percent that is no number is refused; the dialog stays.
  type_into(dlg, f.factor[0], "abc");
  press(dlg, XK_Return);
  const Window not_number = wait_message("Please enter a number.");
  ASSERT_NE(not_number, 0u) << run.log();
  press(not_number, XK_Return);
  ASSERT_TRUE(wait_until([&] { return !viewable(not_number); })) << run.log();
  EXPECT_TRUE(viewable(dlg));
  press(dlg, XK_Escape);
  ASSERT_TRUE(wait_until([&] { return !viewable(dlg); }));

  // 50 % with Uniform scaling: 5, 10, 15; OK halves the box.
  type_key(XK_F10, ControlMask);
  dlg = run.wait_window("Scale parameters");
  ASSERT_NE(dlg, 0u) << run.log();
  f = scale_fields(dlg);
  ASSERT_EQ(f.factor.size(), 3u);
  type_into(dlg, f.factor[0], "50");
  f = scale_fields(dlg);
  EXPECT_EQ(texts(f.factor), (S{"50", "50.", "50."}));
  EXPECT_EQ(texts(f.size), (S{"5.", "10.", "15."}));
  shot("2-scale-half");
  press(dlg, XK_Return);
  ASSERT_TRUE(wait_until([&] { return !viewable(dlg); })) << run.log();
  type_key(XK_F10, ControlMask);
  dlg = run.wait_window("Scale parameters");
  ASSERT_NE(dlg, 0u) << run.log();
  f = scale_fields(dlg);
  ASSERT_EQ(f.size.size(), 3u);
  EXPECT_EQ(texts(f.size), (S{"5.", "10.", "15."}));
  press(dlg, XK_Escape);
  ASSERT_TRUE(wait_until([&] { return !viewable(dlg); }));

  // Fix point (10, 0, 0) by number, then Move: the move keeps the fix point
  // of the general mode, the halved box's centre (2.5, 5, 7.5); 15 absolute
  // is 12.5 relative and back.
  type_key(XK_F12, Mod1Mask);
  dlg = run.wait_window("Numeric transformations");
  ASSERT_NE(dlg, 0u) << run.log();
  std::vector<Label> e = wait_entries(dlg, 3);
  ASSERT_EQ(e.size(), 3u);
  type_into(dlg, e[0], "10");
  type_into(dlg, e[1], "0");
  type_into(dlg, e[2], "0");
  press(dlg, XK_Return);
  ASSERT_TRUE(wait_until([&] { return !viewable(dlg); })) << run.log();
  type_key(XK_F9, ControlMask);
  dlg = run.wait_window("Move parameters");
  ASSERT_NE(dlg, 0u) << run.log();
  e = wait_entries(dlg, 6);
  ASSERT_EQ(e.size(), 6u) << run.log();
  // Rows X, Y, Z: the fix point on the left, the new value on the right.
  auto fix_x = e[0].x < e[1].x ? e[0] : e[1];
  auto new_x = e[0].x < e[1].x ? e[1] : e[0];
  EXPECT_EQ(fix_x.text, "2.50000");
  EXPECT_TRUE(fix_x.read_only);
  // The move starts relative, the remembered value type: nothing added.
  EXPECT_EQ(new_x.text, "0.00000");
  click_button(dlg, "Absolute");
  e = entries(dlg);
  new_x = e[0].x < e[1].x ? e[1] : e[0];
  EXPECT_DOUBLE_EQ(std::strtod(new_x.text.c_str(), nullptr), 2.5) << new_x.text;
  type_into(dlg, new_x, "15");
  click_button(dlg, "Relative");
  e = entries(dlg);
  new_x = e[0].x < e[1].x ? e[1] : e[0];
  EXPECT_EQ(new_x.text, "12.5");
  bool add_to_value = false;
  for (const Shown& s : window_text::read_log(log_file()))
    if (s.id == dlg && s.label("Add to value")) add_to_value = true;
  EXPECT_TRUE(add_to_value);
  click_button(dlg, "Absolute");
  e = entries(dlg);
  new_x = e[0].x < e[1].x ? e[1] : e[0];
  EXPECT_EQ(new_x.text, "15.");
  shot("3-move");
  press(dlg, XK_Escape);
  ASSERT_TRUE(wait_until([&] { return !viewable(dlg); }));

  // Rotate: 400 degrees is refused with the range message, the dialog stays.
  type_key(XK_F11, ControlMask);
  dlg = run.wait_window("Rotate parameters");
  ASSERT_NE(dlg, 0u) << run.log();
  e = wait_entries(dlg, 1);
  ASSERT_EQ(e.size(), 1u);
  type_into(dlg, e[0], "400");
  press(dlg, XK_Return);
  const Window box_msg = wait_message("between -360 and 360");
  ASSERT_NE(box_msg, 0u) << run.log();
  shot("4-rotate-refused");
  // One OK closes the message; the dialog stays with its field.
  press(box_msg, XK_Return);
  ASSERT_TRUE(wait_until([&] { return !viewable(box_msg); })) << run.log();
  EXPECT_TRUE(viewable(dlg));
  press(dlg, XK_Escape);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

// A flat plate has no Z extent: its Z size field is not offered, so no size
// can be divided by it, and the Z factor follows the others only through
// Uniform scaling.
TEST_F(TransformDialogsGui, FlatModelOffersNoSizeAlongItsFlatAxis) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path plate = dir_ / "plate.stl";
  std::ofstream(plate) << "solid plate\n"
                          "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 10 0 0\nvertex 10 20 0\n"
                          "endloop\nendfacet\n"
                          "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 10 20 0\nvertex 0 20 0\n"
                          "endloop\nendfacet\nendsolid plate\n";
  Program run(dir_, {plate.string()}, true, env());
  const Window units = run.wait_window("Choose units for part");
  ASSERT_NE(units, 0u) << run.log();
  ASSERT_TRUE(answer(units));
  const Window frame = run.wait_window("Morvel Pro - plate");
  ASSERT_NE(frame, 0u) << run.log();
  click_model_item(frame);
  type_key(XK_F10, ControlMask);
  const Window dlg = run.wait_window("Scale parameters");
  ASSERT_NE(dlg, 0u) << run.log();
  click_button(dlg, "Size");
  ScaleFields f = scale_fields(dlg);
  ASSERT_EQ(f.size.size(), 3u) << run.log();
  EXPECT_EQ(texts(f.size), (S{"10.", "20.", "0."}));
  EXPECT_FALSE(f.size[0].greyed);
  EXPECT_TRUE(f.size[2].greyed);
  // Uniform: an X size of 20 doubles every factor; Z stays flat.
  type_into(dlg, f.size[0], "20");
  f = scale_fields(dlg);
  EXPECT_EQ(texts(f.factor), (S{"200.", "200.", "200."}));
  EXPECT_EQ(texts(f.size), (S{"20", "40.", "0."}));
  shot("0-flat-size");
  press(dlg, XK_Escape);
  ASSERT_TRUE(wait_until([&] { return !viewable(dlg); }));
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_transform_dialogs_gui_test
