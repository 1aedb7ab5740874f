// The 3D view with the real widgets on its own Xvfb with Mesa: the context,
// the text lists, the scene drawn, the pixel-format report and the overlays.
#include <gtest/gtest.h>

#include <unistd.h>

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/init.h>

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/alloc.h"
#include "core/shell.h"
#include "model/file_input.h"
#include "model/input_merge.h"
#include "model/model_init.h"
#include "model/model_list.h"
#include "model/temp_files.h"
#include "model/tests/group_contexts.h"
#include "platform/tests/xvfb.h"
#include "view/display_values.h"
#include "view/gl_visuals.h"
#include "view/gl_windows.h"
#include "view/overlays.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/shell_view.h"
#include "view/text_lists.h"
#include "view/view_camera.h"

// Leaks inside the toolkit's and Mesa's own libraries are not ours.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

// A document for the template (the framework's own is abstract).
class TestDocument : public wxDocument {
  wxDECLARE_DYNAMIC_CLASS(TestDocument);
};
wxIMPLEMENT_DYNAMIC_CLASS(TestDocument, wxDocument);

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Rgb = std::array<int, 3>;

namespace {

pid_t g_xvfb = 0;
bool g_ready = false;
wxFrame* g_frame = nullptr;
wxDocManager* g_docs = nullptr;
wxGUIEventLoop* g_loop = nullptr;
std::string g_boxes;

bool start_xvfb() {
  const std::string display = rv_test::start_xvfb("800x600x24", g_xvfb);
  if (display.empty()) return false;
  rv_test::use_display(display);
  return true;
}

void pump(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  do {
    while (g_loop->Pending()) g_loop->Dispatch();
    wxTheApp->ProcessPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (Clock::now() < end);
}

int record_box(const char* text) {
  g_boxes += text ? text : "";
  g_boxes += "\n";
  return 1;
}

Rgb pixel(int x, int y) {
  unsigned char p[4] = {0, 0, 0, 0};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2]};
}

// The pixel the screen shows at a point of the window (y from the top).
Rgb screen_pixel(wxWindow* w, int x, int y) {
  glFinish();
  pump(100);
  Display* dpy = wxGetX11Display();
  const wxPoint at = w->ClientToScreen(wxPoint(x, y));
  XSync(dpy, False);
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), at.x, at.y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return {-1, -1, -1};
  const unsigned long p = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
          static_cast<int>(p & 0xff)};
}

bool is_background(const Rgb& c) { return c[0] == 0 && c[1] == 0 && (c[2] == 127 || c[2] == 128); }

class GlView : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!start_xvfb()) return;
    static int argc = 1;
    static char name[] = "view_gl_view_test";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) return;
    wxTheApp->OnInit();
    g_loop = new wxGUIEventLoop;
    wxEventLoopBase::SetActive(g_loop);
    model_init();
    g_frame = new wxFrame(nullptr, wxID_ANY, "GL view", wxPoint(0, 0), wxSize(400, 300));
    wxTheApp->SetTopWindow(g_frame);
    g_docs = new wxDocManager;
    new wxDocTemplate(g_docs, "Model", "*.*", wxString(), "stl", "Model", "3D View",
                      wxCLASSINFO(TestDocument), wxCLASSINFO(CShellView));
    g_ready = true;
  }
  static void TearDownTestSuite() {
    if (g_docs) {
      g_docs->CloseDocuments(true);
      delete g_docs;
      g_docs = nullptr;
    }
    if (g_frame) g_frame->Destroy();
    if (g_loop) {
      pump(50);
      wxEventLoopBase::SetActive(nullptr);
      delete g_loop;
      g_loop = nullptr;
    }
    if (wxTheApp) wxEntryCleanup();
    rv_test::stop_process(g_xvfb);
  }
  void SetUp() override {
    if (!g_ready) GTEST_SKIP() << "no Xvfb or toolkit";
    saved_ = shell_services();
    shell_services().msg_box_ok = record_box;
    g_boxes.clear();
    doc_ = g_docs->CreateDocument(wxString(), wxDOC_NEW);
    ASSERT_NE(doc_, nullptr) << g_boxes;
    view_ = dynamic_cast<CShellView*>(doc_->GetFirstView());
    ASSERT_NE(view_, nullptr);
    view_->window()->SetSize(g_frame->GetClientSize());
    g_frame->Show();
    const auto end = Clock::now() + std::chrono::seconds(120);
    while (!view_->IsWindowVisible() && Clock::now() < end) pump(20);
    pump(100);
    ASSERT_TRUE(view_->MakeCurrent());
  }
  void TearDown() override {
    if (doc_) {
      doc_->DeleteAllViews();
      pump(50);
    }
    shell_services_install(saved_);
  }
  // Draws the scene into the back buffer of the view's single pane.
  void draw_once() {
    ASSERT_TRUE(view_->MakeCurrent());
    select_pane(0);
    ASSERT_EQ(draw_scene(0), 1);
  }
  int w() const { return view_->width(); }
  int h() const { return view_->height(); }

  ShellServices saved_{};
  wxDocument* doc_ = nullptr;
  CShellView* view_ = nullptr;
};

