// The 3D view with the real widgets on its own Xvfb with Mesa: the context,
// the text lists, the scene drawn, the pixel-format report and the overlays.
#include <gtest/gtest.h>

#include <unistd.h>

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/image.h>
#include <wx/init.h>

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/core_defaults.h"
#include "core/alloc.h"
#include "core/record_types.h"
#include "curves/curve_sets.h"
#include "surfaces/bspline_interpolation.h"
#include "core/drawing_services.h"
#include "core/rubber_band.h"
#include "core/shell.h"
#include "model/io/file_input.h"
#include "model/io/input_merge.h"
#include "model/ops/model_init.h"
#include "model/model_list.h"
#include "model/temp_files.h"
#include "model/io/tests/group_contexts.h"
#include "platform/tests/xvfb.h"
#include "curves/tests/bezier_grid_fixture.h"
#include "view/tests/gl_toolkit.h"
#include "view/clip_state.h"
#include "view/curve_display.h"
#include "view/display_strings.h"
#include "view/display_values.h"
#include "view/gl_visuals.h"
#include "view/gl_materials.h"
#include "view/gl_windows.h"
#include "view/overlays.h"
#include "view/redraw.h"
#include "view/interaction_state.h"
#include "view/interactive_deform.h"
#include "view/trimcrved.h"
#include "view/mesh_buffers.h"
#include "view/scene.h"
#include "view/shell_view.h"
#include "view/view_settings.h"
#include "view/surface_display.h"
#include "view/text_lists.h"
#include "view/view_camera.h"
#include "view/view_mouse.h"
#include "view/object_display.h"
#include "view/picking.h"
#include "view/transform_link.h"
#include "view/tri_edit_overlay.h"
#include "view/view_commands.h"
#include "view/view_hooks.h"
#include "transform/fixpoint.h"
#include "transform/drag_modes.h"
#include "transform/preview_draw.h"
#include "transform/transform_state.h"
#include "transform/transform_values.h"
#include "transform/user_plane.h"

#include <wx/menu.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "core/entity.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/scene.h"
#include "core/tree_edit.h"
#include "surfaces/deform_surface.h"
#include "surfaces/section_placement.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_ops.h"
#include "mesh/ray_parity.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"
#include "model/selection.h"
#include "model/io/triangle_collect.h"

// Leaks inside the toolkit's and Mesa's own libraries are not ours.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace view_gl_view_test {

// A document for the template (the framework's own is abstract).
class TestDocument : public wxDocument {
  wxDECLARE_DYNAMIC_CLASS(TestDocument);
};
wxIMPLEMENT_DYNAMIC_CLASS(TestDocument, wxDocument);

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Rgb = std::array<int, 3>;

namespace {

bool g_ready = false;
wxFrame* g_frame = nullptr;
wxDocManager* g_docs = nullptr;
std::string g_boxes;

void pump(int ms) { gl_toolkit::pump(ms); }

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

bool is_background(const Rgb& c) { return c[0] == 0 && c[1] == 0 && (c[2] == 127 || c[2] == 128); }

// The pixel the screen shows at a point of the window (y from the top),
// once it is `want` (or the background); the last one read when it did not
// come.
Rgb screen_pixel(wxWindow* w, int x, int y, Rgb want) {
  glFinish();
  return gl_toolkit::screen_pixel_when(w, x, y, want);
}
Rgb screen_background(wxWindow* w, int x, int y) {
  glFinish();
  return gl_toolkit::screen_pixel_when(w, x, y, is_background);
}

// The documents and the frame, before the toolkit and its Xvfb end.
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

class GlView : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (g_ready) return;  // one toolkit for both suites
    if (!gl_toolkit::start("view_gl_view_test", "800x600x24")) return;
    model_init();
    g_frame = new wxFrame(nullptr, wxID_ANY, "GL view", wxPoint(0, 0), wxSize(400, 300));
    wxTheApp->SetTopWindow(g_frame);
    g_docs = new wxDocManager;
    new wxDocTemplate(g_docs, "Model", "*.*", wxString(), "stl", "Model", "3D View",
                      wxCLASSINFO(TestDocument), wxCLASSINFO(CShellView));
    g_ready = true;
  }
  // Both suites share the toolkit: it ends once all tests ran.
  static void TearDownTestSuite() {}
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
    ASSERT_TRUE(gl_toolkit::wait_window_on_screen(view_->window(), g_frame));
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

// The picking suite runs first: the last view test ends the GL context for good.
// ---- Picking ----------------------------------------------------------------------------------

// The mesh groups of the model in record order.
std::vector<int32_t*> mesh_groups() {
  std::vector<int32_t*> out;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (mesh_group_context(g)) out.push_back(g);
    return true;
  });
  return out;
}

int32_t* group_of(int32_t* rec) {
  while (rec && listdepth_of_subtype(rec_subtype(rec)) > 1) rec = find_parent_record(rec, model_buffer);
  return rec;
}

// A binary STL of the group's triangles moved by offset.
void write_moved_copy(int32_t* group, const std::array<double, 3>& offset, const fs::path& path) {
  TriCell* list = nullptr;
  int count = 0;
  icktxt_collect_triangles(group, &list, &count, nullptr);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  char head[80] = {};
  std::fwrite(head, 1, 80, f);
  const uint32_t n = static_cast<uint32_t>(count);
  std::fwrite(&n, 4, 1, f);
  for (TriCell* c = list; c; c = c->next) {
    float facet[12] = {};
    for (int k = 0; k < 3; ++k)
      for (int a = 0; a < 3; ++a) {
        const MeshVertex* v = c->tri->topo->v[k];
        facet[3 + 3 * k + a] = static_cast<float>((a == 0 ? v->x : a == 1 ? v->y : v->z) + offset[a]);
      }
    const uint16_t attr = 0;
    std::fwrite(facet, 4, 12, f);
    std::fwrite(&attr, 2, 1, f);
  }
  std::fclose(f);
  trilist_free(&list, mesh_group_context(group));
}

// What the fake model tree did: the records selected, in order.
std::vector<int32_t*> g_selected;
std::set<const int32_t*> g_untreed;

bool fake_labels(const void* key, int, std::string labels[3]) {
  const int32_t* rec = static_cast<const int32_t*>(key);
  if (g_untreed.count(rec)) return false;
  int32_t* r = const_cast<int32_t*>(rec);
  for (int i = 0; i < 3; ++i) {
    labels[i] = r && r != model_buffer ? get_record_name(r) : "";
    r = r && r != model_buffer ? find_parent_record(r, model_buffer) : nullptr;
  }
  return true;
}

class Picking : public GlView {
 protected:
  void SetUp() override {
    GlView::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    data_ = std::getenv("RV_TEST_DATA");
    static const fs::path base = fs::temp_directory_path();  // before temp_dir_set moves it
    for (int i = 0; i < 3; ++i) {
      const char* value = std::getenv(kTempVars[i]);
      saved_temp_[i] = value ? value : "";
    }
    tmp_ = base / ("gl_pick_test" + std::to_string(::getpid()));
    fs::create_directories(tmp_);
    ASSERT_TRUE(temp_dir_set(tmp_));
    model_block_init();
    g_selected.clear();
    g_untreed.clear();
    ViewHooks& v = view_hooks();
    v.tree_item_labels = fake_labels;
    v.tree_select_record = [](int32_t* rec, int) {
      g_selected.push_back(rec);
      return 1;
    };
    forget_picks();
    view_->m_lastPicked = PickTag{};
    last_pick_x = last_pick_y = -1;
  }
  void TearDown() override {
    free_contexts(model_buffer);
    model_block_init();
    temp_files_reset();
    fs::remove_all(tmp_);
    for (int i = 0; i < 3; ++i) {
      if (saved_temp_[i].empty())
        ::unsetenv(kTempVars[i]);
      else
        ::setenv(kTempVars[i], saved_temp_[i].c_str(), 1);
    }
    view_hooks_reset();
    redraw_hooks_reset();
    pick_meshes_on_cpu = 1;
    CShellView::popup_menu_probe = nullptr;
    GlView::TearDown();
  }
  void load(const fs::path& path) { ASSERT_TRUE(read_file_into_model(path)) << path; }
  // LetterBlock and a copy of it right behind it along the view direction.
  void load_two_in_line() {
    if (!data_) GTEST_SKIP() << "RV_TEST_DATA not set";
    load(fs::path(data_) / "openscad" / "LetterBlock.stl");
    ASSERT_EQ(mesh_groups().size(), 1u);
    pane_fit_camera(0, nullptr, 0);
    const PaneCamera& c = view_panes().camera[0];
    std::array<double, 3> away{};
    double len = 0;
    for (int a = 0; a < 3; ++a) len += (c.target[a] - c.eye[a]) * (c.target[a] - c.eye[a]);
    len = std::sqrt(len);
    for (int a = 0; a < 3; ++a) away[a] = (c.target[a] - c.eye[a]) / len * 200.0;
    write_moved_copy(mesh_groups()[0], away, tmp_ / "behind.stl");
    load(tmp_ / "behind.stl");
    ASSERT_EQ(mesh_groups().size(), 2u);
    // Depth for both, the camera as before.
    const PaneCamera keep = c;
    pane_fit_camera(0, nullptr, 0);
    const double half = view_panes().half_extent[0][1], depth = view_panes().depth_radius[0];
    view_panes().camera[0] = keep;
    pane_fit_camera(0, model_node_find(nullptr), 0);
    view_panes().camera[0] = keep;
    view_panes().depth_radius[0] = depth;
    view_panes().half_extent[0][1] = half;
    set_pane_viewports(w(), h());
    select_pane(0);
  }
  // The group's first ICSURF object, null when it has none.
  static int32_t* first_object(int32_t* group) {
    int32_t* object = nullptr;
    rec_for_each_child(group, [&](int32_t* o) {
      if (rec_subtype(o) == ICSURF) object = o;
      return object == nullptr;
    });
    return object;
  }
  // A window point (y from the top) where the model lies, near the centre.
  wxPoint model_point() {
    for (int r = 0; r < 60; r += 3)
      for (int dx : {0, r, -r})
        for (int dy : {0, r, -r}) {
          const int x = w() / 2 + dx, y = h() / 2 + dy;
          if (pick_at_window_point(x, y) >= 2) return wxPoint(x, y);
        }
    return wxDefaultPosition;
  }
  // The group selected as the current node (a node of its own when the model
  // has no tree: *made) with the centre of its box as the fix point.
  ModelNode* select_with_centre_fixpoint(int32_t* group, bool* made) {
    ModelNode* node = model_node_find(group);
    *made = node == nullptr;
    if (*made) {
      node = model_node_create(group, "LetterBlock");
      model_node_link(node, nullptr);
    }
    float box[6];
    if (!node || get_node_box(node, box) != 1) return nullptr;
    selection_clear();
    selection_add(node);
    current_node = node;
    fixpoint_state_reset();
    if (set_object_fixpoint((box[0] + box[3]) / 2, (box[1] + box[4]) / 2, (box[2] + box[5]) / 2, 0) != 1)
      return nullptr;
    return node;
  }
  const char* data_ = nullptr;
  fs::path tmp_;
  // The temporary folder's variables, set by temp_dir_set.
  static constexpr const char* kTempVars[3] = {"TMP", "TEMP", "TMPDIR"};
  std::string saved_temp_[3];
};

TEST_F(Picking, ClicksSelectTheFrontPartThenTheOneBehindAndEmptySpaceKeepsTheSelection) {
  load_two_in_line();
  if (IsSkipped() || HasFatalFailure()) return;
  const std::vector<int32_t*> groups = mesh_groups();
  const wxPoint at = model_point();
  ASSERT_NE(at, wxDefaultPosition);
  // The hits: nearest first, the front copy's before the one behind.
  const std::vector<PickHit> hits = pick_hits();
  ASSERT_GE(hits.size(), 2u);
  for (std::size_t i = 1; i < hits.size(); ++i) EXPECT_LE(hits[i - 1].zmin, hits[i].zmin);
  EXPECT_EQ(group_of(checked_pick_record(hits.front().name)), groups[0]);
  EXPECT_EQ(group_of(checked_pick_record(hits.back().name)), groups[1]);

  std::string text;
  int32_t* first = view_->PickInfoAtPoint(text, at, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, checked_pick_record(hits[0].name));
  ASSERT_EQ(g_selected.size(), 1u);
  EXPECT_EQ(g_selected.back(), groups[0]);  // lifted to the part
  EXPECT_FALSE(text.empty());
  // 2 px away: the next hit behind, without a new pass.
  int32_t* second = view_->PickInfoAtPoint(text, wxPoint(at.x + 2, at.y - 2), 1);
  EXPECT_EQ(second, checked_pick_record(hits[1].name));
  ASSERT_EQ(g_selected.size(), 2u);
  // Stepping on reaches the part behind.
  for (std::size_t i = 2; i < hits.size(); ++i) view_->PickInfoAtPoint(text, wxPoint(at.x + 2, at.y - 2), 1);
  EXPECT_EQ(g_selected.back(), groups[1]);
  // 3 px from the last click: a new pass, the front part again.
  const std::size_t before = g_selected.size();
  EXPECT_EQ(view_->PickInfoAtPoint(text, wxPoint(at.x + 5, at.y - 2), 1) != nullptr, true);
  ASSERT_EQ(g_selected.size(), before + 1);
  EXPECT_EQ(g_selected.back(), groups[0]);
  // Empty space: nothing, the selection left alone.
  EXPECT_EQ(view_->PickInfoAtPoint(text, wxPoint(2, 2), 1), nullptr);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(g_selected.size(), before + 1);
  // No point: nothing.
  EXPECT_EQ(view_->PickInfoAtPoint(text, wxDefaultPosition, 1), nullptr);
}

