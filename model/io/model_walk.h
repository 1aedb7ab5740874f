// The walk of the model buffer that the model tree is built from, counts of
// patches, triangles, curves and curve points, and the object information
// text of the current node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ModelNode;

// What ModelListGetNext says about the record it answers.
enum ModelWalkKind : int {
  kWalkPlain = 0,
  kWalkSurface = 1,      // a surface-like record
  kWalkCurve = 2,        // a curve record (maintype 200 or 300)
  kWalkDimensioning = 3, // a dimensioning group met as the first child (answer null)
};

// The walk's position inside an object (the object that encloses the
// SUBOBJECT answered last); keep one per walk, start it empty.
struct ModelWalkCache {
  int32_t* object = nullptr;
};

// The next record the model tree lists after `record` (the ROOT for null),
// in address order; null at the end of the model or without a model buffer.
// *level gets the record's level (0-3), *name a copy of its name
// ("subobject" for sub-records; the curve type name for an unnamed curve),
// *kind a ModelWalkKind. Any out pointer and the cache may be null.
int32_t* ModelListGetNext(int32_t* record, int* level, std::string* name, int* kind,
                          ModelWalkCache* cache = nullptr);

// For a curve whose first point list has list type 31, 32, 33 or 34: the
// translated "Polyline", "Polygon", "Bspline curve" or "Bézier curve" in
// *name; otherwise *name stays.
void curve_type_name(const int32_t* curve, std::string* name);

// Curve points of a point list: a Bezier curve counts n / 4 + 1 (open) or
// n / 4 (closed), a B-spline n - 4 (both ends clamped) or n - 3, other lists
// n; 0 for null.
int curve_point_count(const int32_t* rec);

// Name of a length unit code: 1 "micron", 2 "mil", 3 "mm", 4 "cm", 5 "inch",
// 6 "m", 7 "km", any other "mm".
const char* unit_name(int code);

// Counts of a record tree. Each out pointer may be null; level is the
// record's own level (its listdepth) or -1 to have it computed.
void entity_statistics(const int32_t* rec, int* patches, int* curves, int* triangles,
                       int* curve_points, int* section_number, float* weight, int level);

// Triangles plus curves of a node's entity; each out pointer may be null.
// 0 for a node without entity.
int node_triangle_and_curve_count(const ModelNode* node, int* triangles, int* curves);

// The object information text of a node: counts, extents and texture items.
// capacity is the room of the text (characters, terminator included): the
// extents are left out when they would not fit. 1; 0 for a null text.
int object_info_text(ModelNode* node, std::string* text, std::size_t capacity);

// What the information text asks of the texture library, which installs
// these; while an entry is null the text does without it (index 0, no
// texture points, no kind text, texture count 0).
struct TextureInfoServices {
  // A TEXTURE_BOX's texture index.
  int (*texture_box_index)(const int32_t* box) = nullptr;
  // The box of a TEXTURE_BOX's texture points (texture kind 7 with header
  // word 14 = -1) in box[6]; false when it has none or they cannot be read.
  bool (*texture_points_box)(const int32_t* box, float out[6]) = nullptr;
  // The kind name of a TEXTURE_BOX with its material or bounding-surface
  // suffix.
  std::string (*texture_kind_text)(const int32_t* box) = nullptr;
  // Textures of a triangle model.
  int (*texture_count)(const int32_t* model) = nullptr;
};
TextureInfoServices& texture_info_services();
