// The scene of the 3D view: panes with their cameras, viewports and
// transforms, the draw hold counter and skip flag, the GL render state and
// the drawing of the scene into the current pane.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

struct ModelNode;
struct MeshContext;
struct TopoTriangle;

// A pane camera: two angles, eye, target, up vector and light direction.
struct PaneCamera {
  double ref_angle = 0.0;
  double angle = 0.0;
  std::array<double, 3> eye{0.0, 0.0, 0.0};
  std::array<double, 3> target{0.0, 0.0, 0.0};
  std::array<double, 3> up{0.0, 0.0, 1.0};
  std::array<double, 3> light{0.0, 0.0, 0.0};
};

// 3 x 4 affine transform, rows of (x, y, z, 1) coefficients.
using PaneTransform = std::array<double, 12>;

// The live state of the panes: pane 0 is the single pane, 1-4 the panes of
// the four-pane layout (1 top left, 2 top right, 3 bottom left, 4 bottom
// right).
struct ViewPanes {
  int four_view = 0;
  int active_pane = 0;
  int remembered_four_pane = 3;
  int width = 0, height = 0;
  std::array<PaneCamera, 5> camera{};
  // Half width and half height of each pane's orthographic window.
  std::array<std::array<double, 2>, 5> half_extent{};
  // Half the depth range about the target that each pane shows.
  std::array<double, 5> depth_radius{};
  // Viewport corners x0, y0, x1, y1 in window pixels (GL rows, from the
  // bottom).
  std::array<std::array<float, 4>, 5> viewport{};
  std::array<PaneTransform, 5> world_to_window{};
  std::array<PaneTransform, 5> window_to_world{};
  std::array<int, 5> view_kind{4, 3, 1, 4, 5};
  // Direction towards each pane's head light, in eye coordinates.
  std::array<std::array<float, 3>, 5> eye_light{{{0.3f, 0.4f, 1.0f},
                                                 {0.3f, 0.4f, 1.0f},
                                                 {0.3f, 0.4f, 1.0f},
                                                 {0.3f, 0.4f, 1.0f},
                                                 {0.3f, 0.4f, 1.0f}}};
};

ViewPanes& view_panes();
// Pane n's rectangle x0, y0, x1, y1 in window pixels from the top, as the
// overlay pictures clip.
std::array<int, 4> pane_overlay_clip(int pane);
// Back to the start state (single pane, default cameras, no size).
void view_panes_reset();

int get_active_pane();
// Makes pane n the active pane: its number, and when a GL context is current
// its viewport, projection and model-view matrix; the pane's transforms are
// recomputed. Returns the pane's view kind.
int select_pane(int n);
// Records the pane that was active in the four-pane layout.
void remember_four_view_pane(int n);
// Recomputes the viewports of the single pane and of the four panes for a
// window of that size, keeping each pane's vertical extent. 1.
int set_pane_viewports(int width, int height);
// The pane under a window point (y from the top): 0 in the single-pane
// layout, else 1-4 by the window's halves.
int pane_at_point(int x, int y);
// Fits the pane's camera to the node's triangles and curves, or to the whole scene when
// node is null: target at the box centre, eye 40 box sizes away along the
// view direction.
void pane_fit_camera(int pane, ModelNode* node, int recompute);
// pane_fit_camera of every pane (0-4), the box found once.
void panes_fit_camera(ModelNode* node);
// The same for a box (minimum and maximum corner).
void pane_fit_camera_to_box(int pane, const double lo[3], const double hi[3]);
// After a change of the pane's camera or extent: the horizontal extent
// follows the viewport's proportions and the transforms are recomputed.
void pane_camera_changed(int pane);
// The box of the drawn triangle models and shown curves; false when there are none.
bool scene_model_box(double lo[3], double hi[3]);
// Whether a fit takes a group whose objects are all drawn by the walk of the
// whole group (on by default; tests turn it off for the walk that asks each
// triangle's object).
extern bool scene_fit_whole_drawn_groups;
// Non-zero when the scene holds at least one triangle model.
int scene_has_visible_objects();