TEST_F(Picking, HiddenPartsAreNeitherDrawnNorPicked) {
  load_two_in_line();
  if (IsSkipped() || HasFatalFailure()) return;
  const std::vector<int32_t*> groups = mesh_groups();
  const wxPoint at = model_point();
  ASSERT_NE(at, wxDefaultPosition);
  const int gy = h() - 1 - at.y;
  entity_set_draw_flags(groups[0], 0, DRAW_SHADED);  // hidden
  ASSERT_GT(pick_at_window_point(at.x, at.y), 0);
  for (const PickHit& hit : pick_hits()) EXPECT_EQ(group_of(checked_pick_record(hit.name)), groups[1]);
  entity_set_draw_flags(groups[1], 0, DRAW_SHADED);
  EXPECT_EQ(pick_at_window_point(at.x, at.y), 0);
  draw_once();
  glReadBuffer(GL_BACK);
  for (int y = 0; y < h(); y += 7)
    for (int x = 0; x < w(); x += 7) ASSERT_TRUE(is_background(pixel(x, y))) << x << " " << y;
  entity_set_draw_flags(groups[0], 0, DRAW_SHADED | DRAW_VISIBLE);
  draw_once();
  glReadBuffer(GL_BACK);
  EXPECT_FALSE(is_background(pixel(at.x, gy)));
}

SurfaceHit g_injected_hit;

TEST_F(Picking, NearestSurfacePointLiesOnTheFrontPartUnlessClipped) {
  load_two_in_line();
  if (IsSkipped() || HasFatalFailure()) return;
  const std::vector<int32_t*> groups = mesh_groups();
  const wxPoint at = model_point();
  ASSERT_NE(at, wxDefaultPosition);
  const SurfaceHit hit = pick_nearest_surface_point(at.x, at.y);
  ASSERT_EQ(hit.kind, ICSURF);
  ASSERT_NE(hit.tri, nullptr);
  EXPECT_EQ(rec_subtype(hit.record), ICSURF);
  EXPECT_EQ(group_of(hit.record), groups[0]);
  // The point lies under the cursor, on the hit triangle's plane.
  const PaneTransform& m = view_panes().world_to_window[0];
  double w[3];
  for (int i = 0; i < 3; ++i)
    w[i] = m[4 * i] * hit.point[0] + m[4 * i + 1] * hit.point[1] + m[4 * i + 2] * hit.point[2] + m[4 * i + 3];
  EXPECT_NEAR(w[0], at.x, 0.01);
  EXPECT_NEAR(w[1], view_panes().height - at.y, 0.01);
  // The viewing-plane cut removes what lies nearer the eye than it: a cut
  // in front of the hit keeps it, one behind it takes the hit away (the
  // part behind the hit is then the other model, in line behind it, or
  // nothing).
  ViewClipState& clip = view_clip_state();
  const ViewClipState keep = clip;
  clip.enabled = 1;
  clip.usable_planes = 0;
  const double eye_z = clip_eye_depth(hit.point);
  clip.depth_limit = eye_z + 1e-3;
  EXPECT_EQ(pick_nearest_surface_point(at.x, at.y).tri, hit.tri);
  clip.depth_limit = eye_z - 1e-3;
  EXPECT_NE(pick_nearest_surface_point(at.x, at.y).tri, hit.tri);
  clip = keep;
  // An injected pick replaces the view's own until taken away.
  g_injected_hit = SurfaceHit{};
  g_injected_hit.kind = POLYHD;
  set_surface_pick_override([](int, int) { return g_injected_hit; });
  EXPECT_EQ(pick_nearest_surface_point(at.x, at.y).kind, POLYHD);
  set_surface_pick_override(nullptr);
  EXPECT_EQ(pick_nearest_surface_point(at.x, at.y).tri, hit.tri);
  // Empty space: nothing.
  EXPECT_EQ(pick_nearest_surface_point(2, 2).kind, 0);
}

// A part with a curve set holding the closed B-spline through 16 points of
// the circle of radius r about the origin in the XY plane, from 45 degrees,
// in the colour of new curves; answers the curve.
int32_t* add_circle_part(float r) {
  std::vector<int32_t> group(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)) + 4);
  init_record(group.data(), NODE, GROUP);
  int32_t* part = lastinsert(model_buffer, model_buffer, group.data());
  if (!part) return nullptr;
  int32_t* set = make_curve_set(part, 312);
  if (!set) return nullptr;
  const int n = 16;
  std::vector<int32_t> ring(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) + 3 * n);
  init_record(ring.data(), POLYG3, PDATA);
  for (int k = 0; k < n; ++k) {
    const double a = (45.0 + 22.5 * k) * std::acos(-1.0) / 180.0;
    int32_t* p = ring.data() + rec_headlen(ring.data()) + 3 * k;
    p[0] = float_word(static_cast<float>(r * std::cos(a)));
    p[1] = float_word(static_cast<float>(r * std::sin(a)));
    p[2] = float_word(0.0f);
  }
  ring[W_DATALEN] = 3 * n;
  std::vector<int32_t> curve(static_cast<std::size_t>(rec_headlen(ring.data()) + 3 * (n + 6)), 0);
  if (!interpolate_bspline_curve_3d(ring.data(), curve.data(), 2)) return nullptr;
  const float colour[3] = {1.0f, 0.5f, 1.0f};
  entity_set_color(curve.data(), colour);
  return lastinsert(set, model_buffer, curve.data());
}

// The GL window point (rows from the bottom) of a model point in pane 0.
std::array<int, 2> window_point(double x, double y, double z) {
  const PaneTransform& m = view_panes().world_to_window[0];
  return {static_cast<int>(std::lround(m[0] * x + m[1] * y + m[2] * z + m[3])),
          static_cast<int>(std::lround(m[4] * x + m[5] * y + m[6] * z + m[7]))};
}

// Whether a pixel within one of (x, y) of the back buffer has the colour.
bool colour_near(int x, int y, std::array<unsigned char, 3> rgb) {
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  unsigned char px[27];
  glReadPixels(x - 1, y - 1, 3, 3, GL_RGB, GL_UNSIGNED_BYTE, px);
  for (int i = 0; i < 9; ++i)
    if (px[3 * i] == rgb[0] && px[3 * i + 1] == rgb[1] && px[3 * i + 2] == rgb[2]) return true;
  return false;
}

// The circle's points where its 16 interpolated points lie.
std::vector<std::array<int, 2>> circle_pixels(float r) {
  std::vector<std::array<int, 2>> out;
  for (int k = 0; k < 16; ++k) {
    const double a = (45.0 + 22.5 * k) * std::acos(-1.0) / 180.0;
    out.push_back(window_point(r * std::cos(a), r * std::sin(a), 0.0));
  }
  return out;
}

// Looks down the Z axis at the whole scene, fitted.
void look_down_fitted() {
  PaneCamera& c = view_panes().camera[0];
  c.eye = {0.0, 0.0, 500.0};
  c.target = {0.0, 0.0, 0.0};
  c.up = {0.0, 1.0, 0.0};
  pane_fit_camera(0, nullptr, 0);
}

TEST_F(Picking, ACircleIsDrawnInItsColourPickedAndRedrawnWhenItChanges) {
  int32_t* curve = add_circle_part(50.0f);
  ASSERT_NE(curve, nullptr);
  set_pane_viewports(w(), h());
  look_down_fitted();
  // The fit takes the curve's box: the circle fills most of the window.
  EXPECT_NEAR(view_panes().camera[0].target[0], 0.0, 0.5);
  EXPECT_LT(view_panes().half_extent[0][1], 100.0);
  draw_once();
  glReadBuffer(GL_BACK);
  const std::array<unsigned char, 3> pink{255, 127, 255};
  for (const auto& p : circle_pixels(50.0f)) EXPECT_TRUE(colour_near(p[0], p[1], pink)) << p[0] << " " << p[1];
  const auto centre = window_point(0, 0, 0);
  EXPECT_TRUE(is_background(pixel(centre[0], centre[1])));
  // Between two interpolated points the sampled curve, not the chord.
  const double mid = (45.0 + 11.25) * std::acos(-1.0) / 180.0;
  const auto on_arc = window_point(50.0 * std::cos(mid), 50.0 * std::sin(mid), 0.0);
  EXPECT_TRUE(colour_near(on_arc[0], on_arc[1], pink));
  EXPECT_EQ(curve_display_cached_count(), 1);

  // Picked by its record in the selection pass; nothing at the centre.
  const auto at = circle_pixels(50.0f)[3];
  ASSERT_GT(pick_at_window_point(at[0], h() - at[1]), 0);
  bool found = false;
  for (const PickHit& hit : pick_hits()) found = found || checked_pick_record(hit.name) == curve;
  EXPECT_TRUE(found);
  EXPECT_EQ(pick_at_window_point(centre[0], h() - centre[1]), 0);

  // Half the radius: the change drops the kept points, the next frame draws
  // the smaller circle.
  int32_t* d = curve + rec_headlen(curve);
  for (int i = 0; i < rec_datalen(curve); ++i) d[i] = float_word(word_float(d[i]) * 0.5f);
  free_entity_display_lists(curve);
  EXPECT_EQ(curve_display_cached_count(), 0);
  draw_once();
  glReadBuffer(GL_BACK);
  for (const auto& p : circle_pixels(25.0f)) EXPECT_TRUE(colour_near(p[0], p[1], pink)) << p[0] << " " << p[1];
  for (const auto& p : circle_pixels(50.0f)) EXPECT_FALSE(colour_near(p[0], p[1], pink)) << p[0] << " " << p[1];

  // Blinking, the curves the filter takes are drawn marked.
  set_scene_record_filter([](const int32_t* r) { return rec_listtype(r) == BSP_CURV3; });
  set_scene_blink(1);
  draw_once();
  for (const auto& p : circle_pixels(25.0f)) EXPECT_TRUE(colour_near(p[0], p[1], {255, 255, 0}));
  set_scene_blink(0);
  set_scene_record_filter(nullptr);

  // A hidden set is neither drawn nor picked.
  int32_t* set = find_parent_record(curve, model_buffer);
  entity_set_draw_flags(set, 0, DRAW_SHADED);
  draw_once();
  glReadBuffer(GL_BACK);
  for (const auto& p : circle_pixels(25.0f)) EXPECT_FALSE(colour_near(p[0], p[1], pink));
  const auto small = circle_pixels(25.0f)[3];
  EXPECT_EQ(pick_at_window_point(small[0], h() - small[1]), 0);
}

// The surface shaded red in a part of its own; answers the surface.
int32_t* add_red_part(Words& surface) {
  const float red[3] = {1.0f, 0.0f, 0.0f};
  entity_set_color(surface.data(), red);
  Words g = node_list(GROUP, get_header_length_for_subtype(GROUP), {surface});
  int32_t* part = lastinsert(model_buffer, model_buffer, g.data());
  if (!part) return nullptr;
  int32_t* s = part + rec_headlen(part);
  entity_set_draw_flags(part, 0, DRAW_VISIBLE | DRAW_SHADED);
  entity_set_draw_flags(s, 0, DRAW_VISIBLE | DRAW_SHADED);
  return s;
}

// A part of one Bezier surface of 2 x 2 patches over -50..50 in x and y,
// bulging up at its middle, in a red of its own; answers the surface.
int32_t* add_surface_part() {
  Words surface = bezier_grid(8, 8, [](int i, int j) {
    const float x = -50.0f + 50.0f * static_cast<float>((j - 1) / 4) + 50.0f / 3 * static_cast<float>((j - 1) % 4);
    const float y = -50.0f + 50.0f * static_cast<float>((i - 1) / 4) + 50.0f / 3 * static_cast<float>((i - 1) % 4);
    return std::array<float, 3>{x, y, 10.0f - (x * x + y * y) / 500.0f};
  });
  return add_red_part(surface);
}