TEST_F(GlView, TheSceneIsClearedToTheBackgroundAndAModelDrawnShaded) {
  ASSERT_GT(w(), 100);
  ASSERT_GT(h(), 100);
  model_block_init();
  draw_once();
  glReadBuffer(GL_BACK);
  EXPECT_TRUE(is_background(pixel(w() / 2, h() / 2)));
  EXPECT_TRUE(is_background(pixel(2, 2)));

  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  const fs::path tmp = fs::temp_directory_path() / ("gl_view_test" + std::to_string(::getpid()));
  fs::create_directories(tmp);
  ASSERT_TRUE(temp_dir_set(tmp));
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  ASSERT_NE(processfile(fs::path(data) / "openscad" / "LetterBlock.stl", &result, &short_name,
                        &base_name, &records),
            nullptr);
  ASSERT_NE(merge_input_into_model(1, result, nullptr, short_name, base_name, "", "", records),
            nullptr);
  EXPECT_EQ(scene_has_visible_objects(), 1);
  pane_fit_camera(0, nullptr, 0);
  draw_once();
  glReadBuffer(GL_BACK);
  const Rgb centre = pixel(w() / 2, h() / 2);
  EXPECT_FALSE(is_background(centre)) << centre[0] << " " << centre[1] << " " << centre[2];
  EXPECT_GT(centre[0], 0);  // the front colour (1, 0.5, 1), lit
  EXPECT_TRUE(is_background(pixel(2, 2)));

  // Box mode during a drag: the models' box outlines, far fewer pixels.
  const auto model_pixels = [&] {
    std::vector<unsigned char> px(static_cast<std::size_t>(w()) * h() * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w(), h(), GL_RGB, GL_UNSIGNED_BYTE, px.data());
    int n = 0;
    for (std::size_t i = 0; i < px.size(); i += 3) n += !is_background({px[i], px[i + 1], px[i + 2]});
    return n;
  };
  const int shaded = model_pixels();
  scene_fast_drawing = 1;
  draw_once();
  glReadBuffer(GL_BACK);
  const int boxed = model_pixels();
  scene_fast_drawing = 0;
  EXPECT_GT(boxed, 50);
  EXPECT_LT(boxed * 4, shaded);

  free_contexts(model_buffer);
  model_block_init();
  temp_files_reset();
  fs::remove_all(tmp);
}

TEST_F(GlView, FourPanesDrawTheirFramesActivePaneRed) {
  ViewPanes& v = view_panes();
  v.four_view = 1;
  v.active_pane = 1;
  set_pane_viewports(w(), h());
  redraw_hooks().keep_finished_scene = [](GlWindowTarget*) {
    const ViewPanes& p = view_panes();
    glReadBuffer(GL_BACK);
    // Pane 1's outer left border is red, pane 4's right border yellow.
    const Rgb red = pixel(0, p.height * 3 / 4);
    const Rgb yellow = pixel(p.width - 1, p.height / 4);
    EXPECT_EQ(red, (Rgb{255, 0, 0}));
    EXPECT_EQ(yellow, (Rgb{255, 255, 0}));
    EXPECT_TRUE(is_background(pixel(p.width / 4, p.height / 4)));
  };
  redraw_all_views("test");
  redraw_hooks_reset();
  EXPECT_EQ(get_active_pane(), 1);
  v.four_view = 0;
  v.active_pane = 0;
}

