// Texture objects and the texture preview on a GL window of an Xvfb of the
// test's own.
#include "view/texture_gl.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/init.h>

#include <GL/gl.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "texture/image_files.h"
#include "texture/texture_cache.h"
#include "texture/texture_images.h"
#include "view/shell_view.h"
#include "view/texture_preview.h"
#include "view/tests/gl_toolkit.h"

extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace view_texture_gl_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Rgb = std::array<int, 3>;

namespace {

bool g_ready = false;
wxFrame* g_frame = nullptr;
wxGLCanvas* g_main = nullptr;

using gl_toolkit::pump;

void wait_shown(wxWindow* w) {
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (!w->IsShownOnScreen() && Clock::now() < end) pump(20);
  pump(100);
}

// The pixel once it is `want`; the last one read when it did not come.
Rgb screen_pixel(wxWindow* w, int x, int y, Rgb want) { return gl_toolkit::screen_pixel_when(w, x, y, want); }

// The preview, the contexts and the frame, before the toolkit ends.
void close_windows() {
  free_preview_images();
  preview_delete_gl_context();
  delete main_gl_context;
  main_gl_context = nullptr;
  if (g_frame) g_frame->Destroy();
}
testing::Environment* const g_toolkit_end =
    testing::AddGlobalTestEnvironment(new gl_toolkit::EndAfterTests(close_windows));

class TextureGl : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (g_ready) return;
    if (!gl_toolkit::start("view_texture_gl_test", "640x480x24")) return;
    g_frame = new wxFrame(nullptr, wxID_ANY, "textures", wxPoint(0, 0), wxSize(600, 400));
    wxTheApp->SetTopWindow(g_frame);
    g_main = create_texture_preview_window(g_frame, 100, 100);
    g_frame->Show();
    wait_shown(g_main);
    main_gl_context = new wxGLContext(g_main);
    if (!main_gl_context->IsOK() || !main_gl_context->SetCurrent(*g_main)) return;
    g_ready = true;
  }
  void SetUp() override {
    if (!g_ready) GTEST_SKIP() << "no Xvfb or toolkit";
    ASSERT_TRUE(main_gl_context->SetCurrent(*g_main));
    reset_bound_texture();
    std::string tmpl = "/tmp/texture_gl_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    texture_cache_set_dir(dir_ / "cache");
  }
  void TearDown() override {
    texture_cache_set_dir({});
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

std::vector<uint8_t> solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> px;
  for (int i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b, 255});
  return px;
}

TEST_F(TextureGl, TheMaximumSideComesFromTheContext) {
  set_max_texture_size(0);
  texture_gl_setup_current_context();
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  ASSERT_GT(size, 0);
  EXPECT_EQ(max_texture_size(), size);
  int32_t w = 0, h = 0;
  const int limit = set_texture_side_limit(size * 2);  // the context's side is the smaller
  texture_size_for_gl(size + 1, 3, &w, &h);
  EXPECT_EQ(w, size);
  EXPECT_EQ(h, 64);
  set_texture_side_limit(size / 2);  // now the setting's
  texture_size_for_gl(size + 1, 3, &w, &h);
  EXPECT_EQ(w, size / 2);
  set_texture_side_limit(limit);
  set_max_texture_size(0);
}

TEST_F(TextureGl, AnImageMadeCurrentTwiceIsUploadedOnce) {
  TextureImage* image = new_texture_image();
  clear_texture_image(image);
  image->width = image->height = 64;
  image->rgba = solid(64, 64, 255, 0, 0);
  image->loaded = 1;
  ASSERT_EQ(make_gl_texture(image, 0), 1);
  const uint32_t name = image->gl_texture;
  EXPECT_NE(name, 0u);
  EXPECT_EQ(image->uploaded, 1);
  // New pixels are not uploaded again, whether the image is still the bound
  // one or was forgotten after another context.
  image->rgba = solid(64, 64, 0, 0, 255);
  ASSERT_EQ(make_gl_texture(image, 0), 1);
  reset_bound_texture();
  ASSERT_EQ(make_gl_texture(image, 0), 1);
  EXPECT_EQ(image->gl_texture, name);
  std::vector<uint8_t> back(64 * 64 * 4);
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
  EXPECT_EQ(back, solid(64, 64, 255, 0, 0));
  // Freeing the image deletes its texture object.
  ASSERT_EQ(free_texture_image(image), 1);
  EXPECT_FALSE(glIsTexture(name));
}

TEST_F(TextureGl, A300By200PreviewShows86By86AndReports300By200) {
  const std::vector<uint8_t> px = solid(300, 200, 250, 20, 10);
  ASSERT_EQ(write_png_file(px.data(), 300, 200, 4, dir_ / "p.png"), 1);
  ASSERT_EQ(create_texture_preview(), 1);
  ASSERT_EQ(preview_load_image(dir_, "p.png"), 1);
  EXPECT_EQ(preview_image()->uploaded, 1);  // made in the main context
  int w = 0, h = 0;
  ASSERT_EQ(preview_image_size(&w, &h), 1);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 200);
  wxGLCanvas* window = create_texture_preview_window(g_frame, 150, 120);
  window->Move(200, 0);
  wait_shown(window);
  ASSERT_EQ(preview_create_gl_context(window), 1);
  preview_redraw(window);
  glFinish();
  const int bottom = window->GetClientSize().y - 1;
  const Rgb red{250, 20, 10}, black{0, 0, 0};
  EXPECT_EQ(screen_pixel(window, 0, bottom, red), red);
  EXPECT_EQ(screen_pixel(window, 85, bottom - 85, red), red);
  EXPECT_EQ(screen_pixel(window, 86, bottom, black), black);
  EXPECT_EQ(screen_pixel(window, 0, bottom - 86, black), black);
  // Cleared, the preview shows black only.
  preview_clear_display_copy();
  preview_redraw(window);
  glFinish();
  EXPECT_EQ(screen_pixel(window, 0, bottom, black), black);
  preview_delete_gl_context();
  window->Destroy();
  pump(50);
}

TEST_F(TextureGl, TenOpeningsLeaveOneContext) {
  for (int i = 0; i < 10; ++i) {
    wxGLCanvas* window = create_texture_preview_window(g_frame, 60, 60);
    window->Move(300, 200);
    wait_shown(window);
    ASSERT_EQ(preview_create_gl_context(window), 1);
    EXPECT_EQ(preview_gl_context_count(), 1);
    preview_redraw(window);
    window->Destroy();
    pump(20);
  }
  EXPECT_EQ(preview_gl_context_count(), 1);
  preview_delete_gl_context();
  EXPECT_EQ(preview_gl_context_count(), 0);
}

}  // namespace

}  // namespace view_texture_gl_test