TEST_F(Picking, ASurfaceIsDrawnShadedFittedAndPickedAsItsPart) {
  int32_t* surface = add_surface_part();
  ASSERT_NE(surface, nullptr);
  int32_t* part = find_parent_record(surface, model_buffer);
  set_pane_viewports(w(), h());
  look_down_fitted();
  // Fit All takes the surface: centred on it, its width filling the view.
  EXPECT_NEAR(view_panes().camera[0].target[0], 0.0, 0.5);
  EXPECT_NEAR(view_panes().camera[0].target[1], 0.0, 0.5);
  EXPECT_LT(view_panes().half_extent[0][1], 120.0);
  draw_once();
  glReadBuffer(GL_BACK);
  const auto centre = window_point(0, 0, 10);
  const Rgb c = pixel(centre[0], centre[1]);
  EXPECT_FALSE(is_background(c));
  EXPECT_GT(c[0], 100);  // lit red
  EXPECT_LT(c[1], 40);
  const auto outside = window_point(70, 0, 0);
  EXPECT_TRUE(is_background(pixel(outside[0], outside[1])));
  EXPECT_EQ(surface_display_count(), 1);

  // Picked on the CPU and by the selection pass alike; a click selects its part.
  for (int cpu : {1, 0}) {
    pick_meshes_on_cpu = cpu;
    ASSERT_GT(pick_at_window_point(centre[0], h() - centre[1]), 0) << cpu;
    EXPECT_EQ(checked_pick_record(pick_hits().front().name), surface) << cpu;
  }
  pick_meshes_on_cpu = 1;
  std::string text;
  forget_picks();
  EXPECT_EQ(view_->PickInfoAtPoint(text, wxPoint(centre[0], h() - centre[1]), 1), surface);
  ASSERT_FALSE(g_selected.empty());
  EXPECT_EQ(g_selected.back(), part);

  // Hidden: neither drawn nor picked.
  entity_set_draw_flags(surface, 0, DRAW_SHADED);
  draw_once();
  glReadBuffer(GL_BACK);
  EXPECT_TRUE(is_background(pixel(centre[0], centre[1])));
  EXPECT_EQ(pick_at_window_point(centre[0], h() - centre[1]), 0);
}

// A flat 100 × 40 plate about the origin in the XY plane, one Bezier patch,
// shaded red in a part of its own; answers the surface.
int32_t* add_plate_part() {
  Words surface = bezier_grid(4, 4, [](int i, int j) {
    return std::array<float, 3>{-50.0f + 100.0f / 3 * static_cast<float>(j - 1),
                                -20.0f + 40.0f / 3 * static_cast<float>(i - 1), 0.0f};
  });
  return add_red_part(surface);
}

// The plate's last control point (x 50, y 20).
std::array<float, 3> plate_corner(int32_t* surface) {
  const int32_t* d = rec_data(surface) + rec_datalen(surface) - 3;
  return {word_float(d[0]), word_float(d[1]), word_float(d[2])};
}

TEST_F(Picking, ADragTwistsThePlateLiveAndAKeyEndsWithTheRecordAsItWas) {
  int32_t* surface = add_plate_part();
  ASSERT_NE(surface, nullptr);
  int32_t* part = find_parent_record(surface, model_buffer);
  set_pane_viewports(w(), h());
  look_down_fitted();
  // Near the plate's far corner: red while flat, empty while its end stands
  // up about the x axis.
  const auto corner = window_point(45, 16, 0);
  draw_once();
  glReadBuffer(GL_BACK);
  ASSERT_FALSE(is_background(pixel(corner[0], corner[1])));

  InteractiveDeform d;
  d.record = part;
  d.mode = 10;
  d.axis = 1;
  set_bbox_force_recompute(1);
  ASSERT_TRUE(get_record_bbox3d(part, d.box, 0));
  set_bbox_force_recompute(0);
  ASSERT_FLOAT_EQ(d.box[3] - d.box[0], 100.0f);
  int ended = -1;
  InteractiveDeform values;
  const auto done = [&](int e, const InteractiveDeform& v) {
    ended = e;
    values = v;
  };
  // A quarter of the pane upwards: 180 degrees over the length.
  const int x = w() / 2, y0 = h() / 2 + h() / 8, dy = h() / 4;
  const double want = 720.0 * dy / h() * std::acos(-1.0) / 180.0;
  std::vector<int32_t> before(part, rec_end(part));
  ASSERT_TRUE(begin_interactive_deform(d, done));
  EXPECT_EQ(get_view_state(), STATE_SURFACE_DEFORMATION);
  view_->ButtonEvent(1, MSG_LBUTTONDOWN, 0, {x, y0});
  EXPECT_TRUE(view_->window_port()->HasCapture());
  // Moves waiting together are shown once, at the last one.
  for (int k = 1; k <= dy; k += 7) view_->ButtonEvent(0, MSG_MOUSEMOVE, 0, {x, y0 - k});
  view_->ButtonEvent(0, MSG_MOUSEMOVE, 0, {x, y0 - dy});
  pump(50);
  // The far end turned by half the angle about the x axis through the fix.
  const auto turned = plate_corner(surface);
  EXPECT_NEAR(turned[0], 50.0f, 1e-3f);
  EXPECT_NEAR(std::atan2(turned[2], turned[1]), want / 2, 1e-3);
  draw_once();
  glReadBuffer(GL_BACK);
  EXPECT_TRUE(is_background(pixel(corner[0], corner[1])));
  view_->ButtonEvent(1, MSG_LBUTTONUP, 0, {x, y0 - dy});
  pump(50);
  EXPECT_EQ(ended, 1);
  EXPECT_NEAR(values.angle, want, 1e-9);
  EXPECT_FALSE(view_->window_port()->HasCapture());
  EXPECT_NE(get_view_state(), STATE_SURFACE_DEFORMATION);
  // The record is back as it was for the command to deform.
  EXPECT_EQ(std::vector<int32_t>(part, rec_end(part)), before);
  draw_once();
  glReadBuffer(GL_BACK);
  EXPECT_FALSE(is_background(pixel(corner[0], corner[1])));

  // A key ends with 0, the record as it was, as does a lost capture.
  for (int how : {0, 1}) {
    ended = -1;
    before.assign(part, rec_end(part));
    ASSERT_TRUE(begin_interactive_deform(d, done));
    view_->ButtonEvent(1, MSG_LBUTTONDOWN, 0, {x, y0});
    view_->ButtonEvent(0, MSG_MOUSEMOVE, 0, {x, y0 - dy});
    pump(50);
    EXPECT_NE(std::vector<int32_t>(part, rec_end(part)), before) << how;
    if (how == 0)
      view_->OnKeyUp('A', 0, 0);
    else
      view_->OnCaptureLost();
    pump(50);
    EXPECT_EQ(ended, 0) << how;
    EXPECT_EQ(std::vector<int32_t>(part, rec_end(part)), before) << how;
    EXPECT_NE(get_view_state(), STATE_SURFACE_DEFORMATION) << how;
    EXPECT_FALSE(view_->window_port()->HasCapture()) << how;
  }

  // Another record in its place (here its surface with a new stamp): the
  // drag ends with 0 and leaves the points alone.
  ended = -1;
  ASSERT_TRUE(begin_interactive_deform(d, done));
  view_->ButtonEvent(1, MSG_LBUTTONDOWN, 0, {x, y0});
  stamp_record_modified(surface, 0);
  const auto flat = plate_corner(surface);
  view_->ButtonEvent(0, MSG_MOUSEMOVE, 0, {x, y0 - dy});
  pump(50);
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(plate_corner(surface), flat);
  EXPECT_NE(get_view_state(), STATE_SURFACE_DEFORMATION);
  EXPECT_FALSE(view_->window_port()->HasCapture());
}

TEST_F(Picking, ACurveDrawnAtOnceKeepsItsColourOverTheSceneUntilCleared) {
  int32_t* curve = add_circle_part(50.0f);
  ASSERT_NE(curve, nullptr);
  set_pane_viewports(w(), h());
  look_down_fitted();
  const std::vector<int32_t> copy(curve, rec_end(curve));
  const float grey[3] = {0.75f, 0.75f, 0.75f};
  EXPECT_EQ(draw_entity_immediate(copy.data(), 2, grey), 1);
  ASSERT_EQ(immediate_entities().size(), 1u);
  draw_once();
  glReadBuffer(GL_BACK);
  for (const auto& p : circle_pixels(50.0f))
    EXPECT_TRUE(colour_near(p[0], p[1], {191, 191, 191})) << p[0] << " " << p[1];
  // A group holds no curve of its own.
  EXPECT_EQ(draw_entity_immediate(find_parent_record(find_parent_record(curve, model_buffer), model_buffer), 2, grey), 0);
  clear_immediate_entities();
  EXPECT_TRUE(immediate_entities().empty());
  draw_once();
  glReadBuffer(GL_BACK);
  for (const auto& p : circle_pixels(50.0f)) EXPECT_TRUE(colour_near(p[0], p[1], {255, 127, 255}));
}

// Mode 1 draws each curve of a set in its own colour; other modes are refused.
TEST_F(Picking, ASetDrawnAtOnceInOwnColoursGivesEachCurveItsColour) {
  int32_t* circle = add_circle_part(50.0f);
  ASSERT_NE(circle, nullptr);
  const std::ptrdiff_t set_at = find_parent_record(circle, model_buffer) - model_buffer;
  const float xyz[12] = {-30, 0, 0, 30, 0, 0, 30, 40, 0, -30, 40, 0};
  std::vector<int32_t> c(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) + 12);
  init_record(c.data(), POLYG3, PDATA);
  for (int i = 0; i < 12; ++i) c[static_cast<std::size_t>(rec_headlen(c.data()) + i)] = float_word(xyz[i]);
  c[W_DATALEN] = 12;
  const float green[3] = {0.0f, 1.0f, 0.0f};
  entity_set_color(c.data(), green);
  ASSERT_NE(lastinsert(model_buffer + set_at, model_buffer, c.data()), nullptr);
  int32_t* set = model_buffer + set_at;
  set_pane_viewports(w(), h());
  look_down_fitted();
  // The scene leaves the set out: what shows is the held copy.
  const std::vector<int32_t> copy(set, rec_end(set));
  entity_set_draw_flags(set, 0, DRAW_SHADED);
  const float grey[3] = {0.75f, 0.75f, 0.75f};
  for (int mode : {0, 3, -1}) EXPECT_EQ(draw_entity_immediate(copy.data(), mode, grey), 0) << mode;
  EXPECT_EQ(draw_entity_immediate(copy.data(), 2, nullptr), 0);
  EXPECT_TRUE(immediate_entities().empty());
  EXPECT_EQ(draw_entity_immediate(copy.data(), 1, grey), 1);
  draw_once();
  const auto side = window_point(30.0, 20.0, 0.0);
  EXPECT_TRUE(colour_near(side[0], side[1], {0, 255, 0}));
  for (const auto& p : circle_pixels(50.0f))
    EXPECT_TRUE(colour_near(p[0], p[1], {255, 127, 255})) << p[0] << " " << p[1];
  clear_immediate_entities();
}

// Kept points follow the display level's steps; they and the held curves go
// with the last view.
TEST_F(Picking, KeptCurvePointsFollowTheStepsAndGoWithTheLastView) {
  int32_t* curve = add_circle_part(50.0f);
  ASSERT_NE(curve, nullptr);
  const std::size_t coarse = cached_curve_points(curve).size();
  const int level = display_resolution_levels[2];
  display_resolution_levels[2] = level + 1;
  const std::size_t fine = cached_curve_points(curve).size();
  EXPECT_EQ(fine, curve_display_points(curve).size());
  display_resolution_levels[2] = level;
  EXPECT_GT(fine, coarse);
  EXPECT_EQ(cached_curve_points(curve).size(), coarse);
  EXPECT_EQ(curve_display_cached_count(), 1);
  const float grey[3] = {0.75f, 0.75f, 0.75f};
  const std::vector<int32_t> copy(curve, rec_end(curve));
  EXPECT_EQ(draw_entity_immediate(copy.data(), 2, grey), 1);
  doc_->DeleteAllViews();
  doc_ = nullptr;
  pump(50);
  EXPECT_EQ(gl_window_count(), 0);
  EXPECT_EQ(curve_display_cached_count(), 0);
  EXPECT_TRUE(immediate_entities().empty());
}

