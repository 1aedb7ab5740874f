// Painting triangle corners of triangle models for colour printing, and
// flipping single triangles' normals, by picking in the 3D view. A picking
// run keeps its own undo history ("Z", "z" or Escape undo, "Y" or "y"
// redo) for as long as the run lasts; the command records one document undo
// step for the whole run. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "select/tri_pick.h"

struct TriRecord;

// Paint levels.
inline constexpr int kPaintPart = 0;
inline constexpr int kPaintShell = 1;
inline constexpr int kPaintSurface = 2;
inline constexpr int kPaintTriangle = 3;

// One painted or flipped triangle: the entity that owns it (by offset), the
// triangle, and its three corner colours before (a flip keeps its normal
// in saved[0]).
struct PaintUndoSlot {
  std::ptrdiff_t entity = 0;
  TriHandle tri;
  float saved[3][3] = {};
};

struct PaintUndoStep {
  bool flip = false;  // the slots hold normals of flipped triangles
  std::vector<PaintUndoSlot> slots;
};

// The undo history of one picking run: index -1 before the first step;
// steps at index + 1 .. size - 1 can be redone.
struct PaintHistory {
  std::vector<PaintUndoStep> steps;
  int index = -1;
  int size = 0;
};

// A fresh step of slot_count zeroed slots at index + 1; the steps that could
// be redone are dropped.
PaintUndoStep& paint_history_push(PaintHistory& h, std::size_t slot_count, bool flip = false);
// Direction 0 undo, 1 redo: 1 when a step was applied.
int paint_undo_redo(int direction, PaintHistory& h);

// Paints one triangle of the entity: all three corners, or with the corner
// flag only the corner whose window position lies nearest to (x, y) (the
// other two keep the colours they had). With a slot, the entity, the
// triangle and the colours before go into it. 1.
int paint_triangle(TriRecord* tri, int32_t* entity, const float colour[3], PaintUndoSlot* slot,
                   int corner_flag, int x, int y);
// Flips one triangle of the entity (corners 1 and 2 swapped, normal
// negated, inverted-normal marks checked again); its normal before goes
// into the slot. 1.
int flip_triangle(TriRecord* tri, int32_t* entity, PaintUndoSlot* slot);

// Paints at a level: 0 every triangle model of the model at once (no
// picking, no undo), 1-3 a picking run on shells, surfaces or triangles.
// The number of triangles painted by the last action.
int paint_triangles(int32_t* model, int level, const float colour[3]);
// A picking run repainting every triangle of the colour of the picked one;
// the triangles examined.
int paint_by_colour(const float colour[3]);
// A picking run flipping the picked triangles; 1 when one was flipped.
// *flips (may be null) gets the flips in effect at the end (made and not
// undone).
int flip_normals_by_triangle(int32_t* model, int* flips = nullptr);

// Whether two colours count as one for Paint by Color: each channel differs
// by less than 0.003.
bool paint_colours_match(const float a[3], const float b[3]);

// What a picking run waits for. The commands install the view's pick loop.
inline constexpr int kPaintWaitCancelled = 0;
inline constexpr int kPaintWaitLeft = 1;
inline constexpr int kPaintWaitRight = 3;
inline constexpr int kPaintWaitKey = 5;
struct PaintRunHooks {
  // Waits for the next click or key at window point (x, y), y from the top;
  // one of the codes above, the key code in *key for kPaintWaitKey.
  int (*wait)(int* x, int* y, int* key) = nullptr;
};
PaintRunHooks& paint_run_hooks();
// 1 while a picking run waits for a pick.
int painting_active();
