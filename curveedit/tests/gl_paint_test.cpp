// The curve editor painting over the 3D view's GL window, with the real
// widgets on an Xvfb of its own: the frame, the grid and a curve on the
// screen, and a point's context menu.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "curveedit/tool_window.h"
#include "curveedit/context_menus.h"
#include "curveedit/curve_core.h"
#include "curveedit/drawing.h"
#include "curveedit/editor_host.h"
#include "curveedit/editor_input.h"
#include "curveedit/editor_state.h"
#include "curveedit/editor_view.h"
#include "curveedit/gl_painter.h"
#include "curveedit/input_host.h"
#include "curveedit/painter.h"
#include "core/entity.h"
#include "core/records.h"
#include "model/model_list.h"
#include "model/ops/model_init.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "view/curve_edit.h"
#include "view/gl_windows.h"
#include "view/overlays.h"
#include "view/redraw.h"
#include "view/interaction_state.h"
#include "view/shell_view.h"
#include "view/view_camera.h"
#include "view/view_commands.h"
#include "view/tests/gl_toolkit.h"

// Leaks inside the toolkit's and Mesa's own libraries are not ours.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace curveedit_gl_paint_test {

// A document for the template (the framework's own is abstract).
class TestDocument : public wxDocument {
  wxDECLARE_DYNAMIC_CLASS(TestDocument);
};
wxIMPLEMENT_DYNAMIC_CLASS(TestDocument, wxDocument);