// Polygons are drawn closed, polylines open, in their own colours.
TEST_F(Picking, APolygonIsDrawnClosedAndAPolylineOpen) {
  int32_t* circle = add_circle_part(50.0f);
  ASSERT_NE(circle, nullptr);
  const std::ptrdiff_t set_at = find_parent_record(circle, model_buffer) - model_buffer;
  // The square's corners, at y 0 and y 40 (polygon) and at y -40 (polyline).
  auto add = [&](int32_t listtype, float y0, float y1, const float colour[3]) {
    const float xyz[12] = {-30, y0, 0, 30, y0, 0, 30, y1, 0, -30, y1, 0};
    std::vector<int32_t> c(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) + 12);
    init_record(c.data(), listtype, PDATA);
    for (int i = 0; i < 12; ++i) c[static_cast<std::size_t>(rec_headlen(c.data()) + i)] = float_word(xyz[i]);
    c[W_DATALEN] = 12;
    entity_set_color(c.data(), colour);
    return lastinsert(model_buffer + set_at, model_buffer, c.data()) != nullptr;
  };
  const float green[3] = {0.0f, 1.0f, 0.0f}, white[3] = {1.0f, 1.0f, 1.0f};
  ASSERT_TRUE(add(POLYG3, 0.0f, 40.0f, green));
  ASSERT_TRUE(add(POLYL3, -5.0f, -40.0f, white));
  set_pane_viewports(w(), h());
  look_down_fitted();
  draw_once();
  // The closing sides at x -30: the polygon's drawn, the polyline's not.
  const auto closing = window_point(-30.0, 20.0, 0.0), open = window_point(-30.0, -22.0, 0.0);
  const auto side = window_point(30.0, -22.0, 0.0);
  EXPECT_TRUE(colour_near(closing[0], closing[1], {0, 255, 0}));
  EXPECT_TRUE(colour_near(side[0], side[1], {255, 255, 255}));
  EXPECT_FALSE(colour_near(open[0], open[1], {255, 255, 255}));
}

// The selected part's green box and, with Show Fix Point, the red cross of
// its fix point are drawn into the scene (the part itself hidden here).
TEST_F(Picking, TheSelectionBoxAndTheFixpointCrossAreDrawnInTheScene) {
  if (!data_) GTEST_SKIP() << "RV_TEST_DATA not set";
  load(fs::path(data_) / "openscad" / "LetterBlock.stl");
  pane_fit_camera(0, nullptr, 0);
  int32_t* group = mesh_groups().at(0);
  entity_set_draw_flags(group, 0, DRAW_SHADED);  // hidden: nothing covers the lines
  bool made = false;
  ModelNode* node = select_with_centre_fixpoint(group, &made);
  ASSERT_NE(node, nullptr);
  const auto count = [&](const Rgb& colour) {
    std::vector<unsigned char> px(static_cast<std::size_t>(w()) * h() * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w(), h(), GL_RGB, GL_UNSIGNED_BYTE, px.data());
    int n = 0;
    for (std::size_t i = 0; i < px.size(); i += 3) n += Rgb{px[i], px[i + 1], px[i + 2]} == colour;
    return n;
  };
  const Rgb green{0, 255, 0}, red{255, 0, 0};
  struct Row {
    int box, cross;
  } rows[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.box * 10 + r.cross);
    set_show_selection_box(r.box);
    set_show_fixpoint(r.cross != 0);
    draw_once();
    EXPECT_EQ(count(green) > 20, r.box != 0);
    EXPECT_EQ(count(red) > 4, r.cross != 0);
  }
  transform_values_reset();
  fixpoint_state_reset();
  selection_clear();
  current_node = nullptr;
  if (made) model_list_free();
}

TEST_F(Picking, CpuAndSelectionPassFindTheSameNearestObject) {
  if (!data_) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (const char* name : {"openscad/LetterBlock.stl", "admesh/hourglass.stl"}) {
    SCOPED_TRACE(name);
    free_contexts(model_buffer);
    model_block_init();
    forget_picks();
    load(fs::path(data_) / name);
    pane_fit_camera(0, nullptr, 0);
    set_pane_viewports(w(), h());
    select_pane(0);
    int compared = 0, empty = 0;
    for (int y = 8; y < h() - 8; y += 11)
      for (int x = 8; x < w() - 8; x += 13) {
        // Where the pick window's centre and corners see one nearest object.
        std::set<uint32_t> seen;
        bool all = true;
        for (const auto& [dx, dy] : {std::pair{0, 0}, {-4, -4}, {4, -4}, {-4, 4}, {4, 4}}) {
          pick_meshes_on_cpu = 1;
          if (pick_at_window_point(x + dx, y + dy) > 0)
            seen.insert(pick_hits().front().name);
          else
            all = false;
        }
        if (seen.size() > 1 || (!seen.empty() && !all)) continue;
        pick_meshes_on_cpu = 0;
        const int n = pick_at_window_point(x, y);
        if (seen.empty()) {
          EXPECT_EQ(n, 0) << x << " " << y;
          ++empty;
        } else {
          ASSERT_GT(n, 0) << x << " " << y;
          EXPECT_EQ(pick_hits().front().name, *seen.begin()) << x << " " << y;
          ++compared;
        }
      }
    pick_meshes_on_cpu = 1;
    EXPECT_GT(compared, 20);
    EXPECT_GT(empty, 20);
  }
}

// The CPU pick clips the triangles to the pick window as the selection pass
// does: the same hits, in the same order, with the same depths.
TEST_F(Picking, CpuAndSelectionPassGiveTheSameHitsInThePickWindow) {
  if (!data_) GTEST_SKIP() << "RV_TEST_DATA not set";
  // Depths as GL's float window depth rounds them.
  constexpr double kDepthTolerance = 1e-5 * 4294967295.0;
  for (const char* name : {"openscad/LetterBlock.stl", "admesh/hourglass.stl", ""}) {
    SCOPED_TRACE(*name ? name : "two in line");
    free_contexts(model_buffer);
    model_block_init();
    forget_picks();
    if (*name) {
      load(fs::path(data_) / name);
      pane_fit_camera(0, nullptr, 0);
      set_pane_viewports(w(), h());
      select_pane(0);
    } else {
      load_two_in_line();
      if (IsSkipped() || HasFatalFailure()) return;
    }
    int compared = 0, empty = 0, edges = 0;
    for (int y = 3; y < h() - 3; y += 7)
      for (int x = 3; x < w() - 3; x += 9) {
        pick_meshes_on_cpu = 1;
        const int n_cpu = pick_at_window_point(x, y);
        const std::vector<PickHit> cpu = pick_hits();
        pick_meshes_on_cpu = 0;
        const int n_gl = pick_at_window_point(x, y);
        const std::vector<PickHit> gl = pick_hits();
        ASSERT_EQ(n_cpu, n_gl) << x << " " << y;
        ASSERT_EQ(cpu.size(), gl.size()) << x << " " << y;
        for (std::size_t i = 0; i < cpu.size(); ++i) {
          EXPECT_EQ(cpu[i].name, gl[i].name) << x << " " << y << " " << i;
          EXPECT_NEAR(cpu[i].zmin, gl[i].zmin, kDepthTolerance) << x << " " << y << " " << i;
          EXPECT_NEAR(cpu[i].zmax, gl[i].zmax, kDepthTolerance) << x << " " << y << " " << i;
        }
        // Points whose window centre misses the model while its window meets it.
        if (!cpu.empty()) {
          pick_meshes_on_cpu = 1;
          std::vector<SegmentCrossing> through;
          const auto& to_world = view_panes().window_to_world[0];
          const double wx = x, wy = view_panes().height - y;
          const double from[3] = {to_world[0] * wx + to_world[1] * wy + to_world[3],
                                  to_world[4] * wx + to_world[5] * wy + to_world[7],
                                  to_world[8] * wx + to_world[9] * wy + to_world[11]};
          const double to[3] = {from[0] + to_world[2], from[1] + to_world[6], from[2] + to_world[10]};
          bool centre = false;
          for (int32_t* g : mesh_groups()) {
            through.clear();
            mesh_segment_crossings(mesh_group_context(g)->tree, from, to, &through);
            centre |= !through.empty();
          }
          edges += centre ? 0 : 1;
        }
        cpu.empty() ? ++empty : ++compared;
      }
    pick_meshes_on_cpu = 1;
    EXPECT_GT(compared, 20);
    EXPECT_GT(empty, 20);
    EXPECT_GT(edges, 2);  // the window, not only its centre
  }
}

// A fake scene: 200 records named, each a square over the whole pane at its
// own depth; the 137th nearest.
std::vector<int32_t*> g_named;
int fake_scene(int) {
  GLint mode = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &mode);
  const ViewPanes& v = view_panes();
  const PaneTransform& m = v.window_to_world[0];
  auto corner = [&](double x, double y, double z) {
    glVertex3d(m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7],
               m[8] * x + m[9] * y + m[10] * z + m[11]);
  };
  for (std::size_t i = 0; i < g_named.size(); ++i) {
    glLoadName(record_gl_name(g_named[i]));
    // Window depths: the 137th nearest, the 200th next.
    const double z = i == 136 ? 0.05 : 0.9 - 0.001 * static_cast<double>(i);
    glBegin(GL_QUADS);
    corner(0, 0, z);
    corner(v.width, 0, z);
    corner(v.width, v.height, z);
    corner(0, v.height, z);
    glEnd();
  }
  return mode == GL_RENDER ? 1 : 2;
}

TEST_F(Picking, ASelectionPassOf200RecordsGrowsItsBufferAndGivesTheNearest) {
  // 200 lights of a scene as the named records.
  const float dir[3] = {0, 0, 1};
  ASSERT_NE(create_scene_record(model_buffer, dir), nullptr);
  for (int i = 0; i < 200; ++i) ASSERT_NE(add_scene_light(model_buffer), nullptr) << i;
  g_named.clear();
  for (int n = 1; n <= 200; ++n) g_named.push_back(get_scene_light(model_buffer, n));
  redraw_hooks().draw_scene = fake_scene;
  set_pane_viewports(w(), h());
  std::string text;
  int32_t* rec = view_->PickInfoAtPoint(text, wxPoint(w() / 2, h() / 2), 0);
  EXPECT_EQ(last_pick_hit_count, 200);
  EXPECT_GT(pick_select_buffer_words(), 512);
  EXPECT_EQ(rec, get_scene_light(model_buffer, 137));
  EXPECT_EQ(text, "Light 137");
  ASSERT_EQ(pick_hits().size(), 200u);
  EXPECT_EQ(checked_pick_record(pick_hits()[1].name), get_scene_light(model_buffer, 200));
}

TEST_F(Picking, ObjectsAreNamedByTheirTreePath) {
  if (!data_) GTEST_SKIP() << "RV_TEST_DATA not set";
  load(fs::path(data_) / "openscad" / "LetterBlock.stl");
  const float dir[3] = {0, 0, 1};
  ASSERT_NE(create_scene_record(model_buffer, dir), nullptr);
  ASSERT_NE(add_scene_light(model_buffer), nullptr);
  ASSERT_NE(add_scene_light(model_buffer), nullptr);
  int32_t* group = mesh_groups().at(0);
  int32_t* object = first_object(group);
  ASSERT_NE(object, nullptr);
  const std::string g = get_record_name(group), o = get_record_name(object);
  std::string text;
  struct Case {
    const void* item;
    int kind;
    std::string want;
  } cases[] = {
      {find_scene_record(model_buffer), 1, "Camera"},
      {get_scene_light(model_buffer, 2), 1, "Light 2"},
      {group, 1, g},
      {object, 1, o.empty() ? g : g + "/" + o},  // a missing label goes with its slash
      {nullptr, 1, ""},
  };
  for (const Case& c : cases) {
    view_->ObjectPathText(c.item, c.kind, text);
    EXPECT_EQ(text, c.want);
  }
  g_untreed.insert(object);
  view_->ObjectPathText(object, 1, text);
  EXPECT_EQ(text, "No tree elem");
}

