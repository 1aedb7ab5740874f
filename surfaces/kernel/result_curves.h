// Traced curves that the kernel's operations hand back to the model: one
// record type whoever made the curve, owning its arrays, so one release path
// frees every curve. Also the section level records of the planar sections
// and their start points.
#pragma once

#include <vector>

#include "surfaces/kernel/kernel_uvcurve.h"

struct PatchNet;
struct TerminationPoint;

// A fitted parameter-space curve owned by its result curve: cubic Bezier
// segments, 8 doubles (four (u, v) points) a segment, and the start of each
// concatenated piece in doubles (no offsets: one piece).
struct ResultUVCurve {
  std::vector<double> points;
  std::vector<int> piece_offsets;
  int segments() const { return static_cast<int>(points.size() / 8); }
  int pieces() const { return static_cast<int>(piece_offsets.size()); }
  // A view of the arrays, valid while they are unchanged.
  UVCurveDesc desc();
  // Copies a descriptor's arrays (pieces above 0 with offsets).
  void assign(const UVCurveDesc& d);
  void clear();
};

// One traced curve. Per point 6 doubles: parameters u, v, outgoing tangent
// du, dv, incoming tangent du, dv on surface 1 (uv[0]) and surface 2 (uv[1],
// empty for operations on one surface); space x, y, z and the space tangent.
struct KernelResultCurve {
  std::vector<double> uv[2];
  std::vector<double> space;
  // Blend results: the contact points on surface 2 with the unit derivative
  // along the blend, 6 doubles a point (empty for other results).
  std::vector<double> space_b;
  // Two-surface results also give the space array as their second one.
  bool second_space = false;
  int count = 0;
  ResultUVCurve fit[2];
  unsigned char closed = 0;
  KernelResultCurve* next = nullptr;

  const double* param(int surface, int k) const { return &uv[surface][6 * static_cast<std::size_t>(k)]; }
  double* param(int surface, int k) { return &uv[surface][6 * static_cast<std::size_t>(k)]; }
  const double* point(int k) const { return &space[6 * static_cast<std::size_t>(k)]; }
  double* point(int k) { return &space[6 * static_cast<std::size_t>(k)]; }
};

// A list of result curves; owns them. The nets are the caller's. Intersection
// lists hold the step tolerance, section level lists the level.
struct KernelResultList {
  KernelResultList() = default;
  KernelResultList(const KernelResultList&) = delete;
  KernelResultList& operator=(const KernelResultList&) = delete;
  ~KernelResultList();

  PatchNet* surface1 = nullptr;
  PatchNet* surface2 = nullptr;
  double tolerance = 0.0;
  KernelResultCurve* first = nullptr;

  int count() const;
  void append(KernelResultCurve* c);
  void push_front(KernelResultCurve* c);
};

// A zeroed record from the process heap; null when memory runs out.
KernelResultCurve* new_result_curve();
// Sizes the arrays of count points on surfaces (1 or 2) zeroed, with count
// set; 1, or 0 when memory runs out (the arrays then empty, count 0).
int size_result_curve(KernelResultCurve* c, int count, int surfaces);

// Release. free_result_curve empties a curve's arrays and fitted curves (the
// record stays); free_result_curves frees every curve of the list with its
// record and empties the list. The blend and silhouette forms are the same
// path; free_blend_result also releases the blend net's points.
void free_result_curve(KernelResultCurve* c);
void free_result_curves(KernelResultList* list);
void free_blend_result(KernelResultCurve* c, PatchNet* net);
void free_silhouette_curve(KernelResultCurve* c);
void free_silhouette_curves(KernelResultList* list);

// The point array of a net that a caller keeps (made by the bridge or a blend
// core) comes from new double[]; this releases it and empties the net.
void free_patch_net_points(PatchNet* net);

// One plane of the planar sections: its level, its start points (made by
// new_start_point) and its curve list, made on the level's first curve.
// Doubly linked in the order of the levels.
struct SectionLevel {
  double level = 0.0;
  TerminationPoint* starts = nullptr;
  KernelResultList* curves = nullptr;
  SectionLevel* next = nullptr;
  SectionLevel* previous = nullptr;
};

// A level record from the process heap; null when memory runs out.
SectionLevel* new_section_level(double level);
// Frees each level from first on with its start points and curves.
void free_section_levels(SectionLevel* first);

// The one start point record of the kernel (sections, silhouettes and the
// intersection's start search): a start point of the process heap with every
// field zero but go-on 1, and a zeroed block of kStartPointBlock doubles that
// goes with it (start_point_block) for its position, direction and whatever
// its maker keeps; null when memory runs out.
constexpr int kStartPointBlock = 13;
TerminationPoint* new_start_point();
double* start_point_block(TerminationPoint* p);
// Frees a point made by new_start_point (and its block); all of a list.
void free_start_point(TerminationPoint* p);
void free_start_points(TerminationPoint* first);
