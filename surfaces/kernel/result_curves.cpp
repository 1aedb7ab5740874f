#include "surfaces/kernel/result_curves.h"

#include <new>
#include <type_traits>

#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_problem.h"

namespace {

// A start point and the block of doubles that goes with it.
struct StartPointRecord {
  TerminationPoint point;
  double block[kStartPointBlock] = {};
};
static_assert(std::is_standard_layout_v<StartPointRecord>);

}  // namespace

UVCurveDesc ResultUVCurve::desc() {
  UVCurveDesc d;
  d.n = segments();
  d.points = points.empty() ? nullptr : points.data();
  d.pieces = pieces();
  d.piece_offsets = piece_offsets.empty() ? nullptr : piece_offsets.data();
  return d;
}

void ResultUVCurve::assign(const UVCurveDesc& d) {
  if (d.n > 0 && d.points)
    points.assign(d.points, d.points + 8 * static_cast<std::size_t>(d.n));
  else
    points.clear();
  if (d.pieces > 0 && d.piece_offsets)
    piece_offsets.assign(d.piece_offsets, d.piece_offsets + d.pieces);
  else
    piece_offsets.clear();
}

void ResultUVCurve::clear() {
  std::vector<double>().swap(points);
  std::vector<int>().swap(piece_offsets);
}

KernelResultList::~KernelResultList() { free_result_curves(this); }

int KernelResultList::count() const {
  int n = 0;
  for (const KernelResultCurve* c = first; c; c = c->next) ++n;
  return n;
}

void KernelResultList::append(KernelResultCurve* c) {
  c->next = nullptr;
  KernelResultCurve** link = &first;
  while (*link) link = &(*link)->next;
  *link = c;
}

void KernelResultList::push_front(KernelResultCurve* c) {
  c->next = first;
  first = c;
}

KernelResultCurve* new_result_curve() { return new (std::nothrow) KernelResultCurve; }

int size_result_curve(KernelResultCurve* c, int count, int surfaces) {
  free_result_curve(c);
  if (count < 0) return 0;
  const std::size_t n = 6 * static_cast<std::size_t>(count);
  try {
    c->uv[0].assign(n, 0.0);
    if (surfaces == 2) c->uv[1].assign(n, 0.0);
    c->space.assign(n, 0.0);
  } catch (const std::bad_alloc&) {
    free_result_curve(c);
    return 0;
  }
  c->count = count;
  return 1;
}

void free_result_curve(KernelResultCurve* c) {
  if (!c) return;
  for (auto& a : c->uv) std::vector<double>().swap(a);
  std::vector<double>().swap(c->space);
  std::vector<double>().swap(c->space_b);
  for (auto& f : c->fit) f.clear();
  c->count = 0;
}

void free_result_curves(KernelResultList* list) {
  if (!list) return;
  KernelResultCurve* c = list->first;
  list->first = nullptr;
  while (c) {
    KernelResultCurve* next = c->next;
    delete c;
    c = next;
  }
}

void free_patch_net_points(PatchNet* net) {
  if (!net) return;
  delete[] net->net;
  net->net = nullptr;
}

void free_blend_result(KernelResultCurve* c, PatchNet* net) {
  free_result_curve(c);
  free_patch_net_points(net);
}

void free_silhouette_curve(KernelResultCurve* c) { free_result_curve(c); }

void free_silhouette_curves(KernelResultList* list) { free_result_curves(list); }

SectionLevel* new_section_level(double level) {
  auto* l = new (std::nothrow) SectionLevel;
  if (l) l->level = level;
  return l;
}

void free_section_levels(SectionLevel* first) {
  while (first) {
    SectionLevel* next = first->next;
    free_start_points(first->starts);
    delete first->curves;
    delete first;
    first = next;
  }
}

TerminationPoint* new_start_point() {
  auto* r = new (std::nothrow) StartPointRecord;
  if (!r) return nullptr;
  r->point.go_on = 1;
  return &r->point;
}

double* start_point_block(TerminationPoint* p) { return reinterpret_cast<StartPointRecord*>(p)->block; }

void free_start_point(TerminationPoint* p) { delete reinterpret_cast<StartPointRecord*>(p); }

void free_start_points(TerminationPoint* first) {
  while (first) {
    TerminationPoint* next = first->next;
    free_start_point(first);
    first = next;
  }
}