namespace {

using Rgb = std::array<int, 3>;
using Clock = std::chrono::steady_clock;

bool g_ready = false;
wxFrame* g_frame = nullptr;
wxDocManager* g_docs = nullptr;
std::vector<std::string> g_messages;

void close_windows() {
  if (g_docs) {
    g_docs->CloseDocuments(true);
    delete g_docs;
    g_docs = nullptr;
  }
  if (g_frame) g_frame->Destroy();
}
testing::Environment* const g_toolkit_end =
    testing::AddGlobalTestEnvironment(new gl_toolkit::EndAfterTests(close_windows));

bool near(const Rgb& a, const Rgb& b, int tolerance = 2) {
  for (std::size_t i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  return true;
}

std::string text(const Rgb& c) {
  return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
}

int state_curve_edit() { return kStateCurveEdit; }

// The screen's pixel at a root point, read on a connection of its own.
Rgb root_pixel(Display* d, int x, int y) {
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return {-1, -1, -1};
  const unsigned long p = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
}

// Escape as the keyboard gives it (the X test extension).
void fake_escape(Display* d) {
  using KeyFn = int (*)(Display*, unsigned, int, unsigned long);
  static void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
  auto key = lib ? reinterpret_cast<KeyFn>(dlsym(lib, "XTestFakeKeyEvent")) : nullptr;
  if (!key) return;
  const KeyCode code = XKeysymToKeycode(d, XK_Escape);
  key(d, code, True, CurrentTime);
  key(d, code, False, CurrentTime);
  XFlush(d);
}

// What the popup menu's probe saw, and the screen while the menu was up.
struct MenuWatch {
  std::vector<std::string> items;
  int weight_1 = wxNOT_FOUND, mirror_vertical = wxNOT_FOUND;
  wxPoint spot;
  std::atomic<bool> escaped{false};
  Rgb while_open{-1, -1, -1};
  std::thread escaper;
};
MenuWatch* g_watch = nullptr;

// Notes the menu's items, and once it is up reads the screen inside it and
// presses Escape.
void watch_menu(wxMenu* menu) {
  MenuWatch& w = *g_watch;
  for (const wxMenuItem* i : menu->GetMenuItems()) w.items.push_back(i->GetItemLabelText().utf8_string());
  w.weight_1 = menu->FindItem("Weight 1");
  w.mirror_vertical = menu->FindItem("Vertical");
  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  w.escaper = std::thread([&w, display] {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    w.while_open = root_pixel(d, w.spot.x, w.spot.y);
    fake_escape(d);
    w.escaped = true;
    XCloseDisplay(d);
  });
}

class GlPaint : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (g_ready) return;
    setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
    if (!gl_toolkit::start("curveedit_gl_paint_test", "800x600x24")) return;
    model_init();
    g_frame = new wxFrame(nullptr, wxID_ANY, "Curve editor", wxPoint(0, 0), wxSize(400, 300));
    wxTheApp->SetTopWindow(g_frame);
    g_docs = new wxDocManager;
    new wxDocTemplate(g_docs, "Model", "*.*", wxString(), "stl", "Model", "3D View", wxCLASSINFO(TestDocument),
                      wxCLASSINFO(CShellView));
    g_ready = true;
  }
  void SetUp() override {
    if (!g_ready) GTEST_SKIP() << "no Xvfb or toolkit";
    g_messages.clear();
    doc_ = g_docs->CreateDocument(wxString(), wxDOC_NEW);
    ASSERT_NE(doc_, nullptr);
    view_ = dynamic_cast<CShellView*>(doc_->GetFirstView());
    ASSERT_NE(view_, nullptr);
    view_->window()->SetSize(g_frame->GetClientSize());
    g_frame->Show();
    ASSERT_TRUE(gl_toolkit::wait_window_on_screen(view_->window(), g_frame));
    gl_toolkit::pump(100);
    ASSERT_TRUE(view_->MakeCurrent());
    saved_hooks_ = redraw_hooks();
    curveedit_install_hooks();
    // No tool window here.
    tool_window_host_reset();
    set_ce_message_box([](const char* t) { g_messages.push_back(t); });
    redraw_hooks().get_view_state = state_curve_edit;
    window_ = view_->window();
    curveedit_open(1, &window_, 1.0f, 1.0f, 1.0f, 10.0f, 0, 1);
    view_->ChangeViewDir(5, 0);  // looking down the z axis: an axis view
    gl_toolkit::pump(50);
  }
  void TearDown() override {
    if (!g_ready) return;
    curveedit_close();
    redraw_hooks() = saved_hooks_;
    set_ce_message_box(nullptr);
    curveedit_menu_probe = nullptr;
    if (doc_) {
      doc_->DeleteAllViews();
      gl_toolkit::pump(50);
    }
  }
  int w() const { return view_->width(); }
  int h() const { return view_->height(); }
  ModelPoint model_at(int x, int y) const {
    ModelPoint p{};
    pixel_to_model(0, {x, y}, &p);
    p[2] = 0.0f;
    return p;
  }
  Rgb screen(int x, int y, Rgb want) { return gl_toolkit::screen_pixel_when(view_->window(), x, y, want, 20000); }
  template <class Ready>
  Rgb screen_when(int x, int y, Ready ready) {
    return gl_toolkit::screen_pixel_when(view_->window(), x, y, ready, 20000);
  }
  // A closed green square through the window pixels (x0, y0) - (x1, y1),
  // a grid of 10 pixels, the points shown.
  void square(int x0, int y0, int x1, int y1) {
    ASSERT_EQ(ce_block().views[0].axis_view, 3);
    ce_block().grid_step = 10.0f * ce_block().views[0].pixel_size;
    ce_block().GridOn = 1;
    ce_block().PointVis = 1;
    ce_block().OrigVis = 0;
    std::vector<float> xyz;
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
      const ModelPoint p = model_at(x, y);
      xyz.insert(xyz.end(), p.begin(), p.end());
    }
    ASSERT_EQ(curveedit_add_curve(1, 4, 0, 0.0f, 1.0f, 0.0f, 6, 1, xyz.data()), 1);
    redraw_all_views("test");
  }

  wxDocument* doc_ = nullptr;
  CShellView* view_ = nullptr;
  EditorWindow window_ = nullptr;
  RedrawHooks saved_hooks_{};
};

