// Where the views of the drawing lie on the sheet, the header block, the
// drawing of every view's records in the editor, and the small view
// operations of the editor (select, move, insert, delete, rectangles).
//
// Sheet coordinates are millimetres with the origin at the sheet's centre. A
// view's model_rect is its sheet_rect's window in record coordinates times
// the entry's scale (the header block: record coordinates, scale 1).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// ---- Layout ----------------------------------------------------------------------------

// Lays out the entry just added: its scale (the drawing scale), model_rect
// (the drawing record's box times the scale) and sheet_rect, placed by the
// view set and the kind. Nothing when the view area cannot be had or the
// entry has no drawing record.
void place_new_view(int kind, int index);
// With the custom view set (2) every active standard view goes into a grid
// centred in the view area; other sets stay as placed. Answers the view set.
int arrange_views();
// Every view but the header block keeps its sheet_rect's lower-left corner
// and takes the drawing scale times its model_rect's size.
void fit_sheet_rects();

// ---- Header block ----------------------------------------------------------------------

// Index of the first header block, -1 when none.
int find_header_entry();
// Appends the header block (grid lines of 5 x 5 cells in its measures record)
// in the sheet area's lower-right corner and sets the cells' text anchors.
// 1; 0 when the table is full or memory runs out.
int make_header_block();
// Rebuilds the header block's drawing record: the 25 cells' text groups in
// row order (an empty cell an empty group at 0, 0). 0 without a header block.
int make_header_texts();
// A closed polygon a, (b.x, a.y), b, (a.x, b.y) as the first child of the
// empty list; an open two-point polyline appended to the list. Both grow the
// list's own data length only; the block must have room.
void add_rectangle(int32_t* list, const float a[2], const float b[2]);
void add_segment(int32_t* list, const float a[2], const float b[2]);

// ---- Display ---------------------------------------------------------------------------

// Draws every view's records (drawing, hatches when shown, hidden lines when
// shown, measures), then the work list over the current view, then the pick
// marks. 1.
int draw_drawing_entries();
// Draws the children of a record list of view `index` but TEXT records.
void draw_record_children(const int32_t* list, int index, int kind);
// Draws one point record of view `index` with the pen of `kind`; curve forms
// are drawn through their cached polylines. 0 for a null record or one
// without a point.
int draw_drawing_record(const int32_t* record, int index, int kind);
// A red cross at a point of the current view's record coordinates; 0 for a
// null point.
int draw_pick_mark(const float* point);
// The cross of kPickMarkSize pixels each way at a sheet point.
void draw_pick_cross(double x, double y);

// What the display hands to the screen; the editor's screen output
// (sheet_hooks.h) by default. Tests install a recorder.
struct DrawingPrimitive {
  enum Mode { kLineStrip, kLineLoop, kTriangles, kLines };
  Mode mode = kLineStrip;
  int index = 0;  // the view (-1: window pixels)
  int pen = 0;    // line kind
  std::vector<float> points;  // x, y pairs in the projection of the view
};
using DrawingOutput = std::function<void(const DrawingPrimitive&)>;
// Null: the screen output again.
void set_drawing_output(DrawingOutput out);
// Curve forms tessellated since the start (a cache miss each).
int drawing_tessellation_count();
// Drops the cached polylines of curve forms.
void clear_drawing_cache();

// ---- Selection and view operations -------------------------------------------------------

// Makes current the last entry whose sheet box strictly holds the pixel.
void select_view_at(int x_px, int y_px);
// One entry on, or back, wrapping at the ends.
void select_next_view();
void select_previous_view();
// Kinds 0-6: a single view of that kind from the model (the generation's);
// 0 for other kinds.
int insert_view_of_kind(int kind);
// Frees the current view and closes the gap; answers the new view count.
int delete_current_view();
// Move the current view (and the views aligned with it) by the sheet offset
// between two window pixels: sideways, or up and down.
void drag_view_horizontal(int x0_px, int y0_px, int x1_px, int y1_px);
void drag_view_vertical(int x0_px, int y0_px, int x1_px, int y1_px);
// The same with the offset in sheet millimetres.
void drag_view_by(double dx, double dy, bool horizontal);

// -1 when the table is empty.
int get_current_view_kind();
// Copies of the rectangles; 0 when the table is empty (or the index is
// outside it), else 1.
int get_current_sheet_rect(double* x0, double* x1, double* y0, double* y1);
int get_current_model_rect(double* x0, double* x1, double* y0, double* y1);
int get_sheet_rect(int index, double* x0, double* x1, double* y0, double* y1);
int get_model_rect(int index, double* x0, double* x1, double* y0, double* y1);
// The entry's record extent (model_rect over its scale) mapped to the sheet:
// its box on the sheet.
int get_view_sheet_box(int index, double* x0, double* x1, double* y0, double* y1);
int get_current_view_sheet_box(double* x0, double* x1, double* y0, double* y1);
