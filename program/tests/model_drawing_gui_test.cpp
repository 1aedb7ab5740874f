// The model drawing as a user sees it: MorvelPro under its own Xvfb opens a
// VDA-FS saddle of 8 x 8 patches as a shaded surface, F7 fits it, the
// wireframe button shows its patch lines and a click on the surface selects
// its tree item; VRML files show their materials' colours, their colours per
// vertex and the shading of their own lights.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "commands/tests/gui_steps.h"

namespace program_model_drawing_gui_test {

using namespace gui_test;

namespace {

// The cubic saddle z = (x^3 - 3 x y^2) / 4 over [-1, 1]^2 as one VDA-FS SURF
// of n x n bicubic patches in power form over unit spans.
void write_saddle(const fs::path& path, int n) {
  using Poly = std::array<std::array<double, 4>, 4>;  // [a][b]: u^a v^b
  const auto mul = [](const Poly& p, const Poly& q) {
    Poly r{};
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < 4; ++b)
        for (int c = 0; a + c < 4; ++c)
          for (int d = 0; b + d < 4; ++d) r[a + c][b + d] += p[a][b] * q[c][d];
    return r;
  };
  const double h = 2.0 / n;
  std::vector<std::string> items = {std::to_string(n), std::to_string(n)};
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 0; k <= n; ++k) items.push_back(std::to_string(k) + ".");
  char number[32];
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      Poly x{}, y{};
      x[0][0] = -1 + i * h;
      x[1][0] = h;
      y[0][0] = -1 + j * h;
      y[0][1] = h;
      const Poly x3 = mul(mul(x, x), x), xy2 = mul(x, mul(y, y));
      Poly z{};
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) z[a][b] = (x3[a][b] - 3.0 * xy2[a][b]) / 4.0;
      items.push_back("4");
      items.push_back("4");
      for (const Poly* c : {&x, &y, &z})
        for (int b = 0; b < 4; ++b)
          for (int a = 0; a < 4; ++a) {
            std::snprintf(number, sizeof number, "%.12E", (*c)[a][b]);
            items.push_back(number);
          }
    }
  std::ofstream out(path);
  out << "SADDLE   = HEADER / 1\nCUBIC SADDLE, " << n << " X " << n << " PATCHES\n";
  std::string line = "S1       = SURF / ";
  for (std::size_t k = 0; k < items.size(); ++k) {
    const std::string piece = items[k] + (k + 1 < items.size() ? "," : "");
    if (line.size() + piece.size() + 1 > 72) {
      out << line.substr(0, line.find_last_not_of(' ') + 1) << "\n";
      line = "  ";
    }
    line += piece + " ";
  }
  out << line.substr(0, line.find_last_not_of(' ') + 1) << "\nE        = END\n";
}

// The 3D view's part of the screen (right of the Model Tree, below the bars).
constexpr int kViewX0 = 260, kViewY0 = 90, kViewX1 = 1260, kViewY1 = 980;

struct Drawn {
  int count = 0;
  int x0 = kScreenW, y0 = kScreenH, x1 = -1, y1 = -1;
  int cx() const { return (x0 + x1) / 2; }
  int cy() const { return (y0 + y1) / 2; }
};

// The view's pixels (every second one) that pass, with their box.
template <class Pred>
Drawn drawn_where(const Shot& s, Pred pred) {
  Drawn d;
  for (int y = kViewY0; y < kViewY1; y += 2)
    for (int x = kViewX0; x < kViewX1; x += 2)
      if (pred(s.at(x, y))) {
        ++d.count;
        d.x0 = std::min(d.x0, x);
        d.y0 = std::min(d.y0, y);
        d.x1 = std::max(d.x1, x);
        d.y1 = std::max(d.y1, y);
      }
  return d;
}

// The default front colour is pink: red well above blue's part of it.
bool pinkish(const Rgb& c) { return c.r > 60 && c.r > c.g + 30; }
bool red(const Rgb& c) { return c.r > 90 && c.g < c.r / 3 && c.b < c.r / 3; }
bool green(const Rgb& c) { return c.g > 90 && c.r < c.g / 3 && c.b < c.g / 3; }
bool blue(const Rgb& c) { return c.b > 170 && c.r < c.b / 4 && c.g < c.b / 4; }

class ModelDrawingGui : public GuiSteps {
 protected:
  // The program started on the file; the units answered, the operation
  // mode chooser (when it comes) closed. The main window, or 0.
  Window start(std::unique_ptr<Program>& run, const fs::path& file) {
    run = std::make_unique<Program>(dir_, std::vector<std::string>{file.string()}, true, env_);
    const Window units = run->wait_window("Choose units for part");
    EXPECT_NE(units, 0u) << run->log();
    if (!units || !answer(units)) return 0;
    const Window frame = run->wait_window("Morvel Pro - " + file.stem().string());
    EXPECT_NE(frame, 0u) << run->log();
    if (const Window mode = wait_titled("Choose the Operation Mode", 5)) press(mode, XK_Escape);
    return frame;
  }
  const std::vector<std::string> env_ = {"GDK_CORE_DEVICE_EVENTS=1"};
};

}  // namespace