TEST_F(GlPaint, AClosedSquareShowsTheRedActiveFrameAndTheGrid) {
  square(100, 80, 300, 220);
  const Rgb red{255, 0, 0}, green{0, 255, 0};
  // The view's rectangle is the window's: the frame on its edges.
  ASSERT_EQ(ce_block().views[0].right, w());
  ASSERT_EQ(ce_block().views[0].bottom, h());
  EXPECT_EQ(screen(0, h() / 2, red), red);
  EXPECT_EQ(screen(w() - 1, h() / 2, red), red);
  EXPECT_EQ(screen(w() / 3, 0, red), red);
  EXPECT_EQ(screen(w() / 3, h() - 1, red), red);
  // The square's edges, over the grid.
  EXPECT_EQ(screen(200, 80, green), green);
  EXPECT_EQ(screen(300, 150, green), green);
  // The grid: majors through the origin, minors between.
  BandPixel o{};
  model_to_pixel(0, {0, 0, 0}, &o);
  ASSERT_GT(o.x, 20);
  ASSERT_LT(o.x, w() - 20);
  const Rgb major{174, 174, 174}, minor{204, 204, 204};
  auto is = [](Rgb want) { return [want](const Rgb& c) { return near(c, want); }; };
  const Rgb on_major = screen_when(o.x, 40, is(major));
  EXPECT_TRUE(near(on_major, major)) << text(on_major);
  const Rgb on_minor = screen_when(o.x + 10, 40, is(minor));
  EXPECT_TRUE(near(on_minor, minor)) << text(on_minor);
  const Rgb on_major_row = screen_when(20, o.y + 50, is(major));
  EXPECT_TRUE(near(on_major_row, major)) << text(on_major_row);
  // Between the lines the scene shows.
  const Rgb between = gl_toolkit::screen_pixel(view_->window(), o.x + 5, 45);
  EXPECT_FALSE(near(between, major) || near(between, minor)) << text(between);
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(GlPaint, APointsContextMenuOpensWithWeightAndMirrorAndEscapeClosesIt) {
  square(100, 80, 300, 220);
  const Rgb green{0, 255, 0};
  EXPECT_EQ(screen(200, 80, green), green);
  // A pixel beside the point, between grid lines, where the menu opens.
  BandPixel o{};
  model_to_pixel(0, {0, 0, 0}, &o);
  const int sx = 345 + (((o.x + 5 - 345) % 10) + 10) % 10, sy = 95 + (((o.y + 5 - 95) % 10) + 10) % 10;
  MenuWatch watch;
  g_watch = &watch;
  watch.spot = view_->window()->ClientToScreen(wxPoint(sx, sy));
  const Rgb before = gl_toolkit::screen_pixel(view_->window(), sx, sy);
  curveedit_menu_probe = watch_menu;
  const auto start = Clock::now();
  const int shown = show_context_menu(window_, {300, 80});
  const auto took = Clock::now() - start;
  if (watch.escaper.joinable()) watch.escaper.join();
  g_watch = nullptr;
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(watch.escaped);
  EXPECT_GE(took, std::chrono::milliseconds(1400));  // the menu waited for the key
  EXPECT_NE(watch.weight_1, wxNOT_FOUND);
  EXPECT_NE(watch.mirror_vertical, wxNOT_FOUND);
  EXPECT_EQ(watch.items, (std::vector<std::string>{"Delete", "Fillet Radius...", "Weight Points", "Mirror about"}));
  // While up, the menu covered the scene beside the point.
  EXPECT_FALSE(near(watch.while_open, before, 10)) << text(watch.while_open) << " / " << text(before);
  // Dismissed: no command ran; the point is the selection.
  EXPECT_TRUE(g_messages.empty());
  EXPECT_EQ(ce_state().point_selection, (std::vector<SelectedPoint>{{1, 0}}));
  // Gone from the screen.
  const Rgb after = screen_when(sx, sy, [&](const Rgb& c) { return near(c, before, 2); });
  EXPECT_TRUE(near(after, before, 2)) << text(after) << " / " << text(before);
}

// The window's pixels on the screen, row by row.
std::vector<uint32_t> window_image(wxWindow* w) {
  Display* dpy = wxGetX11Display();
  const wxPoint at = w->ClientToScreen(wxPoint(0, 0));
  const wxSize size = w->GetClientSize();
  XSync(dpy, False);
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), at.x, at.y, static_cast<unsigned>(size.x),
                          static_cast<unsigned>(size.y), AllPlanes, ZPixmap);
  std::vector<uint32_t> out;
  if (!img) return out;
  for (int y = 0; y < size.y; ++y)
    for (int x = 0; x < size.x; ++x) out.push_back(static_cast<uint32_t>(XGetPixel(img, x, y) & 0xffffff));
  XDestroyImage(img);
  return out;
}

