// Interactive texture application, window-free: an image laid as a frame
// over the view is moved, scaled and rotated by recorded steps; triangle
// surfaces (ICSURF) are picked at the Part, Shell, Surface or Triangle level;
// the computation projects the image from the frame onto them (Straight or
// Cylinder) and splits their triangles into textured and untextured ones;
// the acceptance replaces every such surface by a textured surface (per-
// vertex texture coordinates, a texture list over their range) and a
// remainder surface, then repairs each group once.
//
// Picks hold record offsets into the model buffer and triangle ids, never
// addresses. What the view and the tools window supply comes through the
// hooks; headless, nothing is picked, shown or restored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "texture/textured_triangles.h"

struct TextureImage;

// Commands the application offers next (get_active_texture_command).
constexpr int kTextureCmdAdd = 32480, kTextureCmdApply = 32499, kTextureCmdAccept = 32500;
// Step helps of the tools window.
constexpr int kTextureHelpPick = 32694, kTextureHelpComputing = 32698, kTextureHelpAccept = 32699;
// Pick levels.
constexpr int kPickNone = -1, kPickPart = 0, kPickShell = 1, kPickSurface = 2, kPickTriangle = 3;
// Projection types.
constexpr int kProjectStraight = 2, kProjectCylinder = 10;

enum class TexturePickType { kMove = 0, kScale = 1, kRotate = 2, kSurface = 3, kView = 4 };

struct TexturePickItem {
  TexturePickType type = TexturePickType::kMove;
  float x = 0, y = 0;             // move dx, dy; scale sx, sy; rotate: x is the angle (radians)
  std::ptrdiff_t record = -1;     // surface pick: the record's word offset in the model buffer
  int32_t triangle = 0;           // Triangle level: the picked triangle's id, else 0
  int level_before = kPickNone, level = kPickNone;
  std::vector<unsigned char> view;  // saved view (the view's own bytes)
};

// One computed surface: three vertices per triangle.
struct TextureApplyResult {
  std::ptrdiff_t surface = -1;  // word offset of the ICSURF
  TexturedVertexBuffer textured, untextured;
  // Per triangle of each buffer: the place of the surface triangle it came
  // from among the surface's triangle_count (kNoSourceTriangle: unknown).
  std::vector<uint32_t> textured_from, untextured_from;
  std::size_t triangle_count = 0;
};
constexpr uint32_t kNoSourceTriangle = UINT32_MAX;

struct TextureApplyState {
  TextureImage* image = nullptr;
  int mode_on = 0;
  std::string image_file;
  float frame[4][3] = {};  // view coordinates before any step
  float frame_alpha = 0.6f;
  // Items [0, pick_count) are in force; those after it were undone and
  // redo takes them back until a new item replaces them.
  std::vector<TexturePickItem> picks;
  std::size_t pick_count = 0;
  int transform_count = 0, picked_surface_count = 0;
  int pick_level = kPickShell;
  std::vector<unsigned char> pick_view;  // the view the result was computed in
  int projection_type = kProjectStraight;
  int visible_only = 1, cutoff_on = 1, tile = 0;
  double cutoff_angle = 80;
  int cylinder_wrap = 1;
  float cylinder_wrap_angle = 360;
  int cylinder_keep = 2;
  std::vector<TextureApplyResult> results;
  int no_results = 1;
  int finished = 0;
  std::vector<int32_t> template_list;  // TEXTURE_SPACE copied after every textured surface
  // Counters of the last acceptance (for tests and the bench).
  int repairs = 0;
};
TextureApplyState& texture_apply_state();
// Everything back to the start values (results and picks dropped).
void texture_apply_reset();