TEST_F(ModelDrawingGui, ASaddleIsShadedFittedDrawnAsPatchLinesAndPicked) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path file = dir_ / "saddle.vda";
  write_saddle(file, 8);
  std::unique_ptr<Program> run;
  const Window frame = start(run, file);
  ASSERT_NE(frame, 0u);
  shot("0-open");

  // Shaded: a filled surface of many shades, not a box of lines.
  const Shot shaded = g_x->settled_screenshot(10);
  const Drawn surface = drawn_where(shaded, pinkish);
  EXPECT_GT(surface.count, 20000) << run->log();
  int shades = 0;
  {
    std::vector<int> seen;
    for (int y = surface.y0; y <= surface.y1; y += 3)
      for (int x = surface.x0; x <= surface.x1; x += 3) {
        const Rgb c = shaded.at(x, y);
        const int key = (c.r << 16) | (c.g << 8) | c.b;
        if (pinkish(c) && std::find(seen.begin(), seen.end(), key) == seen.end()) seen.push_back(key);
      }
    shades = static_cast<int>(seen.size());
  }
  EXPECT_GT(shades, 30);

  // F7: the surface fills the view's middle.
  press(frame, XK_F7);
  shot("1-fit-all");
  const Drawn fitted = drawn_where(g_x->settled_screenshot(10), pinkish);
  EXPECT_GT(fitted.x1 - fitted.x0, (kViewX1 - kViewX0) / 3);
  EXPECT_NEAR(fitted.cx(), (kViewX0 + kViewX1) / 2, 150);

  // The wireframe button (the first of the three display buttons): the
  // patch lines, far fewer pixels than the filled surface, over its extent.
  int fx = 0, fy = 0, fw = 0, fh = 0;
  ASSERT_TRUE(g_x->geometry(frame, fx, fy, fw, fh));
  click_at(fx + 528, fy + 38);
  shot("2-wireframe");
  const Drawn lines = drawn_where(g_x->settled_screenshot(10), pinkish);
  EXPECT_GT(lines.count, 500);
  EXPECT_LT(lines.count, fitted.count / 3);
  EXPECT_GT(lines.x1 - lines.x0, (fitted.x1 - fitted.x0) * 3 / 4);

  // Shaded again, a click on the surface selects its tree item: the row of
  // "1. saddle" takes the selection's colour from "All".
  click_at(fx + 552, fy + 38);
  const Shot before = g_x->settled_screenshot(10);
  const auto selected_pixels = [](const Shot& s, int row_y) {
    int n = 0;
    for (int y = row_y - 8; y <= row_y + 8; ++y)
      for (int x = 70; x < 240; ++x) {
        const Rgb c = s.at(x, y);
        n += c.b > 180 && c.r < 120 && c.g > 90 && c.g < 180 ? 1 : 0;
      }
    return n;
  };
  const int row1_before = selected_pixels(before, fy + 107);
  click_at(fitted.cx(), fitted.cy());
  shot("3-picked");
  const Shot after = g_x->settled_screenshot(10);
  EXPECT_GT(selected_pixels(after, fy + 107), row1_before + 200) << run->log();
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

TEST_F(ModelDrawingGui, VrmlMaterialsColoursPerVertexAndLightsAreDrawn) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const std::string shapes =
      "Transform { translation -2 0 0 children [ Shape { appearance Appearance {\n"
      "  material Material { diffuseColor 1 0 0 } } geometry Box { size 2 2 2 } } ] }\n"
      "Transform { translation 2 0 0 children [ Shape { appearance Appearance {\n"
      "  material Material { diffuseColor 0 1 0 } } geometry Sphere { radius 1.2 } } ] }\n";
  const fs::path plain = dir_ / "shapes.wrl", lit = dir_ / "lit.wrl", corners = dir_ / "corners.wrl";
  std::ofstream(plain) << "#VRML V2.0 utf8\n" << shapes;
  std::ofstream(lit) << "#VRML V2.0 utf8\nPointLight { location -2 -6 0 color 1 1 1 }\n" << shapes;
  std::ofstream(corners)
      << "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet {\n"
         "  coord Coordinate { point [ 0 0 0, 2 0 0, 2 2 0, 0 2 0, 0 0 2, 2 0 2, 2 2 2, 0 2 2 ] }\n"
         "  coordIndex [ 0 3 2 1 -1, 4 5 6 7 -1, 0 1 5 4 -1, 1 2 6 5 -1, 2 3 7 6 -1, 3 0 4 7 -1 ]\n"
         "  color Color { color [ 0 0 1 ] } colorPerVertex TRUE\n"
         "  colorIndex [ 0 0 0 0 -1, 0 0 0 0 -1, 0 0 0 0 -1, 0 0 0 0 -1, 0 0 0 0 -1, 0 0 0 0 -1 ]\n"
         "} }\n";

  // The red Box and the green Sphere in their materials' colours.
  Shot plain_shot;
  {
    std::unique_ptr<Program> run;
    ASSERT_NE(start(run, plain), 0u);
    shot("0-materials");
    plain_shot = g_x->settled_screenshot(10);
    EXPECT_GT(drawn_where(plain_shot, red).count, 2000) << run->log();
    EXPECT_GT(drawn_where(plain_shot, green).count, 2000) << run->log();
    EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
  }
  // A point light below the Box changes how the shapes are shaded.
  {
    std::unique_ptr<Program> run;
    ASSERT_NE(start(run, lit), 0u);
    shot("1-point-light");
    const Shot s = g_x->settled_screenshot(10);
    int changed = 0;
    for (int y = kViewY0; y < kViewY1; y += 2)
      for (int x = kViewX0; x < kViewX1; x += 2) {
        const Rgb a = plain_shot.at(x, y), b = s.at(x, y);
        if ((red(a) || green(a)) && std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 30)
          ++changed;
      }
    EXPECT_GT(changed, 1000) << run->log();
    EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
  }
  // A cube whose corners are blue is drawn blue.
  {
    std::unique_ptr<Program> run;
    ASSERT_NE(start(run, corners), 0u);
    shot("2-corner-colours");
    EXPECT_GT(drawn_where(g_x->settled_screenshot(10), blue).count, 2000) << run->log();
    EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
  }
}

}  // namespace program_model_drawing_gui_test
