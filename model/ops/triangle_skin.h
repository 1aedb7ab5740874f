// Triangle skin through section contours, and the edge-line sketch: the
// faces of the selected triangle models cut along a closed curve drawn over
// the view, and the cut models repaired, so that the curve becomes face
// boundaries.
#pragma once

#include <cstdint>

// The skin of sections (a GROUP of INTERSET3 layers, or one INTERSET3).
// Without a path: a new triangle model "triangle skin" appended to the
// model's ROOT, answered. With a path: call code 0 opens the binary STL
// <path>.stl and skins into it, 1 skins into the open file, 2 only closes it;
// the sections record answers a call that went well. Null on failure (nothing
// added; sections of another kind get message 2758).
int32_t* triangle_skin(int32_t* sections, const char* stl_path, int call_code);

// What the sketch needs from the view, the cutter curves and the edge-line
// commands; a null entry is a service not there.
struct EdgeSketchHooks {
  // The unit direction from the active camera's target to its eye; 0 without one.
  int (*view_direction)(float dir[3]) = nullptr;
  // The curve cutter's polyline for the drawn curve, made in the work buffer
  // as the curve cutter does (depth from the view box, moved into the view
  // frame, its colour and wireframe display); null when it cannot be made.
  const int32_t* (*make_cutter_polyline)(const int32_t* curve) = nullptr;
  // The edge-line commands' busy state (0 busy while the curve is drawn).
  void (*set_edgeline_busy)(int idle) = nullptr;
  // The tools window: its command controls, and its step help (push a
  // hint text id, pop, back to the default help).
  void (*tools_window_enable)(int on) = nullptr;
  void (*tools_push_hint)(int text_id) = nullptr;
  void (*tools_pop_hint)() = nullptr;
  void (*tools_default_help)() = nullptr;
  void (*redraw)(const char* reason) = nullptr;
  // The document's model-tree update with the last result.
  void (*changes_to_model_tree)(int32_t* result) = nullptr;
};
EdgeSketchHooks& edge_sketch_hooks();
void edge_sketch_hooks_reset();

// Bracket the drawing of the sketch curve: the edge-line commands busy, the
// tools window's controls off and the curve-editing hints shown; then undone.
void edge_sketch_start();
void edge_sketch_end();
// Cuts the shown, front-facing faces of the selected triangle models along
// the closed curve and repairs the cut models. Null does nothing; an open
// curve gets "The edge sketch curve must be closed."; without the curve
// cutter the sketch says it is not available.
void edge_sketch_split(const int32_t* curve);

// 1 when a triangle of the face's shell inside the box has a valid normal
// turned towards the eye (dot product with the view direction above 0.01).
int face_is_front_facing(const int32_t* face, const float box[6], const float view_dir[3],
                         const int32_t* group);
// Cuts the face by the cutter (boolean cut without face separation), the
// face removed and the results inserted. 1 on success.
int cut_face_by_cutter(int32_t* face, int32_t* cutter);
// Repairs a cut group as the sketch does: gap filling off (fill tolerance -3
// when the group holds no closed polygon) and the stitch tolerance a
// thousandth of the group's size, for this run only; the user's values are
// back afterwards. The repair's result, or null.
int32_t* sketch_repair_group(int32_t* group);