// The screen once it stopped changing (at most ms).
std::vector<uint32_t> settled_image(wxWindow* w, int ms = 5000) {
  glFinish();
  std::vector<uint32_t> last = window_image(w);
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    gl_toolkit::pump(150);
    std::vector<uint32_t> now = window_image(w);
    if (now == last) return now;
    last = std::move(now);
  }
  return last;
}

int differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// The drag of a corner as the window input draws it: the curve's pictures
// taken away, the point moved, the pictures put back, the guides shown and
// hidden; the screen then equals a fresh repaint's.
TEST_F(GlPaint, ACornerDraggedByTheFeedbackLeavesWhatAFreshRepaintShows) {
  square(100, 80, 300, 220);
  const Rgb green{0, 255, 0};
  EXPECT_EQ(screen(200, 80, green), green);
  const ModelPoint to = model_at(350, 130);
  for (int step = 0; step < 5; ++step) {
    const ModelPoint at = model_at(300 + 10 * step, 80 + 10 * step);
    overlay_drawing(1, 0);
    show_horizontal_guide(window_, 80 + 10 * step, 1);
    show_vertical_guide(window_, 300 + 10 * step, 1);
    draw_control_polygon(0, 0, 0);
    draw_curve_points(0, 0, 0);
    move_point(0, 1, step == 4 ? to[0] : at[0], step == 4 ? to[1] : at[1], 0.0f);
    draw_control_polygon(0, 0, 0);
    draw_curve_points(0, 0, 0);
    overlay_drawing(0, 0);
    gl_toolkit::pump(30);
  }
  // While dragged: the old edge gone, the guide shown.
  const Rgb background = gl_toolkit::screen_pixel(view_->window(), 5, 5);
  const Rgb old_edge = screen_when(200, 80, [&](const Rgb& c) { return c != green; });
  EXPECT_NE(old_edge, green);
  overlay_drawing(1, 0);
  hide_guides();
  overlay_drawing(0, 0);
  const std::vector<uint32_t> dragged = settled_image(view_->window());
  redraw_views(1);
  redraw_all_views("test");
  const std::vector<uint32_t> fresh = settled_image(view_->window());
  ASSERT_FALSE(fresh.empty());
  EXPECT_EQ(differing(dragged, fresh), 0);
  // The moved corner's edges are where a repaint draws them.
  EXPECT_EQ(screen(100 + 125, 80 + 25, green), green);
  EXPECT_NE(background, green);
  EXPECT_TRUE(g_messages.empty());
}

// The mouse as the X test extension gives it: a move to a screen point, or
// the left button pressed (1) or released (0).
void fake_mouse(int x, int y, int press) {
  using ButtonFn = int (*)(Display*, unsigned, int, unsigned long);
  using MotionFn = int (*)(Display*, int, int, int, unsigned long);
  static void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return;
  auto button = reinterpret_cast<ButtonFn>(dlsym(lib, "XTestFakeButtonEvent"));
  auto motion = reinterpret_cast<MotionFn>(dlsym(lib, "XTestFakeMotionEvent"));
  Display* d = wxGetX11Display();
  if (press < 0)
    motion(d, -1, x, y, CurrentTime);
  else
    button(d, Button1, press ? True : False, CurrentTime);
  XFlush(d);
}

