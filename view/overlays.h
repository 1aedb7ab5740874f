// The overlay pass of the 3D view and the 2D overlay drawing.
//
// Interactive tools draw their temporary marks over the finished frame. The
// finished scene of each GL window is kept (copied into a texture before the
// swap); overlay figures are drawn on the back buffer over that copy and
// then shown with a swap, so they stay correct under compositing window
// managers. Drawing a figure twice in overlay mode still removes it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class GlWindowTarget;

// Interaction state ids the pass tests.
constexpr int kStateAnnotate = 40220;
constexpr int kStateSceneEdit = 40230;

// The overlay providers of the interactive tools; each defaults to "nothing
// pending" until its tool installs it.
struct OverlayProviders {
  void (*annotation_draw_list)();
  void (*draw_scene_edit_handles)();
  // The curve editor: its view of the pane (view number, transforms,
  // viewport x, y, width, height) and a paint.
  void (*curveedit_paint)(int view, int x, int y, int width, int height);
  int (*texture_dialog_open)();
  void (*texture_dialog_draw_marks)();
  int (*transform_feedback_pending)();
  void (*draw_transform_feedback)();
  void (*reset_transform_feedback)();
  int (*curve_feedback_pending)();
  void (*draw_curve_feedback)();
  void (*clear_curve_feedback)();
  int (*overlay_list_pending)();
  void (*draw_overlay_list)();
  int (*fit_lines_pending)();
  void (*draw_fit_lines)();
  void (*clear_fit_lines)();
  int (*highlight_list_pending)();
  void (*draw_highlight_list)();
  int (*highlight_countdown_step)();
  void (*draw_highlight_countdown)();
  // The picked edge line (edge-line editing), on every pass.
  void (*draw_picked_edgeline)();
  // The curve and marks of a command's pick in the view, on every pass.
  void (*draw_pick_marks)();
  // The connector or drain-hole positions of the open placement window, and
  // the straight split line on offer, on every pass.
  void (*draw_placement_positions)();
  void (*draw_split_line)();
  // Clips drawing to a window rectangle (x, y, width, height in GL rows);
  // on 0 removes the clip.
  void (*set_pane_clip)(int on, int x, int y, int width, int height);
};

OverlayProviders& overlay_providers();
void overlay_providers_reset();

// The pass: for each pane (the single pane, or panes 1-4) the pane is
// selected, clipped in the four-pane layout, and each pending overlay drawn;
// then the clip goes and the kept pane is selected again. Returns 1.
int draw_view_overlays();
// The annotation feedback when Annotate is the current or previous state.
void draw_annotation_overlay();

// Keeps the finished back buffer of the window (before its swap).
void overlay_keep_finished_scene(GlWindowTarget* window);
// Forgets every kept scene and overlay figure (the GL context is going).
void overlay_release();
// Forgets the kept scene and pictures of a window that is going (the GL
// context current).
void overlay_forget_window(GlWindowTarget* window);

// Overlay mode: on puts the kept scene back into the back buffer and starts
// collecting figures; off shows the kept scene with the figures over it (a
// figure drawn twice is gone) and swaps.
void set_overlay_invert_mode(int on);
// Between begin_overlay_2d and end_overlay_2d: a window rectangle's outline
// and a line, in window pixels with y downwards.
void draw_overlay_rect(int left, int top, int right, int bottom);
void draw_overlay_line(int x1, int y1, int x2, int y2);
// Clips the figures drawn after it to a window rectangle (left, top, right,
// bottom, y downwards; drawn with glScissor); on 0 removes the clip. A figure
// drawn twice with the same clip is gone.
void set_overlay_clip(int on, int left, int top, int right, int bottom);
// draw_overlay_line while the rubber-band line flag is set.
void draw_rubber_line(int x1, int y1, int x2, int y2);
extern int rubber_line_flag;
// Figures collected in overlay mode now (for tests).
int overlay_figure_count();
// Windows with a kept scene or pictures (for tests).
int overlay_kept_window_count();