// Fitting a pane centres it on the box of the drawn objects' corners, walked
// in place and in runs on all cores alike; with the only object hidden
// nothing is drawn and the camera stays.
TEST_F(Picking, FitCentresOnTheDrawnObjectsCorners) {
  if (!data_) GTEST_SKIP() << "RV_TEST_DATA not set";
  load(fs::path(data_) / "openscad" / "LetterBlock.stl");
  int32_t* group = mesh_groups().at(0);
  int32_t* object = first_object(group);
  ASSERT_NE(object, nullptr);
  float lo[3], hi[3];
  ASSERT_EQ(mesh_object_vertex_bounds(object, lo, hi), 1);
  const std::size_t cells = tree_walk_parallel_cells();
  for (const std::size_t from : {cells, std::size_t{1}}) {
    SCOPED_TRACE(from);
    tree_walk_parallel_cells() = from;
    view_panes().camera[0].target = {1e6, 1e6, 1e6};
    pane_fit_camera(0, nullptr, 0);
    for (int a = 0; a < 3; ++a)
      EXPECT_EQ(view_panes().camera[0].target[a], (double{lo[a]} + double{hi[a]}) / 2) << a;
  }
  tree_walk_parallel_cells() = cells;
  entity_set_draw_flags(object, 0, DRAW_SHADED);  // hidden
  const PaneCamera keep = view_panes().camera[0];
  view_panes().camera[0].target = {1e6, 1e6, 1e6};
  pane_fit_camera(0, nullptr, 0);
  EXPECT_EQ(view_panes().camera[0].target[0], 1e6);
  view_panes().camera[0] = keep;
  entity_set_draw_flags(object, 0, DRAW_SHADED | DRAW_VISIBLE);
}

TEST_F(Picking, ErrorsOnlyBoxModeAndBlinkChangeWhatIsDrawn) {
  if (!data_) GTEST_SKIP() << "RV_TEST_DATA not set";
  load(fs::path(data_) / "openscad" / "LetterBlock.stl");  // a model without errors
  pane_fit_camera(0, nullptr, 0);
  set_pane_viewports(w(), h());
  // Pixels off the background, and of those the marked yellow ones.
  auto drawn = [&](int& yellow) {
    draw_once();
    glReadBuffer(GL_BACK);
    int n = 0;
    yellow = 0;
    for (int y = 0; y < h(); y += 3)
      for (int x = 0; x < w(); x += 3) {
        const Rgb c = pixel(x, y);
        n += !is_background(c);
        yellow += c[0] > 100 && c[1] > 100 && c[2] < 60;
      }
    return n;
  };
  int yellow = 0;
  const int all = drawn(yellow);
  ASSERT_GT(all, 500);
  EXPECT_EQ(yellow, 0);
  set_show_errors_only(1);
  EXPECT_EQ(drawn(yellow), 0);
  set_show_errors_only(0);
  set_scene_box_mode(1);
  const int box = drawn(yellow);
  set_scene_box_mode(0);
  EXPECT_GT(box, 20);
  EXPECT_LT(box * 5, all);  // outlines only
  set_highlight_marker(mesh_groups()[0]);
  set_scene_record_filter(blink_record_filter);
  set_scene_blink(1);
  drawn(yellow);
  EXPECT_GT(yellow, 500);
  set_scene_blink(0);
  drawn(yellow);
  EXPECT_EQ(yellow, 0);
  set_scene_record_filter(nullptr);
  set_highlight_marker(nullptr);
}

// The back buffer of the view as a PNG under gui-test/ in the working folder.
void save_back_buffer(const char* name) {
  GLint vp[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, vp);
  const int width = vp[2], height = vp[3];
  std::vector<unsigned char> px(static_cast<std::size_t>(width) * height * 3);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  wxImage image(width, height);
  for (int y = 0; y < height; ++y)
    std::memcpy(image.GetData() + static_cast<std::size_t>(y) * width * 3,
                px.data() + static_cast<std::size_t>(height - 1 - y) * width * 3, static_cast<std::size_t>(width) * 3);
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  fs::create_directories("gui-test");
  image.SaveFile((fs::path("gui-test") / name).string(), wxBITMAP_TYPE_PNG);
}

// The clip state's axis ends and viewing-plane cut clip the drawn model
// while clipping is enabled, and nothing while it is not.
TEST_F(Picking, ClipPlanesCutTheDrawnModelWhileClippingIsEnabled) {
  if (!data_) GTEST_SKIP() << "RV_TEST_DATA not set";
  load(fs::path(data_) / "openscad" / "LetterBlock.stl");  // x, y -15..15, z 0..15
  // The start camera, oblique, whatever the tests before left.
  view_panes_reset();
  pane_fit_camera(0, nullptr, 0);
  set_pane_viewports(w(), h());
  EXPECT_GE(view_clip_state().usable_planes, 6);
  // Model pixels, and of those the ones whose model point (from the depth
  // buffer) lies at x > 0.5.
  // Model pixels nearer the eye than the viewing-plane cut.
  int nearer = 0;
  const auto drawn = [&](int& right) {
    draw_once();
    glReadBuffer(GL_BACK);
    const PaneTransform& m = view_panes().window_to_world[0];
    const PaneCamera& cam = view_panes().camera[0];
    double back[3], len = 0;
    for (int i = 0; i < 3; ++i) {
      back[i] = cam.eye[static_cast<std::size_t>(i)] - cam.target[static_cast<std::size_t>(i)];
      len += back[i] * back[i];
    }
    len = std::sqrt(len);
    int n = 0;
    right = 0;
    nearer = 0;
    for (int y = 0; y < h(); y += 3)
      for (int x = 0; x < w(); x += 3) {
        if (is_background(pixel(x, y))) continue;
        ++n;
        float z = 0;
        glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &z);
        right += m[0] * (x + 0.5) + m[1] * (y + 0.5) + m[2] * z + m[3] > 0.5;
        double eye_z = 0;
        for (int i = 0; i < 3; ++i) {
          const double p = m[4 * i] * (x + 0.5) + m[4 * i + 1] * (y + 0.5) + m[4 * i + 2] * z + m[4 * i + 3];
          eye_z += (p - cam.eye[static_cast<std::size_t>(i)]) * back[i] / len;
        }
        nearer += eye_z > view_clip_state().depth_limit + 0.2;
      }
    return n;
  };
  int right = 0;
  const int all = drawn(right);
  ASSERT_GT(all, 500);
  ASSERT_GT(right, 50);
  struct Case {
    const char* what;
    int enabled;
    float view_plane;
    float x_low, x_high;
    double least, most;  // share of all pixels
    bool right_gone;
  } cases[] = {
      {"off, range set", 0, 0, 0, 50, 0.99, 1.01, false},
      {"x max at the middle", 1, 0, 0, 50, 0.2, 0.8, true},
      {"x min at the middle", 1, 0, 50, 100, 0.2, 0.8, false},
      {"x from both ends to nothing", 1, 0, 60, 40, 0.0, 0.01, false},
      {"viewing plane through all", 1, 100, 0, 100, 0.0, 0.01, false},
      {"viewing plane half way", 1, 50, 0, 100, 0.05, 0.98, false},
      {"nothing cut", 1, 0, 0, 100, 0.99, 1.01, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_axis_clip_range(0, c.x_low, c.x_high);
    set_view_plane_clip(c.view_plane);
    set_clipping_enabled(c.enabled);
    const int n = drawn(right);
    EXPECT_GE(n, c.least * all);
    EXPECT_LE(n, c.most * all);
    if (c.right_gone) {
      EXPECT_EQ(right, 0);
    }
    EXPECT_EQ(nearer, 0);
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0 + i)) << i;  // not left on
  }
  EXPECT_EQ(view_clip_state().box[0], -15.0f);
  EXPECT_EQ(view_clip_state().box[5], 15.0f);

  // The clipped part shown as lines or blended: more pixels than cut away
  // alone, each kept as a picture to look at.
  set_axis_clip_range(0, 0, 50);
  set_view_plane_clip(0);
  set_clipping_enabled(1);
  const int cut = drawn(right);
  save_back_buffer("clip-x-max-50.png");
  DisplayValues& d = display_values();
  for (int* shown : {&d.clipped_in_wireframe, &d.clipped_transparent}) {
    *shown = 1;
    const int more = drawn(right);
    save_back_buffer(shown == &d.clipped_in_wireframe ? "clip-x-max-50-wireframe.png"
                                                      : "clip-x-max-50-transparent.png");
    *shown = 0;
    EXPECT_GT(more, cut + 20);
    if (shown == &d.clipped_in_wireframe) {
      EXPECT_GT(right, 20);  // the lines write depth, the blend does not
    }
  }
  view_clip_state_reset();
}

// The triangle models drawn from their vertex buffers give the pixels of
// immediate mode; a changed record or a new model makes them anew.
TEST_F(Picking, VertexBuffersDrawWhatImmediateModeDrawsAndFollowTheModel) {
  if (!data_) GTEST_SKIP() << "RV_TEST_DATA not set";
  load(fs::path(data_) / "openscad" / "LetterBlock.stl");
  pane_fit_camera(0, nullptr, 0);
  set_pane_viewports(w(), h());
  const auto image = [&](int buffers) {
    scene_vertex_buffers = buffers;
    draw_once();
    glReadBuffer(GL_BACK);
    std::vector<unsigned char> px(static_cast<std::size_t>(w()) * h() * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w(), h(), GL_RGB, GL_UNSIGNED_BYTE, px.data());
    scene_vertex_buffers = 1;
    return px;
  };
  const auto differing = [](const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.size(); i += 3) n += std::memcmp(&a[i], &b[i], 3) != 0;
    return n;
  };
  const auto model_pixels = [](const std::vector<unsigned char>& a) {
    int n = 0;
    for (std::size_t i = 0; i < a.size(); i += 3) n += !is_background({a[i], a[i + 1], a[i + 2]});
    return n;
  };
  int32_t* group = mesh_groups()[0];
  struct Case {
    const char* what;
    int flags;
    bool box;
  } cases[] = {
      {"shaded", DRAW_VISIBLE | DRAW_SHADED, false},
      {"box", DRAW_VISIBLE | DRAW_SHADED, true},
      {"shaded and wireframe", DRAW_VISIBLE | DRAW_SHADED | DRAW_WIREFRAME, false},
      {"wireframe", DRAW_VISIBLE | DRAW_WIREFRAME, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    entity_set_draw_flags(group, 0, c.flags);
    set_scene_box_mode(c.box ? 1 : 0);
    const std::vector<unsigned char> immediate = image(0), buffered = image(1);
    ASSERT_GT(model_pixels(immediate), 200);
    EXPECT_EQ(differing(immediate, buffered), 0);
    EXPECT_EQ(mesh_buffer_count(), 1);
  }
  set_scene_box_mode(0);
  entity_set_draw_flags(group, 0, DRAW_VISIBLE | DRAW_SHADED);
  // A changed record: stale until the next draw makes it anew.
  free_entity_display_lists(group);
  EXPECT_EQ(mesh_buffer_count(), 0);
  const std::vector<unsigned char> one = image(1);
  EXPECT_EQ(mesh_buffer_count(), 1);
  // A second model: its own buffer, the first kept drawing.
  load(fs::path(data_) / "admesh" / "hourglass.stl");
  ASSERT_EQ(mesh_groups().size(), 2u);
  pane_fit_camera(0, nullptr, 0);
  const std::vector<unsigned char> two = image(1);
  EXPECT_EQ(mesh_buffer_count(), 2);
  EXPECT_EQ(differing(image(0), two), 0);
  // Moved triangles after a forget: drawn where they now are.
  TriCell* list = nullptr;
  int count = 0;
  icktxt_collect_triangles(mesh_groups()[0], &list, &count, nullptr);
  std::set<MeshVertex*> moved;
  for (TriCell* c = list; c; c = c->next)
    for (MeshVertex* v : c->tri->topo->v)
      if (moved.insert(v).second) v->x += 1000.0f;
  trilist_free(&list, mesh_group_context(mesh_groups()[0]));
  free_entity_display_lists(mesh_groups()[0]);
  const std::vector<unsigned char> away = image(1);
  EXPECT_EQ(differing(image(0), away), 0);
  EXPECT_LT(model_pixels(away), model_pixels(two));
  EXPECT_GT(differing(one, away), 0);
}

TEST_F(Picking, AModelChangeForgetsTheHitsAndThePickedObject) {
  load_two_in_line();
  if (IsSkipped() || HasFatalFailure()) return;
  const wxPoint at = model_point();
  ASSERT_NE(at, wxDefaultPosition);
  int32_t* rec = checked_pick_record(pick_hits().front().name);
  ASSERT_NE(rec, nullptr);
  set_picked(rec);
  const PickTag tag = pick_tag(rec);
  EXPECT_EQ(pick_tag_record(tag), rec);
  EXPECT_EQ(picked_object(), rec);
  // A name inside a record but not at its start is no record.
  EXPECT_EQ(checked_pick_record(record_gl_name(rec) + 1), nullptr);
  load(fs::path(data_) / "admesh" / "hourglass.stl");
  EXPECT_EQ(pick_tag_record(tag), nullptr);
  EXPECT_EQ(picked_object(), nullptr);
  EXPECT_TRUE(pick_hits().empty());
  EXPECT_EQ(pick_next_hit(1), nullptr);
}