// Presses the left button at a screen point, on a point of the editor's
// curve, and drags it 50 pixels right and down in ten steps (the button
// held); false when the press started no point drag.
bool press_and_drag(wxPoint from) {
  fake_mouse(from.x, from.y, -1);
  gl_toolkit::pump(100);
  fake_mouse(0, 0, 1);
  gl_toolkit::pump(150);
  if (ce_block().edit_state != kStateDragPoints) return false;
  for (int k = 1; k <= 10; ++k) {
    fake_mouse(from.x + 5 * k, from.y + 5 * k, -1);
    gl_toolkit::pump(40);
  }
  return true;
}

// The view's mouse handed to the editor, as the host view does in curve
// editing; a 2 (navigation) is left alone here.
class TestHost {
 public:
  explicit TestHost(wxWindow* w) : w_(w) {
    w_->Bind(wxEVT_LEFT_DOWN, &TestHost::on_mouse, this);
    w_->Bind(wxEVT_LEFT_UP, &TestHost::on_mouse, this);
    w_->Bind(wxEVT_MOTION, &TestHost::on_mouse, this);
  }
  ~TestHost() {
    w_->Unbind(wxEVT_LEFT_DOWN, &TestHost::on_mouse, this);
    w_->Unbind(wxEVT_LEFT_UP, &TestHost::on_mouse, this);
    w_->Unbind(wxEVT_MOTION, &TestHost::on_mouse, this);
  }
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;
  std::vector<int> results;

 private:
  void on_mouse(wxMouseEvent& e) {
    EditorEvent ev;
    const wxEventType t = e.GetEventType();
    ev.kind = t == wxEVT_LEFT_DOWN ? EditorEventKind::LeftDown
              : t == wxEVT_LEFT_UP ? EditorEventKind::LeftUp
                                   : EditorEventKind::Move;
    ev.window = w_;
    ev.x = e.GetX();
    ev.y = e.GetY();
    ev.buttons = (e.LeftIsDown() ? 1u : 0u) | (e.RightIsDown() ? 2u : 0u);
    ev.modifiers = (e.ControlDown() ? kEditorCtrl : 0u) | (e.ShiftDown() ? kEditorShift : 0u) |
                   (e.AltDown() ? kEditorAlt : 0u);
    if (ev.kind != EditorEventKind::Move || ev.x != last_x_ || ev.y != last_y_)
      results.push_back(curveedit_window_proc(ev));
    last_x_ = ev.x, last_y_ = ev.y;
  }
  wxWindow* w_;
  int last_x_ = -1, last_y_ = -1;
};

// The drag of a corner by the mouse through the editor's event entry: after
// the release the screen is what a fresh repaint shows.
TEST_F(GlPaint, ACornerDraggedByTheMouseLeavesNoTrace) {
  square(100, 80, 300, 220);
  ce_block().edit_state = kStateSelect;
  const Rgb green{0, 255, 0};
  EXPECT_EQ(screen(200, 80, green), green);
  TestHost host(view_->window());
  ASSERT_TRUE(press_and_drag(view_->window()->ClientToScreen(wxPoint(300, 80))));
  // While dragged the old edge is gone.
  const Rgb old_edge = screen_when(200, 80, [&](const Rgb& c) { return c != green; });
  EXPECT_NE(old_edge, green);
  fake_mouse(0, 0, 0);
  gl_toolkit::pump(200);
  EXPECT_EQ(ce_block().edit_state, kStateSelect);
  const EditorPoint& p = curve_at(0).points[1];
  BandPixel moved{};
  model_to_pixel(0, {p.x, p.y, p.z}, &moved);
  EXPECT_NEAR(moved.x, 350, 6);
  EXPECT_NEAR(moved.y, 130, 6);
  const std::vector<uint32_t> released = settled_image(view_->window());
  redraw_all_views("test");
  const std::vector<uint32_t> fresh = settled_image(view_->window());
  ASSERT_FALSE(fresh.empty());
  EXPECT_EQ(differing(released, fresh), 0);
  EXPECT_FALSE(host.results.empty());
  EXPECT_TRUE(g_messages.empty());
}