// ---- Pictures over the kept scene ------------------------------------------------
//
// A picture: commands in window pixels (y downwards, integers at pixel
// centres), clipped to a window rectangle. Panes are painted over the kept
// scene into a painted copy of it; keyed pictures of a window are shown over
// that copy at each present, in key order, until taken away.

struct OverlayPicture {
  enum Kind : uint8_t { colour, width, stipple, lines, strip, fill_box, image };
  // colour: v = r, g, b; width: v[0]; stipple: v[0] 1 on (factor 4, 0xAAAA)
  // or 0; lines and strip: points first .. first + count of xy; fill_box:
  // v = x0, y0, x1, y1 (pixels, inclusive); image: v = centre x, y.
  struct Command {
    Kind kind = colour;
    std::array<float, 4> v{};
    uint32_t first = 0, count = 0;
  };
  std::vector<Command> commands;
  std::vector<float> xy;
  // left, top, right, bottom; none when right <= left.
  std::array<int, 4> clip{};
  // The image: RGBA, image_size square, top row first (data that outlives
  // the picture).
  const uint8_t* pixels = nullptr;
  int image_size = 0;

  bool empty() const { return commands.empty(); }
  void add(Kind kind, std::array<float, 4> v = {}) { commands.push_back({kind, v, 0, 0}); }
  void add_points(Kind kind, const float* points, std::size_t count);
  // The commands of another picture after these.
  void append(const OverlayPicture& other);
};

// Between overlay_paint_begin and overlay_paint_end: draws the picture into
// the back buffer of the current window.
void overlay_draw_picture(const OverlayPicture& picture);

// The keyed pictures' families, in a key's top four bits, one a user of the
// pictures: a family's forget never takes another's. The curve editor's
// layers keep 0 to 2.
constexpr uint64_t kOverlayPickMarks = uint64_t{0xA} << 60;
constexpr uint64_t kOverlayTextureMarks = uint64_t{0xB} << 60;
constexpr uint64_t kOverlaySectionMarkers = uint64_t{0xC} << 60;
constexpr uint64_t kOverlaySceneHandles = uint64_t{0xD} << 60;
constexpr uint64_t kOverlayEdgeLine = uint64_t{0xE} << 60;
constexpr uint64_t kOverlayPlacementMarks = uint64_t{0x8} << 60;
constexpr uint64_t kOverlaySplitLine = uint64_t{0x9} << 60;
constexpr uint64_t kOverlayLocatedError = uint64_t{0x7} << 60;
constexpr bool overlay_key_in_family(uint64_t key, uint64_t family) { return (key >> 60) == (family >> 60); }

enum class OverlayPut { replace, toggle, amend };
// A keyed picture of the current window: replace shows it in place of the
// key's picture; toggle removes the key's picture when there is one, else
// shows it; amend adds it to the key's picture. Returns 1 when the key shows
// a picture afterwards (amend: 0 when there was none, nothing kept). normal
// marks a picture the paint draws (replace), kept with it by amend.
int overlay_put_picture(uint64_t key, OverlayPicture picture, OverlayPut how);
// Takes away the current window's keyed pictures that `which` names.
void overlay_forget_pictures(const std::function<bool(uint64_t key, bool normal)>& which);
// Takes away the keyed pictures that `which` names in every window.
void overlay_forget_pictures_everywhere(const std::function<bool(uint64_t key, bool normal)>& which);
// Keyed pictures of the current window.
int overlay_picture_count();

// Painting a pane rectangle (left, top, right, bottom) of the current
// window: begin puts back the rectangle of the kept scene (fresh) or of the
// painted copy, clipped to it; end copies the rectangle into the painted copy.
void overlay_paint_begin(int left, int top, int right, int bottom, int fresh);
void overlay_paint_end();
// Shows the painted copy (else the kept scene), the figures and the keyed
// pictures, and swaps; inside the overlay pass at the pass's end.
void overlay_present();