// The scene's draw hold counter: op 1 adds one, 0 takes one away (not below
// 0), 2 locks it at 2 (ops 0 and 1 ignored), 3 unlocks and sets 0. Returns
// the value before the call.
int scene_draw_hold(int op);
void set_skip_next_draw();
void clear_skip_next_draw();

// On the current GL context: draw buffer, shade model, lighting and colour
// material from the display settings.
void gl_init_render_state();
// Values recorded when the GL context is set up: the depth-resolution factor
// k = 1.5 / 2^(depth buffer bits) and the point size.
struct GlSetupValues {
  double depth_k = 1.5 / 65536.0;
  float point_size = 1.0f;
};
const GlSetupValues& gl_setup_values();
// The unit direction towards the pane's head light in model coordinates.
void pane_head_light_direction(int pane, double out[3]);
// factor x k x (eye - target) of the pane's camera: a shift towards the eye
// by depth-buffer steps; view_offset_towards_eye for the active pane.
void pane_offset_towards_eye(int pane, double factor, double out[3]);
void view_offset_towards_eye(double factor, double out[3]);
// Clear colour from the background setting, clear depth 1, depth test on.
void gl_set_background();

// GL selection names of records: the record's word offset in model_buffer
// (never an address). 0 for null or a record outside the buffer; the ROOT
// at offset 0 is never named.
uint32_t record_gl_name(const int32_t* rec);
// The record of a name, or null when the name lies outside the buffer.
int32_t* record_from_gl_name(uint32_t name);

// Clears the current pane and draws the scene into it. 0 without drawing
// (hold counter raised, skip flag set - then cleared - or already drawing),
// 1 after drawing in render mode, 2 in selection or feedback mode.
int draw_scene(int which);
// In the four-pane layout: the frame lines of the panes, the active pane's
// red and the others yellow; then the active pane's viewport and matrices
// again. Nothing in the single-pane layout.
void draw_pane_frames();

// Pushes both GL matrices and sets one unit per pixel with the origin at the
// lower left of the current GL window / flushes and pops them.
void begin_overlay_2d();
void end_overlay_2d();

// The mesh context of an ICKTXT group with a built tree, else null.
MeshContext* mesh_group_context(const int32_t* rec);
// Whether the record's draw flags show it (a hidden record is neither drawn
// nor picked).
bool record_drawn(const int32_t* rec);
// The ICSURF objects of a mesh group by the triangle set they stand for,
// ordered by set number.
struct GroupObjects {
  std::vector<std::pair<int32_t, int32_t*>> by_set;
  // The position of the set's object, -1 for triangles in no object.
  int slot_of(int32_t set) const;
};
GroupObjects group_objects(int32_t* group);
// The group's triangles by object: [0] those in no object, [1 + slot] those
// of objects.by_set[slot], each in the group's triangle order.
std::vector<std::vector<const TopoTriangle*>> group_object_triangles(int32_t* group, MeshContext* ctx,
                                                                     const GroupObjects& objects);

// While set (the default), a selection pass leaves the triangle models out:
// the pick finds them on the CPU.
extern int pick_meshes_on_cpu;
// Only error and warning triangles drawn (in their colours) while on.
void set_show_errors_only(int on);
int get_show_errors_only();
// Edge lines (the face borders of verified triangle models) drawn over the
// shown meshes while on; off at start.
void set_edge_line_display(int on);
int get_edge_line_display();
// The colour edge lines are drawn in.
extern const float kEdgeLineColour[3];
// Objects drawn as their boxes while on.
void set_scene_box_mode(int on);
int get_scene_box_mode();
// The blink: while on, the records the filter accepts are drawn marked.
void set_scene_record_filter(bool (*filter)(const int32_t* rec));
// The choices of an open dialog: the records the filter accepts are drawn
// marked, blink or not; null for none.
void set_scene_choice_filter(bool (*filter)(const int32_t* rec));
void set_scene_blink(int on);
int get_scene_blink();
