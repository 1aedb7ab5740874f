#include "curveedit/gl_painter.h"

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/window.h>

#include <vector>

#include "curveedit/context_menus.h"
#include "curveedit/drawing.h"
#include "curveedit/painter.h"
#include "view/gl_windows.h"
#include "view/overlays.h"
#include "view/shell_view.h"

void (*curveedit_menu_probe)(wxMenu* menu) = nullptr;

wxWindow* curveedit_view_window(EditorWindow window) {
  if (!window) return nullptr;
  for (GlWindowNode* n = gl_window_head(); n; n = n->next) {
    CShellView* v = n->window ? n->window->View() : nullptr;
    if (v && v->window() == window) return v->window();
  }
  return nullptr;
}

namespace {

bool gl_ready() {
  GlWindowNode* n = gl_window_current();
  return n && n->window && n->window->MakeCurrent();
}

class GlPainter : public EditorPainter {
 public:
  void begin(int view) override {
    open_ = true;
    now_ = State{};
    changed_ = false;
    ready_ = gl_ready();
    start_view(view);
  }

  void end() override {
    if (!open_) return;
    open_ = false;
    flush_view();
    if (!ready_) {
      panes_.clear();
      return;
    }
    for (Pane& p : panes_) {
      if (p.picture.empty() && !p.fresh) continue;
      overlay_paint_begin(p.picture.clip[0], p.picture.clip[1], p.picture.clip[2], p.picture.clip[3], p.fresh);
      overlay_draw_picture(p.picture);
      overlay_paint_end();
      changed_ = true;
    }
    panes_.clear();
    if (changed_) present();
  }

  void set_view(int view) override {
    flush_view();
    start_view(view);
  }

  void begin_picture(PictureKey key, PictureMode mode) override {
    in_picture_ = true;
    key_ = key;
    mode_ = mode;
    picture_ = OverlayPicture{};
    picture_.clip = direct_.clip;
    picture_state_ = State{};
  }

  void end_picture() override {
    if (!in_picture_) return;
    in_picture_ = false;
    if (!ready_) return;
    const OverlayPut how = mode_ == PictureMode::normal     ? OverlayPut::replace
                           : mode_ == PictureMode::transient ? OverlayPut::toggle
                                                             : OverlayPut::amend;
    // An amendment of nothing shown is drawn into the view.
    if (!overlay_put_picture(key_.packed(), picture_, how) && how == OverlayPut::amend) {
      // The picture's commands start from a picture's first state.
      sync(direct_, direct_state_, State{});
      direct_.append(picture_);
      direct_state_ = picture_state_;
    }
    changed_ = true;
  }

  void clear_view(int view) override {
    if (!ready_) return;
    overlay_forget_pictures([view](uint64_t key, bool normal) {
      return forgotten_by_paint(PictureKey::from_packed(key), view, normal);
    });
    fresh_ = true;
    changed_ = true;
  }

  void forget_views_from(int first) override {
    overlay_forget_pictures_everywhere(
        [first](uint64_t key, bool) { return PictureKey::from_packed(key).view >= first; });
  }

  void colour(float red, float green, float blue) override { now_.colour = {red, green, blue}; }
  void width(float w) override { now_.width = w; }
  void stipple(bool on) override { now_.stipple = on; }
  bool stippled() const override { return now_.stipple; }
  void lines(std::span<const PaintPoint> ends) override { add_points(OverlayPicture::lines, ends); }
  void strip(std::span<const PaintPoint> points) override { add_points(OverlayPicture::strip, points); }
  void fill_box(float x0, float y0, float x1, float y1) override {
    target().add(OverlayPicture::fill_box, {x0, y0, x1, y1});
  }
  void marker(float x, float y) override {
    OverlayPicture& t = target();
    t.pixels = fixed_point_marker_image();
    t.image_size = kFixedMarkerSize;
    t.add(OverlayPicture::image, {x, y, 0, 0});
  }

  void invalidate(EditorWindow window, int erase) override {
    if (wxWindow* w = curveedit_view_window(window)) w->Refresh(erase != 0);
  }
  void update(EditorWindow window) override {
    if (wxWindow* w = curveedit_view_window(window)) w->Update();
  }

  // The next begin paints its view afresh over the kept scene.
  bool fresh_ = false;
  // Set while the view's overlay pass paints (it shows the result at its end).
  bool in_pass_ = false;

 private:
  struct Pane {
    OverlayPicture picture;
    int fresh = 0;
  };

  // Colour, width and stipple: as set, and as the picture's commands leave
  // them (a picture starts white, 1 wide, solid).
  struct State {
    std::array<float, 3> colour{1.0f, 1.0f, 1.0f};
    float width = 1.0f;
    bool stipple = false;
  };