// The items of the last context menu: id -> enabled.
std::map<int, bool> g_menu;
void probe(wxMenu* menu) {
  g_menu.clear();
  for (wxMenuItem* item : menu->GetMenuItems())
    if (!item->IsSeparator()) g_menu[item->GetId()] = item->IsEnabled();
}

TEST_F(Picking, TheOnlySelectedObjectsMenuOffersAGreyedUnselectAndNoSelect) {
  if (!data_) GTEST_SKIP() << "RV_TEST_DATA not set";
  load(fs::path(data_) / "openscad" / "LetterBlock.stl");
  int32_t* group = mesh_groups().at(0);
  ModelNode* node = model_node_for_entity(group);
  ASSERT_NE(node, nullptr);
  model_node_link(node, nullptr);
  selection_clear();
  selection_add(node);
  CShellView::popup_menu_probe = probe;
  struct Case {
    int full_product;
    bool steps;
  } cases[] = {{0, true}, {1, false}};
  for (const Case& c : cases) {
    view_hooks().full_product_edition = c.full_product ? [] { return 1; } : [] { return 0; };
    ASSERT_EQ(view_->ShowPopupMenu(1, group, node, "", 10, 10), 1);
    ASSERT_EQ(g_menu.count(ID_POPUP_UNSELECT), 1u);
    EXPECT_FALSE(g_menu[ID_POPUP_UNSELECT]);
    EXPECT_EQ(g_menu.count(ID_VPOPUP_SELECT), 0u);
    EXPECT_EQ(g_menu.count(ID_VPOPUP_NEXT), c.steps ? 1u : 0u);
    EXPECT_EQ(g_menu.count(ID_VPOPUP_PREVIOUS), c.steps ? 1u : 0u);
    EXPECT_EQ(g_menu.count(ID_VOPOPUP_BLINK), c.steps ? 1u : 0u);
    EXPECT_EQ(g_menu.count(ID_VPOPUP_VISIBLE), 1u);
    EXPECT_EQ(g_menu.count(ID_VPOPUP_FIT), 1u);
  }
  // With a second selected node Unselect is offered enabled, and Select.
  ModelNode* other = model_node_for_entity(model_buffer);
  model_node_link(other, node);
  selection_add(other);
  ASSERT_EQ(view_->ShowPopupMenu(1, group, node, "", 10, 10), 1);
  EXPECT_TRUE(g_menu[ID_POPUP_UNSELECT]);
  EXPECT_EQ(g_menu.count(ID_VPOPUP_SELECT), 1u);  // not the only one selected
  selection_clear();
  ASSERT_EQ(view_->ShowPopupMenu(1, group, node, "", 10, 10), 1);
  EXPECT_EQ(g_menu.count(ID_POPUP_UNSELECT), 0u);
  EXPECT_EQ(g_menu.count(ID_VPOPUP_SELECT), 1u);
  EXPECT_EQ(view_->ShowPopupMenu(1, nullptr, nullptr, "", 10, 10), 0);
  model_list_free();
}

// The toolkit may leave out a drag's last moves: the canvas then takes the
// release's point as the drag's last move, whether an earlier move is still
// waiting or all were taken.
TEST_F(Picking, AZoomDragEndsAtItsReleaseWithoutTheLastMoves) {
  if (!data_) GTEST_SKIP() << "RV_TEST_DATA not set";
  load(fs::path(data_) / "openscad" / "LetterBlock.stl");
  pane_fit_camera(0, nullptr, 0);
  // The model list is the program's: here the loaded model stands for it.
  const ViewModeQueries saved = view_mode_queries();
  view_mode_queries().model_has_nodes = [] { return 1; };
  wxWindow* canvas = view_->window();
  auto mouse = [&](wxEventType type, int x, int y) {
    wxMouseEvent e(type);
    e.SetPosition({x, y});
    e.SetEventObject(canvas);
    canvas->GetEventHandler()->ProcessEvent(e);
  };
  for (const bool move_taken : {false, true}) {
    SCOPED_TRACE(move_taken ? "the move taken before the release" : "the move still waiting");
    wxCommandEvent zoom_mode(wxEVT_MENU, view_cmd::ID_VIEWMODE_ZOOM);
    view_->ProcessEvent(zoom_mode);
    const double before = get_pane_zoom(get_active_pane());
    mouse(wxEVT_LEFT_DOWN, 100, 150);
    mouse(wxEVT_MOTION, 100, 140);
    if (move_taken) pump(50);
    // 50 pixels up in all: the zoom grows by 2^0.5.
    mouse(wxEVT_LEFT_UP, 100, 100);
    pump(50);
    EXPECT_NEAR(get_pane_zoom(get_active_pane()), before * std::sqrt(2.0), before * 1e-9);
    EXPECT_EQ(get_view_state(), STATE_SELECT);
  }
  view_mode_queries() = saved;
}

// The mouse road: a left click picks and selects, a right click opens the
// menu of the object under it, and over empty space no menu.
TEST_F(Picking, BendAndStretchDragsShowTheCommandsDeformationLive) {
  int32_t* surface = add_plate_part();
  ASSERT_NE(surface, nullptr);
  int32_t* part = find_parent_record(surface, model_buffer);
  set_pane_viewports(w(), h());
  look_down_fitted();
  const int x = w() / 2, y0 = h() / 2 + h() / 8, dy = h() / 4;
  for (int mode : {12, 13}) {
    SCOPED_TRACE(mode);
    InteractiveDeform d;
    d.record = part;
    d.mode = mode;
    d.axis = 1;
    d.second_axis = 2;
    set_bbox_force_recompute(1);
    ASSERT_TRUE(get_record_bbox3d(part, d.box, 0));
    set_bbox_force_recompute(0);
    int ended = -1;
    InteractiveDeform values;
    const auto done = [&](int e, const InteractiveDeform& v) {
      ended = e;
      values = v;
    };
    const std::vector<int32_t> before(part, rec_end(part));
    // Beyond the plate's end: empty while flat.
    const auto beyond = window_point(70, 0, 0);
    draw_once();
    glReadBuffer(GL_BACK);
    ASSERT_TRUE(is_background(pixel(beyond[0], beyond[1])));
    ASSERT_TRUE(begin_interactive_deform(d, done));
    view_->ButtonEvent(1, MSG_LBUTTONDOWN, 0, {x, y0});
    view_->ButtonEvent(0, MSG_MOUSEMOVE, 0, {x, y0 - dy});
    pump(50);
    // What the view shows is the command's deformation with the drag's values.
    std::vector<int32_t> want = before;
    if (mode == 12) {
      // Looking down z: the plate curls in the screen's plane, about z.
      bend_points(want.data(), 1, 3, 180.0f);
    } else {
      stretch_points(want.data(), 0.0f, 25.0f, 1);
    }
    EXPECT_EQ(std::vector<int32_t>(rec_data(surface), rec_end(surface)),
              std::vector<int32_t>(rec_data(want.data() + (surface - part)), rec_end(want.data() + (surface - part))));
    if (mode == 13) {
      draw_once();
      glReadBuffer(GL_BACK);
      EXPECT_FALSE(is_background(pixel(beyond[0], beyond[1])));
    }
    view_->ButtonEvent(1, MSG_LBUTTONUP, 0, {x, y0 - dy});
    pump(50);
    EXPECT_EQ(ended, 1);
    if (mode == 12) {
      EXPECT_NEAR(values.angle, 180.0, 1e-9);
      EXPECT_EQ(values.second_axis, 3);
    } else {
      EXPECT_NEAR(values.distance, 25.0, 1e-9);
    }
    EXPECT_EQ(std::vector<int32_t>(part, rec_end(part)), before);
    EXPECT_NE(get_view_state(), STATE_SURFACE_DEFORMATION);
  }
}

TEST_F(Picking, ALeftClickSelectsAndARightClickOpensTheObjectsMenu) {
  load_two_in_line();
  if (IsSkipped() || HasFatalFailure()) return;
  const std::vector<int32_t*> groups = mesh_groups();
  const wxPoint at = model_point();
  ASSERT_NE(at, wxDefaultPosition);
  ASSERT_EQ(get_view_state(), STATE_SELECT);
  ModelNode* node = model_node_for_entity(groups[0]);  // Select wants a current node
  ASSERT_NE(node, nullptr);
  model_node_link(node, nullptr);
  current_node = node;
  view_->ButtonEvent(1, MSG_LBUTTONDOWN, 0, {at.x, at.y});
  view_->ButtonEvent(1, MSG_LBUTTONUP, 0, {at.x, at.y});
  ASSERT_EQ(g_selected.size(), 1u);
  EXPECT_EQ(g_selected.back(), groups[0]);
  EXPECT_EQ(group_of(picked_object()), groups[0]);

  CShellView::popup_menu_probe = probe;
  const struct {
    wxPoint point;
    bool menu;
  } cases[] = {{at, true}, {wxPoint(2, 2), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.menu);
    g_menu.clear();
    view_->m_rightDown = 1;  // the press in Select
    view_->ButtonEvent(3, MSG_RBUTTONUP, 0, {c.point.x, c.point.y});
    EXPECT_EQ(g_menu.count(ID_POPUP_OBJECT), c.menu ? 1u : 0u);
    EXPECT_EQ(g_menu.count(ID_VPOPUP_VISIBLE), c.menu ? 1u : 0u);
    EXPECT_EQ(view_->m_rightDown, 0);
  }
  EXPECT_EQ(g_selected.size(), 1u);  // the menu's pick selects nothing
  current_node = nullptr;
  model_list_free();
}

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

// The grid option bits draw the axes, the origin's cross and the grid in
// the grid's colours, and nothing with every bit clear.
TEST_F(GlView, AxesOriginAndGridAreDrawnAsTheirBitsAsk) {
  model_block_init();
  pane_fit_camera(0, nullptr, 0);
  grid_settings_reset();
  ASSERT_EQ(set_grid_extents_text("-40 40 -40 40 -40 40"), 6);
  const auto drawn = [&] {
    draw_once();
    glReadBuffer(GL_BACK);
    std::vector<unsigned char> px(static_cast<std::size_t>(w()) * h() * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w(), h(), GL_RGB, GL_UNSIGNED_BYTE, px.data());
    int n = 0;
    for (std::size_t i = 0; i < px.size(); i += 3) n += !is_background({px[i], px[i + 1], px[i + 2]});
    return n;
  };
  EXPECT_EQ(drawn(), 0);
  set_show_axes(1);
  const int axes = drawn();
  EXPECT_GT(axes, 40);
  set_show_axes(0);
  set_show_origin(1);
  const int origin = drawn();
  EXPECT_GT(origin, 4);
  EXPECT_LT(origin, axes);
  set_show_origin(0);
  set_grid_visible(1);
  EXPECT_GT(drawn(), axes);
  grid_settings_reset();
  EXPECT_EQ(drawn(), 0);
}

