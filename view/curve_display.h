// Curve records in the 3D view: the model's shown 3D curves drawn as lines in
// their colours (named in a selection pass), their sampled points kept per
// record until the record changes, and entities drawn at once in a colour of
// their own (a command's picks), held over the scene until cleared.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// The points (x, y, z) the view draws for a 3D curve record: B-spline and
// Bezier forms sampled through the curve evaluators at the display level,
// polylines and polygons as they are. Empty for other records.
std::vector<float> curve_display_points(const int32_t* curve);
// Whether the curve is drawn as a closed loop (a polygon).
bool curve_display_closed(const int32_t* curve);

// The drawn points of a curve record of the model, kept until the record
// changes (checked against a copy of it) or is forgotten.
const std::vector<float>& cached_curve_points(const int32_t* curve);
// Drops the kept points of the records inside rec; of all records for null,
// the model root or a record outside the model.
void curve_display_forget(const int32_t* rec);
// Curves whose points are kept.
int curve_display_cached_count();

// A record changed: the vertex buffers of its triangle models and the kept
// points of its curves are made anew at the next draw.
void forget_record_display(int32_t* rec);

// Calls fn(curve) for every shown 3D curve of the shown curve and line sets
// under entity (the whole model for null or the root; a curve itself), in
// record order.
void for_each_shown_curve(int32_t* entity, const std::function<void(int32_t* curve)>& fn);

// Widens lo / hi by the drawn points of the shown curves under entity (the
// whole model for null); false when there are none.
bool shown_curves_box(int32_t* entity, double lo[3], double hi[3]);

// On the current GL context: the shown curves of the model as lines in their
// colours (curves the marked test accepts in the marking yellow); in a
// selection pass each named by its record.
void draw_model_curves(bool selecting, bool (*marked)(const int32_t* rec));

// Draws a curve record, or the curves of a set, into the views at once: mode
// 1 each curve in its own colour (else the set's), mode 2 all in the colour
// given. A copy is held and drawn over every frame until
// clear_immediate_entities. 1, or 0 for a record that holds no 3D curve, another
// mode or mode 2 without a colour.
int draw_entity_immediate(const int32_t* entity, int mode, const float colour[3]);
void clear_immediate_entities();
struct HeldEntity {
  std::vector<int32_t> record;
  float colour[3];
  bool own_colours = false;  // a set's curves each in its own colour
};
const std::vector<HeldEntity>& immediate_entities();
// The held entities' curves, on the current GL context (not in a selection
// pass).
void draw_immediate_entities();