// What the view, the document and the tools window do for the application.
struct TextureApplyHooks {
  void (*show_step_help)(int id, int flag) = nullptr;
  // The nearest surface point under a window position: the hit record, its
  // triangle's id (0 without one); false on a miss.
  bool (*pick_surface)(int x, int y, int32_t** record, int32_t* triangle) = nullptr;
  void (*save_view)(std::vector<unsigned char>* out) = nullptr;
  void (*restore_view_and_refresh)(const std::vector<unsigned char>& view) = nullptr;
  void (*rebuild_model_tree)() = nullptr;
  void (*select_first_node)() = nullptr;
  void (*scene_draw_hold)(int hold) = nullptr;
  // Repairs a triangle-model group; false when the repair gives no result.
  // Null: verify_repair_shells on the group.
  bool (*repair_group)(int32_t* group) = nullptr;
};
TextureApplyHooks& texture_apply_hooks();
// With it (the default), the acceptance walks a group's tree on all cores
// just before the group's repair, and the repair's collection takes that walk
// instead of walking the tree again. Tests switch it off to compare.
extern bool texture_accept_walks_ahead;
// With it (the default), a new triangle's corner at the point of a corner of
// the surface triangle it came from takes that triangle's vertex, and the
// corners at one new point of a group take one new vertex: the repair's weld
// then finds them joined. Tests switch it off to compare.
extern bool texture_accept_shares_vertices;
// With it (the default), the new triangles' records take their boxes (their
// triangles' widened by the point tolerance) as they are added, instead of
// being boxed again once the surface's triangles are all added. Tests switch
// it off to compare.
extern bool texture_accept_boxes_on_add;
// With it (the default), the computation counts each chunk's untextured
// pieces in the split's first pass and writes them straight into the result
// in the second, instead of gathering them per chunk and copying them after.
// Tests switch it off to compare.
extern bool texture_compute_places_pieces;
// With it (the default), the textured vertices are taken out of the split's
// buffers a batch at a time, each batch's pages given back once copied, so
// that the copy grows into the room they leave. Tests switch it off to
// compare.
extern bool texture_compute_releases_read;
// The vertices of such a batch (65536; tests make it small).
std::size_t& texture_copy_batch();
// The accept makes the new triangles' FACE records, and adds them to the
// mesh, this many at a time on all cores (65536; tests make it small).
std::size_t& texture_face_batch();

int get_active_texture_command();

// Appends one item: type surface stores record, parameter (triangle id) and
// the levels; view saves the given view or, empty, the current one; the
// steps store x and y.
void append_texture_pick(TexturePickType type, float x, float y, std::ptrdiff_t record,
                         int32_t parameter, int level, const std::vector<unsigned char>* view = nullptr);
void add_texture_pick(std::ptrdiff_t record, int32_t parameter, int level);
// Flag 1: the surface picks only; else all, restoring the first saved view
// unless flag 2 is given.
void clear_texture_picks(int flags);
// The n corners after every move, scale and rotate item, in order.
void frame_corners_from_picks(int n, const float in[][3], float out[][3]);
// The surface picks in force, and the ICSURFs one designates by its level.
std::vector<const TexturePickItem*> live_surface_picks();
std::vector<int32_t*> picked_surfaces(const TexturePickItem& item);
// Picks the surface under (x, y) at the level; 1 when added.
int pick_texture_surface(int x, int y, int level);

// The frame steps: push appends a move (0: dx, dy), scale (1: sx, sy) or
// rotate (2: angle in radians); undo drops the computed result when there is
// one, else the last item in force; redo takes back the next undone item.
void push_texture_step(int kind, float a, float b);
void undo_texture_step();
void redo_texture_step();
// The frame's alpha one step (0.02) up (D) or down (F), kept in 0.02..0.98.
void step_texture_frame_alpha(int up);

// The application's options; each setter returns the previous value.
int set_texmap_projection(int type);  // kProjectStraight or kProjectCylinder
int get_texmap_projection();
int set_texmap_visible_only(int on);
int get_texmap_visible_only();
int set_texmap_use_cutoff(int on);
int get_texmap_use_cutoff();
double set_texmap_cutoff_angle(double degrees);
double get_texmap_cutoff_angle();
int set_texmap_tile(int on);
int get_texmap_tile();
// Wrap 0 none, 1 360 degrees, 2 180 degrees, 3 fit; the angle is kept as a
// float. The getter gives the angle through angle when it is not null.
int set_texmap_wrap(int wrap, double angle);
int get_texmap_wrap(double* angle);
int set_texmap_keep(int keep);  // 0 nothing, 1 height, 2 proportions
int get_texmap_keep();

// Computes the result; nothing with no pick level in force.
void apply_texture_on_surfaces();
// Rebuilds the computed surfaces; 1 when done, 0 without results or when a
// repair fails.
int accept_applied_texture();
void apply_texture_accept_request();
void free_texture_results();