// A VRML face set's blue corners are drawn blue (and the saved picture of
// the view comes back after a clear); a transparent green square over a red
// one is blended with it in the second pass.
TEST_F(GlView, CornerColoursAndATransparentMaterialReachThePicture) {
  const fs::path tmp = fs::temp_directory_path() / ("gl_view_colours" + std::to_string(::getpid()));
  fs::create_directories(tmp);
  ASSERT_TRUE(temp_dir_set(tmp));
  const auto show = [&](const std::string& shapes) {
    free_contexts(model_buffer);
    model_block_init();
    const fs::path file = tmp / "shapes.wrl";
    std::ofstream(file) << "#VRML V2.0 utf8\n" << shapes;
    int result = 0;
    std::string short_name, base_name;
    int32_t* records = nullptr;
    if (!processfile(file, &result, &short_name, &base_name, &records)) return Rgb{};
    if (!merge_input_into_model(0, result, nullptr, short_name, base_name, "", "", work_buffer)) return Rgb{};
    pane_fit_camera(0, nullptr, 0);
    draw_once();
    glReadBuffer(GL_BACK);
    return pixel(w() / 2, h() / 2);
  };
  const std::string square = "coord Coordinate { point [ -1 -1 0, 1 -1 0, 1 1 0, -1 1 0 ] } coordIndex [ 0 1 2 3 -1 ]";
  const Rgb blue = show("Shape { appearance Appearance { material Material { diffuseColor 1 1 1 } } geometry "
                        "IndexedFaceSet { " + square + " color Color { color [ 0 0 1 ] } colorPerVertex TRUE "
                        "colorIndex [ 0 0 0 0 -1 ] } }\n");
  EXPECT_GT(blue[2], 60) << blue[0] << " " << blue[1] << " " << blue[2];
  EXPECT_LT(blue[0], 30);
  EXPECT_LT(blue[1], 30);
  // The picture saved, cleared away and drawn back.
  ASSERT_EQ(save_view_background(1), 1);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(pixel(w() / 2, h() / 2), (Rgb{0, 0, 0}));
  ASSERT_EQ(restore_view_background(), 1);
  EXPECT_EQ(pixel(w() / 2, h() / 2), blue);
  free_view_background();
  EXPECT_EQ(restore_view_background(), 0);
  const std::string red = "Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } } geometry "
                          "IndexedFaceSet { " + square + " } }\n";
  const Rgb opaque = show(red);
  EXPECT_GT(opaque[0], 60);
  EXPECT_LT(opaque[1], 30);
  const Rgb blended = show(red + "Transform { translation 0 0 0.01 children [ Shape { appearance Appearance { "
                               "material Material { diffuseColor 0 1 0 transparency 0.5 } } geometry "
                               "IndexedFaceSet { " + square + " } } ] }\n");
  EXPECT_GT(blended[0], 20) << blended[0] << " " << blended[1] << " " << blended[2];
  EXPECT_GT(blended[1], 20);
  EXPECT_LT(blended[0], opaque[0]);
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
  const Rgb shown = screen_background(win, w() / 2, y);
  EXPECT_TRUE(is_background(shown)) << shown[0] << " " << shown[1] << " " << shown[2];
  set_overlay_invert_mode(1);
  draw_overlay_line(10, y, w() - 10, y);
  set_overlay_invert_mode(0);
  EXPECT_EQ(screen_pixel(win, w() / 2, y, Rgb{255, 255, 255}), (Rgb{255, 255, 255}));
  EXPECT_TRUE(is_background(screen_background(win, w() / 2, y - 20)));
  set_overlay_invert_mode(1);
  draw_overlay_line(10, y, w() - 10, y);
  set_overlay_invert_mode(0);
  EXPECT_TRUE(is_background(screen_background(win, w() / 2, y)));
}

TEST_F(GlView, SectionMarkersAreDrawnByOneRedrawAndGoneAfterTheNext) {
  wxWindow* win = view_->window();
  ASSERT_TRUE(view_->MakeCurrent());
  set_pane_viewports(w(), h());
  redraw_all_views("test");
  // The markers (all at the origin until a placement sets them) asked for.
  set_section_markers_pending(1);
  redraw_all_views("setsections");
  EXPECT_EQ(section_markers_pending(), 0);
  EXPECT_EQ(overlay_picture_count(), 1);
  const PaneTransform& t = view_panes().world_to_window[0];
  const int x = static_cast<int>(std::lround(t[3])), y = h() - static_cast<int>(std::lround(t[7]));
  const Rgb white{255, 255, 255};
  EXPECT_EQ(screen_pixel(win, x + 10, y, white), white);
  EXPECT_EQ(screen_pixel(win, x, y - 10, white), white);
  EXPECT_TRUE(is_background(screen_background(win, x + 10, y + 10)));
  redraw_all_views("test");
  EXPECT_EQ(overlay_picture_count(), 0);
  EXPECT_TRUE(is_background(screen_background(win, x + 10, y)));
  EXPECT_TRUE(is_background(screen_background(win, x, y - 10)));
}

std::vector<float> g_overlay_triangle;

bool grey(const Rgb& c) { return c[0] >= 150 && c[0] <= 156 && c[1] == c[0] && c[2] == c[0]; }

TEST_F(GlView, TriangleEditOverlayIsPaintedStippledOverTheKeptScene) {
  wxWindow* win = view_->window();
  ASSERT_TRUE(view_->MakeCurrent());
  redraw_all_views("test");
  const int cx = w() / 2, cy = h() / 2;
  // A triangle about the window's centre, in model coordinates, in 0.6 grey.
  const PaneTransform& b = view_panes().window_to_world[0];
  g_overlay_triangle.clear();
  for (const auto& [x, y] : {std::pair{cx - 80, cy + 60}, std::pair{cx + 80, cy + 60}, std::pair{cx, cy - 80}}) {
    const double p[3] = {double(x), double(view_panes().height - y), 0.5};
    for (int i = 0; i < 3; ++i)
      g_overlay_triangle.push_back(float(b[4 * i] * p[0] + b[4 * i + 1] * p[1] + b[4 * i + 2] * p[2] + b[4 * i + 3]));
    g_overlay_triangle.insert(g_overlay_triangle.end(), {0.6f, 0.6f, 0.6f});
  }
  set_tri_edit_overlay_source([](TriEditOverlayData* d) {
    d->triangles = g_overlay_triangle.data();
    d->triangle_vertices = 3;
    return 1;
  });
  redraw_all_views("test");
  // The checkerboard (0xAA on GL row 0): a pixel is grey where its x plus its
  // GL row is even, the scene shows beside it.
  const int gx = (cx + (h() - 1 - cy)) % 2 == 0 ? cx : cx + 1;
  glFinish();
  const Rgb a = gl_toolkit::screen_pixel_when(win, gx, cy, grey);
  EXPECT_TRUE(grey(a)) << a[0] << " " << a[1] << " " << a[2];
  EXPECT_TRUE(is_background(screen_background(win, gx == cx ? cx + 1 : cx, cy)));
  set_tri_edit_overlay_source(nullptr);
  redraw_all_views("test");
  EXPECT_TRUE(is_background(screen_background(win, cx, cy)));
  EXPECT_TRUE(is_background(screen_background(win, cx + 1, cy)));
}

std::string g_status_line;

// The view's Transform state as the view routes it: entered through the
// interaction-state stack, Esc handed to the transform key entry.
TEST_F(GlView, TransformStateEnteredShowsThePromptAndEscCancelsByTheStickyMode) {
  shell_services().get_lang_text = [](int id) { return "text " + std::to_string(id); };
  shell_services().set_status_text = [](const char* t) {
    g_status_line = t;
    return 1;
  };
  struct Case {
    int sticky;
    const char* prompt;
    const char* after_esc;
  } cases[] = {{0, "text 40575", "Cancelled."}, {1, "text 41490", ""}};
  for (const Case& c : cases) {
    transform_state_reset();
    transform_values().sticky_transform = c.sticky;
    set_view_state(STATE_VIEWING);
    g_status_line = "?";
    // The command's way in: pushed without the sticky mode, set with it.
    if (c.sticky)
      set_view_state(STATE_TRANSFORM);
    else
      push_view_state(STATE_TRANSFORM);
    EXPECT_EQ(transform_runtime().state, XF_MOVE_XYZ) << c.sticky;
    EXPECT_EQ(transform_runtime().active, 1) << c.sticky;
    EXPECT_EQ(g_status_line, c.prompt);
    EXPECT_EQ(get_view_state(), STATE_TRANSFORM);
    EXPECT_EQ(transform_key(27, 0, 10, 10), 1);
    EXPECT_EQ(get_view_state(), c.sticky ? STATE_SELECT : STATE_VIEWING) << c.sticky;
    EXPECT_EQ(g_status_line, c.after_esc);
    EXPECT_EQ(transform_runtime().active, 0) << "the Transform state was left";
  }
  set_view_state(STATE_SELECT);
  transform_state_reset();
  transform_values_reset();
}

// The whole frame as RGB bytes: the back buffer, which keeps the last frame
// shown after its swap.
std::vector<unsigned char> frame_pixels(int w, int h) {
  glFinish();
  std::vector<unsigned char> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  return px;
}

TEST_F(GlView, APreviewBoxDrawnTwiceLeavesTheFrameAsItWas) {
  redraw_all_views("test");
  ASSERT_TRUE(view_->MakeCurrent());
  const std::vector<unsigned char> before = frame_pixels(w(), h());
  const ViewPanes& v = view_panes();
  const auto& t = v.camera[0].target;
  const double r = v.half_extent[0][1] * 0.3;
  double c[8][3];
  for (int i = 0; i < 8; ++i) {
    c[i][0] = t[0] + ((i == 1 || i == 2 || i == 5 || i == 6) ? r : -r);
    c[i][1] = t[1] + ((i == 2 || i == 3 || i == 6 || i == 7) ? r : -r);
    c[i][2] = t[2] + (i >= 4 ? r : -r);
  }
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 3; ++k) preview_shapes().working[i][k] = c[i][k];
  project_working_box();
  create_pane_clip_regions();
  draw_preview_box();
  const std::vector<unsigned char> shown = frame_pixels(w(), h());
  EXPECT_NE(shown, before) << "the box is drawn";
  draw_preview_box();
  delete_pane_clip_regions();
  EXPECT_EQ(frame_pixels(w(), h()), before);
  preview_draw_reset();
}

// A scale drag's preview over LetterBlock: the begin reports unit factors
// with the box's sizes; erasing and drawing the same request again leaves
// the frame byte for byte as it was; the end leaves the frame as before the
// drag. Shift+left in the view chooses the per-axis scale as Alt does.
TEST_F(Picking, TheDragPreviewRedrawsOneRequestIdenticallyAndEndsClean) {
  if (!data_) GTEST_SKIP() << "RV_TEST_DATA not set";
  load(fs::path(data_) / "openscad" / "LetterBlock.stl");
  pane_fit_camera(0, nullptr, 0);
  int32_t* group = mesh_groups().at(0);
  bool made = false;
  ModelNode* node = select_with_centre_fixpoint(group, &made);
  ASSERT_NE(node, nullptr);
  float box[6];
  ASSERT_EQ(get_node_box(node, box), 1);
  std::string status;
  static std::string* status_at = &status;
  shell_services().set_status_text = [](const char* t) {
    *status_at = t;
    return 1;
  };
  drag_preview_reset();
  drag_modes_reset();
  redraw_all_views("test");
  ASSERT_TRUE(view_->MakeCurrent());
  const std::vector<unsigned char> before = frame_pixels(w(), h());
  TransformPreview r;
  ASSERT_EQ(init_transform_preview(&r), 1);
  r.mode = 2;
  r.show_axis_lines = r.axis_line_x = r.axis_line_y = r.axis_line_z = 1;
  create_pane_clip_regions();
  run_transform_preview(PREVIEW_BEGIN, 0, r);
  char sizes[200];
  std::snprintf(sizes, sizeof sizes, "(%.4f, %.4f, %.4f)", std::fabs(box[3] - box[0]), std::fabs(box[4] - box[1]),
                std::fabs(box[5] - box[2]));
  EXPECT_EQ(status, std::string("Scale factors: (1.0000, 1.0000, 1.0000) Object extents: ") + sizes);
  r.sx = r.sy = r.sz = 0.5f;
  run_transform_preview(PREVIEW_UPDATE, 1, r);
  run_transform_preview(PREVIEW_UPDATE, 0, r);
  const std::vector<unsigned char> shown = frame_pixels(w(), h());
  EXPECT_NE(shown, before);
  run_transform_preview(PREVIEW_UPDATE, 1, r);
  run_transform_preview(PREVIEW_UPDATE, 0, r);
  EXPECT_EQ(frame_pixels(w(), h()), shown) << "one request erased and drawn again";
  run_transform_preview(PREVIEW_END, 0, r);
  delete_pane_clip_regions();
  EXPECT_EQ(frame_pixels(w(), h()), before);
  EXPECT_EQ(status.rfind("Scale factors: (0.5000, 0.5000, 0.5000)", 0), 0u) << status;

  // The view's routing: Shift+left down in the scale mode chooses per axis.
  transform_state_reset();
  transform_link_install();
  transform_runtime().state = XF_SCALE;
  push_view_state(STATE_TRANSFORM);
  for (const int flags : {static_cast<int>(MK_SHIFT_FLAG), 0}) {
    view_->ButtonEvent(1, MSG_LBUTTONDOWN, flags, {w() / 2, h() / 2});
    EXPECT_EQ(drag_mode_state().scale_kind, flags ? 2 : 1) << flags;
    view_->ButtonEvent(1, MSG_LBUTTONUP, flags, {w() / 2, h() / 2});
  }
  EXPECT_EQ(frame_pixels(w(), h()), before) << "a click scales nothing and leaves no preview";
  // A whole move drag through the view: the box moves once, sideways.
  transform_runtime().state = XF_MOVE_XYZ;
  const int cx = w() / 2, cy = h() / 2;
  view_->ButtonEvent(1, MSG_LBUTTONDOWN, 0, {cx, cy});
  view_->ButtonEvent(0, MSG_MOUSEMOVE, 0, {cx + 30, cy});
  view_->ButtonEvent(0, MSG_MOUSEMOVE, 0, {cx + 60, cy});
  view_->ButtonEvent(1, MSG_LBUTTONUP, 0, {cx + 60, cy});
  float moved[6];
  ASSERT_EQ(get_selection_box(moved), 1);
  double shift = 0;
  for (int k = 0; k < 3; ++k) shift += std::fabs(moved[k] - box[k]) + std::fabs(moved[k + 3] - box[k + 3]);
  EXPECT_GT(shift, 1e-3) << "the drag moved the model";
  EXPECT_EQ(moved[3] - moved[0], box[3] - box[0]);
  set_view_state(STATE_SELECT);
  transform_state_reset();
  transform_link_install();
  drag_preview_reset();
  drag_modes_reset();
  fixpoint_state_reset();
  selection_clear();
  current_node = nullptr;
  if (made) model_list_free();
}

