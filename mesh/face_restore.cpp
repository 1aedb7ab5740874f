#include "mesh/face_restore.h"

#include <bit>
#include <cmath>
#include <limits>

#include "core/entity.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "mesh/mesh_context.h"
#include "mesh/predicates.h"
#include "mesh/tolerance.h"
#include "mesh/tricolour.h"
#include "mesh/triangles.h"

namespace {

struct Candidate {
  const TopoTriangle* t = nullptr;
  double score = std::numeric_limits<double>::infinity();
};

// Distance of p from the triangle; infinity for a degenerate one.
double distance_to(const TopoTriangle* t, const float p[3]) {
  int inside = 0;
  double value = 0;
  if (!point_triangle_distance(t, p, &inside, &value)) return std::numeric_limits<double>::infinity();
  return std::fabs(value);
}

// Calls fn on every source triangle whose box meets p's tolerance box.
template <class Fn>
bool for_each_near(MeshContext* ctx, const float p[3], Fn&& fn) {
  const float tol = point_tolerance;
  const float box[6] = {p[0] - tol, p[1] - tol, p[2] - tol, p[0] + tol, p[1] + tol, p[2] + tol};
  TriCell* list = nullptr;
  int count = 0;
  ++ctx->visit_stamp;
  const bool ok = tree_collect_in_box(ctx->tree, box, &list, &count, ctx) != 0;
  if (ok)
    for (TriCell* c = list; c; c = c->next)
      if (c->tri && c->tri->topo) fn(c->tri->topo);
  trilist_free(&list, ctx);
  return ok;
}

int32_t texture_of(const TopoTriangle* t) {
  const TexCorners* tex = toptri_tex(t);
  return tex ? tex->texture : -1;
}

}  // namespace

int face_restore_from_source(const int32_t* face, std::vector<int32_t>* out, int32_t* object,
                             MeshContext* source) {
  if (!face || !out || !object || !source || !source->tree) return 0;
  if (rec_subtype(face) != FACE || rec_datalen(face) < 9) return 0;
  float c[9];
  for (int i = 0; i < 9; ++i) c[i] = std::bit_cast<float>(face[rec_headlen(face) + i]);
  const double tol = point_tolerance;
  float mid[3];
  for (int k = 0; k < 3; ++k) mid[k] = (c[k] + c[3 + k] + c[6 + k]) / 3.0f;

  // The source triangle under the centroid names the face.
  Candidate ref;
  if (!for_each_near(source, mid, [&](const TopoTriangle* t) {
        const double d = distance_to(t, mid);
        if (d <= tol && d < ref.score) ref = {t, d};
      }))
    return 0;

  Candidate pick[3];
  for (int k = 0; k < 3; ++k) {
    const float* p = c + 3 * k;
    // A point a quarter of the way to the centroid tells the side of a seam.
    float q[3];
    for (int a = 0; a < 3; ++a) q[a] = p[a] + 0.25f * (mid[a] - p[a]);
    if (!for_each_near(source, p, [&](const TopoTriangle* t) {
          if (distance_to(t, p) > tol) return;
          double score = distance_to(t, q);
          if (ref.t && (toptri_set_id(t) != toptri_set_id(ref.t) || texture_of(t) != texture_of(ref.t)))
            score += 1e30;
          if (score < pick[k].score || !pick[k].t) pick[k] = {t, score};
        }))
      return 0;
    if (!pick[k].t) return 0;
  }

  float uv[6], rgb[3][3], mean[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    toptri_attrs_at_point(pick[k].t, c + 3 * k, uv + 2 * k, rgb[k]);
    for (int a = 0; a < 3; ++a) mean[a] += rgb[k][a] / 3.0f;
  }

  // init_record sizes the header by the switch: the long one here.
  const LongFaceHeaders long_headers;
  std::vector<int32_t> rec(static_cast<std::size_t>(get_header_length_for_subtype(FACE)) + 9, 0);
  init_record(rec.data(), POLYG3, FACE);
  trirec_set_corners(rec.data(), c);
  trirec_set_uvs(rec.data(), uv);
  trirec_set_vertex_colors(rec.data(), rgb);
  entity_set_color(rec.data(), mean);
  *object = toptri_set_id(ref.t ? ref.t : pick[0].t);
  *out = std::move(rec);
  return 1;
}
