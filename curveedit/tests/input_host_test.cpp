// The editor's input host in the application: window handles are looked up
// among the view windows, never cast; the drag cursors' pictures.
#include "curveedit/input_host.h"

#include <gtest/gtest.h>

#include <wx/image.h>

#include <set>
#include <string>

#include "curveedit/gl_painter.h"
#include "curveedit/tests/ce_fixture.h"
#include "view/gl_windows.h"

namespace curveedit_input_host_test {

namespace {

// A GL window of no view.
class ViewlessWindow : public GlWindowTarget {
 public:
  bool MakeCurrent() override { return true; }
  bool SwapBuffers() override { return true; }
  void ClientSize(int& w, int& h) const override { w = h = 100; }
  CShellView* View() const override { return nullptr; }
};

class InputHost : public CurveEditorTest {
 protected:
  void SetUp() override {
    CurveEditorTest::SetUp();
    gl_window_add(&viewless_);
    curveedit_install_input_host();
    open_top_view();
  }
  void TearDown() override {
    editor_input_host_reset();
    gl_window_remove(&viewless_);
    CurveEditorTest::TearDown();
  }
  ViewlessWindow viewless_;
};

// The fixture's view window is an int: a cast would call into it.
TEST_F(InputHost, AHandleOfNoViewWindowIsRefused) {
  int other = 0;
  for (const EditorWindow w : {EditorWindow{&window_}, EditorWindow{&other}, EditorWindow{&viewless_},
                               EditorWindow{nullptr}}) {
    EXPECT_EQ(curveedit_view_window(w), nullptr);
    const EditorInputHost& h = editor_input_host();
    h.capture_mouse(w);
    h.warp_pointer(w, 10, 10);
    h.release_mouse(w);
  }
  ASSERT_EQ(ce_block().views[0].window, EditorWindow{&window_});
  for (const int c : {kCursorArrow, kCursorCross, kCursorMove, kCursorScale, kCursorRotate})
    editor_input_host().set_cursor(c);
  EXPECT_EQ(window_, 0);
}

struct Art {
  int cursor;
  const char* name;
};
const Art kArt[] = {{kCursorMove, "move"}, {kCursorScale, "scale"}, {kCursorRotate, "rotate"}};

TEST(CursorArt, DragCursorsAreSmallMonochromeWithTheHotspotInTheCentre) {
  std::set<std::string> seen;
  for (const Art& a : kArt) {
    const wxImage img = curveedit_cursor_image(a.cursor);
    ASSERT_TRUE(img.IsOk()) << a.name;
    ASSERT_TRUE(img.HasAlpha()) << a.name;
    EXPECT_EQ(img.GetWidth(), img.GetHeight()) << a.name;
    EXPECT_LE(img.GetWidth(), 32) << a.name;
    EXPECT_EQ(img.GetWidth() % 2, 1) << a.name;
    EXPECT_EQ(img.GetOptionInt(wxIMAGE_OPTION_CUR_HOTSPOT_X), img.GetWidth() / 2) << a.name;
    EXPECT_EQ(img.GetOptionInt(wxIMAGE_OPTION_CUR_HOTSPOT_Y), img.GetHeight() / 2) << a.name;
    int black = 0, white = 0;
    std::string cells;
    for (int y = 0; y < img.GetHeight(); ++y)
      for (int x = 0; x < img.GetWidth(); ++x) {
        const int alpha = img.GetAlpha(x, y), r = img.GetRed(x, y);
        ASSERT_TRUE(alpha == 0 || alpha == 255) << a.name;
        ASSERT_EQ(r, img.GetGreen(x, y));
        ASSERT_EQ(r, img.GetBlue(x, y));
        ASSERT_TRUE(r == 0 || r == 255) << a.name;
        if (alpha) (r ? white : black) += 1;
        cells += alpha ? (r ? '.' : 'X') : ' ';
        // The edge is never inked: the rim goes round every black cell.
        if (x == 0 || y == 0 || x == img.GetWidth() - 1 || y == img.GetHeight() - 1) {
          EXPECT_FALSE(alpha && r == 0) << a.name;
        }
      }
    EXPECT_GT(black, 20) << a.name;
    EXPECT_GT(white, black) << a.name;
    seen.insert(cells);
  }
  EXPECT_EQ(seen.size(), 3u);
}

TEST(CursorArt, TheMoveArrowIsAlikeEveryQuarterTurnAndTheScaleArrowAcrossItsDiagonal) {
  const wxImage move = curveedit_cursor_image(kCursorMove);
  const wxImage scale = curveedit_cursor_image(kCursorScale);
  const int n = move.GetWidth();
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      EXPECT_EQ(move.GetAlpha(x, y), move.GetAlpha(n - 1 - y, x));
      EXPECT_EQ(move.GetRed(x, y), move.GetRed(n - 1 - y, x));
      EXPECT_EQ(scale.GetRed(x, y), scale.GetRed(y, x));
      EXPECT_EQ(scale.GetRed(x, y), scale.GetRed(n - 1 - x, n - 1 - y));
    }
  // Both cross the hotspot; the circle of the rotate cursor leaves it empty.
  EXPECT_EQ(move.GetRed(n / 2, n / 2), 0);
  EXPECT_EQ(scale.GetRed(n / 2, n / 2), 0);
  EXPECT_EQ(curveedit_cursor_image(kCursorRotate).GetAlpha(n / 2, n / 2), 0);
}

TEST(CursorArt, OtherCursorsHaveNoPicture) {
  for (const int c : {kCursorArrow, kCursorCross, 5175, -1})
    EXPECT_FALSE(curveedit_cursor_image(c).IsOk()) << c;
}

}  // namespace

}  // namespace curveedit_input_host_test