// The model's records for the view's own curve edit.
struct ModelCurves : ModelTreeTest {
  using ModelTreeTest::add_child;
  using ModelTreeTest::add_group;
  using ModelTreeTest::add_list;
  using ModelTreeTest::at;
  using ModelTreeTest::build_list;
};

// The view's Curve edit command on a model's square, the mouse through the
// view's own forwarding: the editor shows the square, a corner dragged and the
// command given again puts the moved corner into the model's record.
TEST_F(GlPaint, TheCurveEditCommandEditsTheModelsCurveWithTheMouse) {
  // Model points of window pixels, while the fixture's editor has the view.
  std::vector<float> xyz;
  for (const auto& [x, y] : {std::pair{100, 80}, {300, 80}, {300, 220}, {100, 220}}) {
    const ModelPoint p = model_at(x, y);
    xyz.insert(xyz.end(), p.begin(), p.end());
  }
  const ModelPoint to = model_at(350, 130);
  const double pixel = std::fabs(model_at(1, 0)[0] - model_at(0, 0)[0]);
  curveedit_close();
  redraw_hooks().get_view_state = saved_hooks_.get_view_state;
  redraw_hooks().get_previous_view_state = saved_hooks_.get_previous_view_state;
  view_state_stack_reset();
  set_view_state(STATE_SELECT);
  model_block_init();
  model_list_reset();
  const std::ptrdiff_t g = ModelCurves::add_group("part");
  const std::ptrdiff_t set = ModelCurves::add_child(g, NODE, CURVESET);
  const std::ptrdiff_t square = ModelCurves::add_list(set, POLYG3, xyz);
  const float green_rgb[3] = {0.0f, 1.0f, 0.0f};
  entity_set_color(ModelCurves::at(square), green_rgb);
  ModelCurves::build_list();
  current_node = model_node_find(ModelCurves::at(set));
  wxCommandEvent command(wxEVT_MENU, view_cmd::ID_CURVEEDIT_MODE);
  view_->ProcessEvent(command);
  ASSERT_EQ(get_view_state(), STATE_CURVE_EDIT);
  ASSERT_EQ(curve_count(), 1);
  EXPECT_EQ(curve_at(0).flags & kEditActive, kEditActive);
  EXPECT_EQ(current_view_kind, 5) << "the view already looked along the square's normal";
  const Rgb green{0, 255, 0}, red{255, 0, 0};
  EXPECT_EQ(screen(200, 80, green), green);
  EXPECT_EQ(screen(0, h() / 2, red), red) << "the editor's frame of the active view";
  ce_block().LockOn = 0;
  ce_block().edit_state = kStateSelect;
  ASSERT_TRUE(press_and_drag(view_->window()->ClientToScreen(wxPoint(300, 80))));
  fake_mouse(0, 0, 0);
  gl_toolkit::pump(200);
  view_->ProcessEvent(command);
  EXPECT_NE(get_view_state(), STATE_CURVE_EDIT);
  EXPECT_EQ(view_count(), 0) << "the editor closed";
  const int32_t* rec = ModelCurves::at(square);
  ASSERT_EQ(rec_datalen(rec), 12);
  const float* pts = reinterpret_cast<const float*>(rec + rec_headlen(rec));
  // The corner where the mouse let it go, within 6 pixels.
  EXPECT_NEAR(pts[3], to[0], 6 * pixel);
  EXPECT_NEAR(pts[4], to[1], 6 * pixel);
  // The scene draws the model's curve again, along the moved edge from
  // (100, 80) towards (350, 130).
  gl_toolkit::pump(300);
  bool on_edge = false;
  for (int dy = -2; dy <= 2 && !on_edge; ++dy) on_edge = gl_toolkit::screen_pixel(view_->window(), 160, 92 + dy) == green;
  EXPECT_TRUE(on_edge);
  EXPECT_TRUE(g_messages.empty());
  current_node = nullptr;
  model_list_reset();
}