// The reference-plane modes through the view's routing of the Transform
// state: three points picked on the model show their markers and lines, Esc
// erases them all; a triangle picked on the model gives the plane through it.
TEST_F(Picking, ReferencePlanesArePickedOnTheModel) {
  load_two_in_line();
  if (IsSkipped() || HasFatalFailure()) return;
  const wxPoint at = model_point();
  ASSERT_NE(at, wxDefaultPosition);
  user_plane_reset();
  const auto start = [](int mode) {
    save_transform_state();
    transform_runtime().state = mode;
    push_view_state(STATE_TRANSFORM);
    transform_pick_begin();
  };
  const auto event = [this](int button, int message, int x, int y) {
    view_->ButtonEvent(button, message, 0, {x, y});
  };
  redraw_all_views("test");
  ASSERT_TRUE(view_->MakeCurrent());
  const std::vector<unsigned char> before = frame_pixels(w(), h());
  start(XF_REFPL_POINTS);
  event(1, MSG_LBUTTONUP, at.x, at.y);
  event(0, MSG_MOUSEMOVE, at.x + 20, at.y + 10);
  event(1, MSG_LBUTTONUP, at.x + 3, at.y);
  event(0, MSG_MOUSEMOVE, at.x + 20, at.y + 20);
  ASSERT_EQ(get_setrefplane_step(), 3);
  EXPECT_NE(frame_pixels(w(), h()), before);
  view_->OnKeyDown(27, 1, 0);
  EXPECT_EQ(get_setrefplane_step(), 1);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
  EXPECT_EQ(frame_pixels(w(), h()), before);
  EXPECT_FALSE(is_user_plane_defined());

  start(XF_REFPL_TRIANGLE);
  event(1, MSG_LBUTTONUP, 2, 2);  // the background
  EXPECT_EQ(get_setrefptr_step(), 1);
  event(1, MSG_LBUTTONUP, at.x, at.y);
  ASSERT_EQ(get_setrefptr_step(), 4);
  event(3, MSG_RBUTTONUP, at.x, at.y);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
  ASSERT_TRUE(is_user_plane_defined());
  const UserPlane& u = user_plane();
  double along = 0, length = 0;
  for (int k = 0; k < 3; ++k) {
    along += u.n[k] * (u.p3[k] - u.p1[k]);
    length += u.n[k] * u.n[k];
  }
  EXPECT_NEAR(length, 1, 1e-6);
  EXPECT_NEAR(along, 0, 1e-3);
  user_plane_reset();
}

// A mouse event handed to the view (message 0: a step of the test's own).
struct Event {
  int button, message;
  ViewPoint at;
};

TEST_F(GlView, ALineDraggedInTheViewGivesItsEnds) {
  struct Case {
    const char* what;
    int mode;
    std::vector<Event> events;
    int result;
    std::array<int, 4> line;
  } cases[] = {
      {"dragged",
       1,
       {{1, MSG_LBUTTONDOWN, {10, 12}}, {0, MSG_MOUSEMOVE, {40, 30}}, {1, MSG_LBUTTONUP, {60, 70}}},
       1,
       {10, 12, 60, 70}},
      {"right button", 1, {{3, MSG_RBUTTONDOWN, {5, 5}}, {3, MSG_RBUTTONUP, {9, 9}}}, 0, {0, 0, 0, 0}},
      {"other mode", 2, {}, 0, {0, 0, 0, 0}},
  };
  draw_once();
  for (const Case& c : cases) {
    const int before = get_view_state();
    for (const Event& e : c.events)
      wxTheApp->CallAfter([this, e] { view_->ButtonEvent(e.button, e.message, 0, e.at); });
    std::array<int, 4> line = {0, 0, 0, 0};
    EXPECT_EQ(drag_line_in_view(&line[0], &line[1], &line[2], &line[3], c.mode), c.result) << c.what;
    EXPECT_EQ(line, c.line) << c.what;
    EXPECT_EQ(get_view_state(), before) << c.what;
    pump(20);
  }
  // A key ends the drag without a line.
  wxTheApp->CallAfter([this] { view_->OnKeyUp(27, 1, 0); });
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  EXPECT_EQ(drag_line_in_view(&x1, &y1, &x2, &y2, 1), 0);
}

// The rubber band's shapes: shown while dragged, gone after; the press and
// release in view-plane coordinates; 4 when cancelled.
TEST_F(GlView, ARubberBandShowsItsShapeWhileDraggedAndGivesItsEnds) {
  struct Case {
    const char* what;
    int mode;
    std::vector<Event> events;
    int result;
    std::array<float, 4> out;
  };
  // Press, move, the frame read, release.
  const auto drag = [](int button, int down, int up) {
    return std::vector<Event>{
        {button, down, {60, 50}}, {0, MSG_MOUSEMOVE, {80, 70}}, {0, 0, {}}, {button, up, {90, 60}}};
  };
  const std::vector<Event> left = drag(1, MSG_LBUTTONDOWN, MSG_LBUTTONUP);
  const std::vector<Event> right = drag(3, MSG_RBUTTONDOWN, MSG_RBUTTONUP);
  const Case cases[] = {
      {"line", 1, left, 1, {60, 50, 90, 60}},
      {"circle", 2, left, 1, {60, 50, 90, 60}},
      {"polygon", 3, left, 1, {60, 50, 90, 60}},
      {"arc", 4, left, 0, {60, 50, 90, 60}},
      {"arc the other way", 4, right, 1, {60, 50, 90, 60}},
      {"right button", 1, right, 4, {40, 40, 120, 40}},
  };
  draw_once();
  const std::vector<unsigned char> before = frame_pixels(w(), h());
  for (const Case& c : cases) {
    const int state = get_view_state();
    std::vector<unsigned char> during;
    for (const Event& e : c.events)
      wxTheApp->CallAfter([this, e, &during] {
        if (e.message)
          view_->ButtonEvent(e.button, e.message, 0, e.at);
        else
          during = frame_pixels(w(), h());
      });
    std::array<float, 4> out = {40, 40, 120, 40};  // the arc's chord
    EXPECT_EQ(rubber_band_drag(&out[0], &out[1], &out[2], &out[3], c.mode), c.result) << c.what;
    EXPECT_EQ(out, c.out) << c.what;
    EXPECT_EQ(get_view_state(), state) << c.what;
    if (c.result != 4) {
      EXPECT_NE(during, before) << c.what;
    }
    EXPECT_EQ(frame_pixels(w(), h()), before) << c.what;
    pump(20);
  }
  // A key ends it with nothing taken and the shape erased.
  wxTheApp->CallAfter([this] { view_->ButtonEvent(1, MSG_LBUTTONDOWN, 0, {60, 50}); });
  wxTheApp->CallAfter([this] { view_->ButtonEvent(0, MSG_MOUSEMOVE, 0, {80, 90}); });
  wxTheApp->CallAfter([this] { view_->OnKeyUp(27, 1, 0); });
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  EXPECT_EQ(rubber_band_drag(&x1, &y1, &x2, &y2, 2), 4);
  EXPECT_EQ(frame_pixels(w(), h()), before);
  EXPECT_EQ(rubber_band_drag(&x1, &y1, &x2, &y2, 5), 4);
}

// Pixels of the colour in the back buffer's lower left w x h corner.
int back_buffer_pixels_of(int w, int h, std::array<unsigned char, 3> rgb) {
  std::vector<unsigned char> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  int lit = 0;
  for (std::size_t i = 0; i + 2 < px.size(); i += 3)
    if (px[i] == rgb[0] && px[i + 1] == rgb[1] && px[i + 2] == rgb[2]) ++lit;
  return lit;
}

// A surface with a frame and a trim square, its square edited: the frame in
// the current colour, the trim in the trim colour, the current point's
// square marker over it; (u, v) in [0, 4] x [0, 3] fill the window.
TEST_F(GlView, TrimCurvesAreDrawnWithTheirMarkers) {
  ASSERT_TRUE(view_->MakeCurrent());
  model_block_init();
  const auto add = [](int32_t* parent, int32_t lt, int32_t subtype, std::vector<float> uv) {
    std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(subtype)) + 4);
    init_record(r.data(), lt, subtype);
    r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
    for (float v : uv) r.push_back(float_word(v));
    r[W_DATALEN] = static_cast<int32_t>(uv.size());
    return std::ptrdiff_t(lastinsert(parent, model_buffer, r.data()) - model_buffer);
  };
  const std::ptrdiff_t group = add(nullptr, NODE, GROUP, {});
  const std::ptrdiff_t surface = add(model_buffer + group, NODE, POLYHD, {});
  const std::ptrdiff_t set = add(model_buffer + group, NODE, INTERSET2, {});
  add(model_buffer + set, POLYG2, FRAME, {0.2f, 0.2f, 3.8f, 0.2f, 3.8f, 2.8f, 0.2f, 2.8f});
  add(model_buffer + set, POLYG2, INTER, {1, 1, 2, 1, 2, 2, 1, 2});
  ModelNode* node = model_node_for_entity(model_buffer + surface);
  current_node = node;
  trim_edit_state_reset();
  ASSERT_EQ(trimcrved_begin_edit(), 1);
  trimcrved_set_show_knots(0);
  trimcrved_set_show_fixpoint(0);
  static int width = 0, height = 0;
  width = w(), height = h();
  TrimDrawHooks& d = trim_draw_hooks();
  d.ortho_uv = [] {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 4, 0, 3, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  };
  d.ortho_pixels = [] {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
  };
  d.uv_to_pixel = [](double u, double v, double* x, double* y) {
    *x = u / 4 * width, *y = v / 3 * height;
    return 1;
  };
  glViewport(0, 0, w(), h());
  glDrawBuffer(GL_BACK);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  d.ortho_uv();
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glColor3f(1, 0, 0);
  trimcrved_draw_frames();
  glPopAttrib();
  trimcrved_draw_trims();
  glFinish();
  const auto px = [&](double u, double v) { return std::array<int, 2>{int(u / 4 * w()), int(v / 3 * h())}; };
  const auto frame = px(2, 0.2), trim = px(1.5, 2), current = px(1, 1);
  EXPECT_TRUE(colour_near(frame[0], frame[1], {255, 0, 0}));
  EXPECT_TRUE(colour_near(trim[0], trim[1], {255, 191, 0}));
  EXPECT_TRUE(colour_near(current[0] + 5, current[1] + 2, {255, 255, 0}));
  EXPECT_FALSE(colour_near(current[0] + 8, current[1] + 8, {255, 255, 0}));
  trim_edit_state_reset();
  trim_draw_hooks() = TrimDrawHooks{};
  current_node = nullptr;
  model_node_free(node);
  model_block_init();
}

TEST_F(GlView, DisplayStringsDrawTheirTextsInTheirColour) {
  draw_once();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  while (glGetError() != GL_NO_ERROR) {
  }
  const float green[3] = {0, 1, 0};
  const double at[3] = {-0.95, -0.9, 0};
  display_string_begin(green);
  EXPECT_TRUE(display_strings_active());
  display_string_draw(at, "MWM");
  display_string_end();
  EXPECT_GT(back_buffer_pixels_of(80, 40, {0, 255, 0}), 20);
  display_string_free();
  EXPECT_FALSE(display_strings_active());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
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
  EXPECT_GT(back_buffer_pixels_of(80, 30, {255, 255, 255}), 20);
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
  OverlayPicture picture;
  picture.add(OverlayPicture::fill_box, {1, 1, 4, 4});
  EXPECT_EQ(overlay_put_picture(1, picture, OverlayPut::replace), 1);
  const int kept = overlay_kept_window_count();
  EXPECT_GE(kept, 1);
  second->DeleteAllViews();
  pump(50);
  // Its kept scene and pictures went with it.
  EXPECT_EQ(overlay_kept_window_count(), kept - 1);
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

}  // namespace view_gl_view_test