  // Commands that take the picture from the state it had to want.
  static void sync(OverlayPicture& t, State& had, const State& want) {
    if (had.colour != want.colour) t.add(OverlayPicture::colour, {want.colour[0], want.colour[1], want.colour[2], 0});
    if (had.width != want.width) t.add(OverlayPicture::width, {want.width, 0, 0, 0});
    if (had.stipple != want.stipple) t.add(OverlayPicture::stipple, {want.stipple ? 1.0f : 0.0f, 0, 0, 0});
    had = want;
  }

  // The picture drawn into, its state brought up to the one set.
  OverlayPicture& target() {
    OverlayPicture& t = in_picture_ ? picture_ : direct_;
    sync(t, in_picture_ ? picture_state_ : direct_state_, now_);
    return t;
  }

  void add_points(OverlayPicture::Kind kind, std::span<const PaintPoint> points) {
    if (points.empty()) return;
    static_assert(sizeof(PaintPoint) == 2 * sizeof(float));
    OverlayPicture& t = target();
    // Separate lines after separate lines are one command.
    if (kind == OverlayPicture::lines && !t.commands.empty() && t.commands.back().kind == OverlayPicture::lines) {
      t.xy.insert(t.xy.end(), &points.data()->x, &points.data()->x + 2 * points.size());
      t.commands.back().count += static_cast<uint32_t>(points.size());
      return;
    }
    t.add_points(kind, &points.data()->x, points.size());
  }

  void start_view(int view) {
    view_ = view;
    direct_ = OverlayPicture{};
    direct_state_ = State{};
    if (view >= 0 && view < view_count()) {
      const EditorView& v = ce_block().views[static_cast<std::size_t>(view)];
      direct_.clip = {v.left, v.top, v.right, v.bottom};
    }
  }

  void flush_view() {
    if (direct_.empty() && !fresh_) return;
    panes_.push_back({std::move(direct_), fresh_ ? 1 : 0});
    fresh_ = false;
    direct_ = OverlayPicture{};
    start_view(view_);
  }

  // Outside the pass the screen is brought up to date once the events
  // waiting now are handled, so that a burst of changes shows once.
  void present() {
    if (in_pass_ || !wxTheApp) {
      overlay_present();
      return;
    }
    if (present_due_) return;
    present_due_ = true;
    wxTheApp->CallAfter([this] {
      present_due_ = false;
      if (gl_ready()) overlay_present();
    });
  }

  bool present_due_ = false;
  bool open_ = false;
  bool ready_ = false;
  int view_ = -1;
  State now_, direct_state_, picture_state_;
  bool changed_ = false;
  OverlayPicture direct_;
  std::vector<Pane> panes_;
  bool in_picture_ = false;
  PictureKey key_{};
  PictureMode mode_{};
  OverlayPicture picture_;
};

GlPainter g_gl_painter;

void append_items(wxMenu& menu, const std::vector<MenuItem>& items) {
  for (const MenuItem& i : items) {
    if (!i.items.empty()) {
      auto* sub = new wxMenu;
      append_items(*sub, i.items);
      menu.AppendSubMenu(sub, wxString::FromUTF8(i.text));
      continue;
    }
    if (i.id == 0) {
      menu.AppendSeparator();
      continue;
    }
    wxMenuItem* item = i.checked ? menu.AppendCheckItem(i.id, wxString::FromUTF8(i.text))
                                 : menu.Append(i.id, wxString::FromUTF8(i.text));
    if (i.checked) item->Check(true);
    item->Enable(i.enabled);
  }
}

// The menu at the window pixel, tracked until a choice or a dismissal.
int popup_menu(EditorWindow window, BandPixel pixel, const ContextMenu& menu) {
  wxWindow* w = curveedit_view_window(window);
  if (!w) return 0;
  wxMenu popup;
  append_items(popup, menu.items);
  if (curveedit_menu_probe) curveedit_menu_probe(&popup);
  const int id = w->GetPopupMenuSelectionFromUser(popup, wxPoint(pixel.x, pixel.y));
  return id == wxID_NONE ? 0 : id;
}

}  // namespace

EditorPainter& gl_painter() { return g_gl_painter; }

void curveedit_paint(int view, int /*x*/, int /*y*/, int /*width*/, int /*height*/) {
  g_gl_painter.in_pass_ = true;
  paint_view(view);
  g_gl_painter.in_pass_ = false;
}

void curveedit_install_painter() {
  set_ce_painter(&g_gl_painter);
  overlay_providers().curveedit_paint = curveedit_paint;
  set_menu_tracker(popup_menu);
}