TEST_F(GlView, PixelFormatReportNamesMesa) {
  EXPECT_GT(get_pixel_format(), 0);
  const PixelFormatDesc& d = gl_pixel_format_desc();
  EXPECT_TRUE(d.flags & PFD_DOUBLEBUFFER);
  EXPECT_GE(d.depth_bits, 16);
  g_boxes.clear();
  view_->ShowPixelFormatReport();
  EXPECT_NE(g_boxes.find("\r\nImplementation: "), std::string::npos) << g_boxes;
  EXPECT_NE(g_boxes.find("Mesa"), std::string::npos) << g_boxes;
  EXPECT_NE(g_boxes.find("Pixeltype: RGBA"), std::string::npos);
}

TEST_F(GlView, OverlayFiguresGoOverTheKeptSceneAndTwiceRemovesThem) {
  wxWindow* win = view_->window();
  redraw_all_views("test");  // keeps the finished scene, then swaps
  const int y = h() / 2;
  const Rgb shown = screen_pixel(win, w() / 2, y);
  EXPECT_TRUE(is_background(shown)) << shown[0] << " " << shown[1] << " " << shown[2];
  set_overlay_invert_mode(1);
  draw_overlay_line(10, y, w() - 10, y);
  set_overlay_invert_mode(0);
  EXPECT_EQ(screen_pixel(win, w() / 2, y), (Rgb{255, 255, 255}));
  EXPECT_TRUE(is_background(screen_pixel(win, w() / 2, y - 20)));
  set_overlay_invert_mode(1);
  draw_overlay_line(10, y, w() - 10, y);
  set_overlay_invert_mode(0);
  EXPECT_TRUE(is_background(screen_pixel(win, w() / 2, y)));
}

TEST_F(GlView, TextDrawsGlyphsOfTheLists) {
  draw_once();
  begin_overlay_2d();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glColor3f(1.0f, 1.0f, 1.0f);
  glRasterPos2i(10, 10);
  draw_text_lists("MW\xC3\x84");  // M, W and A with dots, from UTF-8
  end_overlay_2d();
  std::vector<unsigned char> px(static_cast<std::size_t>(80) * 30 * 3);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 80, 30, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  int lit = 0;
  for (std::size_t i = 0; i + 2 < px.size(); i += 3)
    if (px[i] == 255 && px[i + 1] == 255 && px[i + 2] == 255) ++lit;
  EXPECT_GT(lit, 20);
}

TEST_F(GlView, TextListsMadeWithTheFirstViewAndDeletedWithTheLast) {
  const TextListCounts before = text_list_counts();
  EXPECT_NE(text_list_base, 0);
  EXPECT_EQ(text_list_count, 256);
  // A second view shares the lists.
  wxDocument* second = g_docs->CreateDocument(wxString(), wxDOC_NEW);
  ASSERT_NE(second, nullptr);
  auto* view2 = dynamic_cast<CShellView*>(second->GetFirstView());
  ASSERT_NE(view2, nullptr);
  EXPECT_EQ(gl_window_count(), 2);
  EXPECT_EQ(main_gl_context, view2->context());
  EXPECT_EQ(view_->context(), view2->context());  // one context for all
  pump(200);
  view2->MakeCurrent();
  EXPECT_EQ(text_list_counts().generated, before.generated);
  second->DeleteAllViews();
  pump(50);
  EXPECT_EQ(text_list_counts().deleted, before.deleted);
  EXPECT_EQ(gl_window_count(), 1);
  // The last one goes: the lists with it, and no context stays current.
  doc_->DeleteAllViews();
  doc_ = nullptr;
  pump(50);
  EXPECT_EQ(text_list_counts().deleted, before.deleted + 256);
  EXPECT_EQ(text_list_base, 0);
  EXPECT_EQ(gl_window_count(), 0);
  EXPECT_EQ(get_active_view(), nullptr);
  EXPECT_FALSE(gl_context_is_current());
  EXPECT_EQ(main_gl_context, nullptr);
}

}  // namespace