// The cursor the server shows: its size, hotspot and black cells.
struct ShownCursor {
  int width = 0, height = 0;
  wxPoint hot{-1, -1};
  std::vector<bool> inked;
};

ShownCursor shown_cursor() {
  using Image = XFixesCursorImage;
  using QueryFn = int (*)(Display*, int*, int*);
  using GetFn = Image* (*)(Display*);
  static void* lib = dlopen("libXfixes.so.3", RTLD_NOW | RTLD_LOCAL);
  auto query = lib ? reinterpret_cast<QueryFn>(dlsym(lib, "XFixesQueryExtension")) : nullptr;
  auto get = lib ? reinterpret_cast<GetFn>(dlsym(lib, "XFixesGetCursorImage")) : nullptr;
  ShownCursor out;
  Display* d = wxGetX11Display();
  int event = 0, error = 0;
  if (!query || !get || !query(d, &event, &error)) return out;
  XSync(d, False);
  Image* img = get(d);
  if (!img) return out;
  out.width = img->width;
  out.height = img->height;
  out.hot = wxPoint(img->xhot, img->yhot);
  for (int i = 0; i < img->width * img->height; ++i) {
    const unsigned long p = img->pixels[i];
    out.inked.push_back((p >> 24) > 127 && (p & 0xffffff) == 0);
  }
  XFree(img);
  return out;
}

template <class Ready>
ShownCursor shown_cursor_when(Ready ready) {
  const auto end = Clock::now() + std::chrono::seconds(10);
  ShownCursor s = shown_cursor();
  while (!ready(s) && Clock::now() < end) {
    gl_toolkit::pump(20);
    s = shown_cursor();
  }
  return s;
}

std::vector<bool> art_inked(const wxImage& art) {
  std::vector<bool> inked;
  for (int y = 0; y < art.GetHeight(); ++y)
    for (int x = 0; x < art.GetWidth(); ++x) inked.push_back(art.GetAlpha(x, y) > 127 && art.GetRed(x, y) == 0);
  return inked;
}

TEST_F(GlPaint, TheInputHostActsOnTheViewWindowOnlyAndShowsOurDragCursors) {
  wxWindow* win = view_->window();
  ASSERT_EQ(curveedit_view_window(window_), win);
  int other = 0;
  const EditorInputHost& host = editor_input_host();
  host.capture_mouse(&other);
  EXPECT_EQ(wxWindow::GetCapture(), nullptr);
  host.capture_mouse(window_);
  EXPECT_TRUE(win->HasCapture());
  host.release_mouse(&other);
  EXPECT_TRUE(win->HasCapture());
  host.release_mouse(window_);
  EXPECT_FALSE(win->HasCapture());
  // The pointer over the view: the server shows the window's cursor.
  host.warp_pointer(&other, 0, 0);
  host.warp_pointer(window_, w() / 2, h() / 2);
  gl_toolkit::pump(100);
  for (const int c : {kCursorMove, kCursorScale, kCursorRotate}) {
    host.set_cursor(c);
    ASSERT_TRUE(win->GetCursor().IsOk()) << c;
    const wxImage art = curveedit_cursor_image(c);
    const ShownCursor shown = shown_cursor_when([&](const ShownCursor& s) { return s.width == art.GetWidth(); });
    EXPECT_EQ(shown.width, art.GetWidth()) << c;
    EXPECT_EQ(shown.height, art.GetHeight()) << c;
    EXPECT_EQ(shown.hot, wxPoint(art.GetWidth() / 2, art.GetHeight() / 2)) << c;
    EXPECT_EQ(shown.inked, art_inked(art)) << c;
  }
  host.set_cursor(kCursorArrow);
}

}  // namespace

}  // namespace curveedit_gl_paint_test
