#include "mesh/repair/smooth_fill.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <system_error>

#include "core/entity.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/point_chain.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "curves/bezier_basis.h"
#include "mesh/repair/chains.h"
#include "mesh/mesh_context.h"
#include "mesh/polygon.h"
#include "mesh/predicates.h"
#include "mesh/repair/repair_job.h"
#include "mesh/repair/repair_options.h"
#include "mesh/repair/repair_run.h"
#include "mesh/repair/repair_stages.h"
#include "mesh/tolerance.h"
#include "mesh/tricolour.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"
#include "platform/spawn.h"
#include "surfaces/bspline_basis.h"
#include "surfaces/surface_services.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

SmoothFillState g_state;
GapSurfaceFitter g_fitter = nullptr;

constexpr int32_t kToolRootVersion = 510;
constexpr int kLengthLevel = 6;          // curve steps of curve_length
constexpr int kBezierConversionLimit = 9999;
constexpr int kMsgNotSurfaceObject = 200;
constexpr int kMsgTriangulationFailed = 258;
constexpr int kMsgTriangulated = 1077;

void set_err(int* err) {
  if (err) *err = 1;
}

double widening() { return 1.415 * static_cast<double>(point_tolerance); }

float snap(float c) { return (c > -1e-10f && c < 1e-10f) ? 0.0f : c; }

// Second message line of the progress window.
void progress_line2(const char* text) { file_progress_set_label(text); }

// The stage's progress: the bar, then the job's.
int stage_progress(int percent) {
  if (!tool_progress(percent)) return 0;
  job_progress(percent);
  return 1;
}

bool two_corners_equal(const TopoTriangle* t) {
  const float* p0 = vertex_point(t->v[0]);
  const float* p1 = vertex_point(t->v[1]);
  const float* p2 = vertex_point(t->v[2]);
  return points_equal_tol(p0, p1, 3) || points_equal_tol(p1, p2, 3) ||
         points_equal_tol(p2, p0, 3);
}

// The temporary model of one gap: ROOT -> GROUP -> curve set (10, 203) ->
// the border as an open polyline (31, 100). Answers the polyline, or null
// when memory ran out.
int32_t* make_gap_model(RecordBuffer* m, const IntersectionPolygon* plg) {
  const std::size_t hr = static_cast<std::size_t>(get_header_length_for_subtype(ROOT));
  const std::size_t hg = static_cast<std::size_t>(get_header_length_for_subtype(GROUP));
  const std::size_t hs = static_cast<std::size_t>(get_header_length_for_subtype(INTERSET3));
  const std::size_t hp = static_cast<std::size_t>(get_header_length_for_subtype(PDATA));
  const std::size_t points = static_cast<std::size_t>(plg->count);
  if (!ensure_buffer_capacity(m, hr + hg + hs + hp + 3 * points)) return nullptr;
  int32_t* root = m->root;
  init_tool_record(root, NODE, ROOT);
  int32_t* group = root + hr;
  init_record(group, NODE, GROUP);
  int32_t* set = group + hg;
  init_record(set, NODE, INTERSET3);
  int32_t* poly = set + hs;
  init_record(poly, POLYL3, PDATA);
  plg_store_points(plg, poly);
  set[W_DATALEN] = rec_totlen(poly);
  group[W_DATALEN] = rec_totlen(set);
  root[W_DATALEN] = rec_totlen(group);
  return poly;
}

// A facet set's facets into triangles (see facets_to_triangles).
bool facet_set_to_triangles(const int32_t* set, TriCell** list, float* box, int* count,
                            const CoordTransform* tr, int* err, MeshContext* ctx, int swap) {
  bool ok = true;
  rec_for_each_child(set, [&](const int32_t* face) {
    if (rec_subtype(face) != FACE || rec_datalen(face) < 9) return true;
    const int32_t* d = face + rec_headlen(face);
    float facet[12];
    for (int i = 0; i < 9; ++i) facet[3 + i] = word_float(d[i]);
    if (swap)
      for (int i = 0; i < 3; ++i) std::swap(facet[3 + i], facet[9 + i]);
    float a[3], b[3];
    vec3_sub(facet + 6, facet + 3, a);
    vec3_sub(facet + 9, facet + 3, b);
    vec3_cross(a, b, facet);
    const bool normal_valid = vec3_normalize_checked(facet) != 0;
    if (!normal_valid) facet[0] = facet[1] = facet[2] = 0.0f;

    TopoTriangle* t = nullptr;
    if (!toptri_new(&t, err)) {
      set_err(err);
      ok = false;
      return false;
    }
    TriCell* c = trilist_push(list, 1, ctx);
    if (!c) {
      toptri_addref(t);
      toptri_release(t);
      set_err(err);
      ok = false;
      return false;
    }
    c->tri->topo = toptri_addref(t);
    t->rec = c->tri;
    toptri_set_bit(t, TRI_BIT_LOADED);

    facet_transform(tr, facet);
    for (int k = 0; k < 3; ++k) {
      t->normal[k] = facet[k];
      t->v[k]->x = snap(facet[3 + 3 * k]);
      t->v[k]->y = snap(facet[4 + 3 * k]);
      t->v[k]->z = snap(facet[5 + 3 * k]);
      box_add_point(box, vertex_point(t->v[k]));
    }
    if (normal_valid) toptri_set_bit(t, TRI_BIT_NORMAL_VALID);
    toptri_box(t, c->tri->box);
    box_widen(c->tri->box, widening());
    ++*count;
    return true;
  });
  return ok;
}

// The surface children of an object, in order (the object itself when it is
// a SURFACE-class record).
bool is_fitted_surface(const int32_t* rec) {
  return get_record_maintype(rec) == SURFACE || rec_subtype(rec) == POLYHD;
}

// The trim set (subtype 202) right after the child `surface` of `parent`,
// or null.
const int32_t* trim_set_after(const int32_t* parent, const int32_t* surface) {
  const int32_t* next = rec_end(surface);
  if (next >= rec_end(parent) || rec_headlen(next) < 4) return nullptr;
  return rec_subtype(next) == INTERSET2 ? next : nullptr;
}

// Appends a surface's facet sets to out's root list and stamps them. False
// when it could not be triangulated.
bool triangulate_one(const int32_t* surface, const int32_t* trim, double accuracy,
                     double second_tolerance, bool take_colour, RecordBuffer* out) {
  if (rec_subtype(surface) == POLYHD) {
    const std::size_t at = buffer_used_words(out);
    const std::size_t n = static_cast<std::size_t>(rec_totlen(surface));
    if (!ensure_buffer_capacity(out, n)) return false;
    std::memcpy(out->root + at, surface, sizeof(int32_t) * n);
    out->root[W_DATALEN] += static_cast<int32_t>(n);
    return true;
  }
  const std::size_t before = buffer_used_words(out);
  bool done;
  if (get_record_curve_form(surface) == BSPLINE) {
    RecordBuffer bez;
    done = bspline_surface_to_bezier(surface, &bez, kBezierConversionLimit) && bez.root &&
           triangulate_surface_to_facets(bez.root, trim, accuracy, second_tolerance, out);
    free_record_buffer(&bez);
  } else {
    done = triangulate_surface_to_facets(surface, trim, accuracy, second_tolerance, out);
  }
  if (!done) return false;
  // The facets take the surface's colour when it has one of its own.
  float rgb[3];
  const bool coloured = take_colour && entity_get_color(surface, rgb) != 0;
  for (int32_t* c = out->root + before; c < out->root + buffer_used_words(out); c = rec_end(c)) {
    if (rec_headlen(c) < 4) break;
    if (coloured) entity_set_color(c, rgb);
    stamp_record_modified(c, 0);
  }
  return true;
}

}  // namespace

// ---- State ------------------------------------------------------------------------------

SmoothFillState& smooth_fill_state() { return g_state; }
void smooth_fill_state_reset() { g_state = SmoothFillState{}; }

void set_gap_surface_fitter(GapSurfaceFitter fitter) { g_fitter = fitter; }
GapSurfaceFitter gap_surface_fitter() { return g_fitter; }

// ---- Records ------------------------------------------------------------------------------

void init_tool_record(int32_t* rec, int32_t listtype, int32_t subtype) {
  if (subtype != ROOT) {
    init_record(rec, listtype, subtype);
    return;
  }
  const int32_t h = get_header_length_for_subtype(ROOT);
  std::memset(rec, 0, sizeof(int32_t) * static_cast<std::size_t>(h));
  rec[W_DATALEN] = 0;
  rec[W_LISTTYPE] = listtype;
  rec[W_SUBTYPE] = subtype;
  rec[W_HEADLEN] = h;
  rec[W_DISPLAY] = 1;
  set_record_offset_word14(rec, rec);
  set_root_name(rec, "");
  set_root_word22(rec, 0);
  set_root_file_version(rec, kToolRootVersion);
  set_root_word26_flag(rec, 0);
  set_record_vector23(rec, 0.0f, 0.0f, 0.0f);
  set_default_record_colour(rec);
}

void plg_store_points(const IntersectionPolygon* plg, int32_t* rec) {
  int32_t* d = rec + rec_headlen(rec);
  const int32_t n = plg ? plg->count : 0;
  for (int32_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) d[3 * i + k] = float_word(plg->points[i].pos[k]);
  rec[W_DATALEN] = 3 * n;
}

// ---- Curve length -------------------------------------------------------------------------

bool sample_curve_polyline(const int32_t* curve, int level, std::vector<int32_t>* out) {
  if (!curve || rec_headlen(curve) < 4 || rec_datalen(curve) < 0) return false;
  const int dim = rec_listtype(curve) / 10;
  if (dim != 2 && dim != 3) return false;
  const int count = rec_datalen(curve) / dim;
  const int form = get_record_curve_form(curve);
  if ((form != BSPLINE && form != BEZIER) || count < 4) return false;
  const int steps = curve_steps_for_level(level);
  std::size_t words = polyline_record_size(count, steps, dim);
  if (form == BEZIER) words *= 4;
  std::vector<int32_t> poly(words, 0);
  if (form == BSPLINE) {
    if (dim == 3) tessellate_bspline_curve_3d(curve, 4, count, steps, poly.data());
    else tessellate_bspline_curve_2d(curve, 4, count, steps, poly.data());
  } else {
    if (dim == 3) tessellate_bezier_curve_3d(curve, 4, count, steps, poly.data());
    else tessellate_bezier_curve_2d(curve, 4, count, steps, poly.data());
  }
  if (rec_headlen(poly.data()) < 4 || rec_datalen(poly.data()) < 0 ||
      static_cast<std::size_t>(rec_totlen(poly.data())) > poly.size())
    return false;
  poly.resize(static_cast<std::size_t>(rec_totlen(poly.data())));
  *out = std::move(poly);
  return true;
}

double curve_length(const int32_t* curve) {
  if (!curve || rec_headlen(curve) < 4 || rec_datalen(curve) < 0) return 0.0;
  const int dim = rec_listtype(curve) / 10;
  if (dim != 2 && dim != 3) return 0.0;
  std::vector<int32_t> poly;
  const int32_t* points = sample_curve_polyline(curve, kLengthLevel, &poly) ? poly.data() : curve;
  const int n = rec_datalen(points) / dim;
  const int32_t* d = points + rec_headlen(points);
  double sum = 0.0;
  for (int i = 1; i < n; ++i) {
    double s = 0.0;
    for (int k = 0; k < dim; ++k) {
      const double e = static_cast<double>(word_float(d[dim * i + k])) -
                       static_cast<double>(word_float(d[dim * (i - 1) + k]));
      s += e * e;
    }
    sum += std::sqrt(s);
  }
  return sum;
}

// ---- Program folder and fitter start --------------------------------------------------------

int get_program_folder(fs::path* out) {
  *out = executable_path();
  return out->empty() ? 0 : 1;
}

int spawn_fitter(const std::string& program, const std::vector<std::string>& args) {
  const fs::path& folder = g_state.program_folder;
  SpawnResult r;
  if (!folder.empty()) r = spawn_and_wait_program(folder / program, args);
  if (r.started && r.exit_code == 0) return 1;
  std::fputs("Spawn error\n", stderr);
  return 0;
}

// ---- Triangulation and facets ---------------------------------------------------------------

int triangulate_fitted_surfaces(double accuracy, double second_tolerance, const int32_t* object,
                                RecordBuffer* out, bool surfaces_only) {
  const int32_t main = object ? get_record_maintype(object) : 0;
  if (main != SURFACE && main != GROUP) {
    show_message(kMsgNotSurfaceObject);
    return 0;
  }
  if (!buffer_append_new_record(out, NODE, GROUP, nullptr)) return 0;
  int number = 0;
  auto one = [&](const int32_t* surface, const int32_t* trim) {
    if (!surfaces_only || rec_subtype(surface) != POLYHD) ++number;
    if (triangulate_one(surface, trim, accuracy, second_tolerance, surfaces_only, out)) return;
    show_message(kMsgTriangulationFailed);
    std::fprintf(stderr, "ERROR: triangulation failed on surface no %d\n", number);
  };
  if (main == SURFACE) {
    one(object, nullptr);
  } else {
    rec_for_each_child(object, [&](const int32_t* c) {
      if (is_fitted_surface(c)) one(c, trim_set_after(object, c));
      return true;
    });
  }
  set_status_message(kMsgTriangulated);
  return 1;
}

int facets_to_triangles(TriCell** list, float* box, int* count, const CoordTransform* tr, int* err,
                        MeshContext* ctx, const int32_t* record, int swap) {
  box_init_empty(box);
  *count = 0;
  bool ok = true;
  if (record) {
    rec_for_each_child(record, [&](const int32_t* set) {
      if (rec_subtype(set) != POLYHD) return true;
      ok = facet_set_to_triangles(set, list, box, count, tr, err, ctx, swap);
      return ok;
    });
  }
  if (!ok) return 0;
  box_widen(box, 2.0 * widening());
  return 1;
}

// ---- One gap ------------------------------------------------------------------------------------

int fill_gap_with_surface(const IntersectionPolygon* plg, const GapFillParams* fp,
                          TriCell** new_tris, int* err, MeshContext* ctx) {
  fs::path exe;
  g_state.program_folder = get_program_folder(&exe) ? exe.parent_path() : fs::path{};
  if (!plg || plg->count <= 0 || !fp) return 1;

  RecordBuffer model;
  int32_t* poly = make_gap_model(&model, plg);
  if (!poly) {
    free_record_buffer(&model);
    set_err(err);
    return 0;
  }
  int ok = 1;
  const float accuracy = static_cast<float>(fp->smooth_accuracy);
  int32_t* surface = g_fitter ? g_fitter(&model, poly, accuracy) : nullptr;
  if (surface) {
    // The surface's facets go into the temporary model after the curve set.
    RecordBuffer facets;
    int32_t* object = rec_data(model.root);
    if (triangulate_fitted_surfaces(accuracy, 0.0, object, &facets) && facets.root) {
      const std::ptrdiff_t set_off = rec_data(object) - model.root;
      if (ensure_buffer_capacity(&model, static_cast<std::size_t>(rec_totlen(facets.root)))) {
        int32_t* inserted = nextinsert(model.root + set_off, model.root, facets.root);
        if (inserted) {
          float box[6];
          int count = 0;
          ok = facets_to_triangles(new_tris, box, &count, nullptr, err, ctx, inserted, 0);
        }
      } else {
        set_err(err);
        ok = 0;
      }
    }
    free_record_buffer(&facets);
  }
  free_record_buffer(&model);
  return ok;
}

// ---- The stage ------------------------------------------------------------------------------------

int meshmend_smooth_fill(int* err, MeshContext* ctx) {
  weld_record_drop(ctx);
  RepairTopologyState* topo = repair_topology(ctx);
  GapFillParams* fp = repair_fill_params(ctx);
  if (!topo || !fp) return 0;
  const RepairOptions& opts = repair_options();
  fp->smooth_accuracy = opts.smooth_accuracy;

  const double min_area = topo->total_area * opts.smooth_min_area / 100.0;
  TriCell* added = nullptr;
  for (PolygonNode* n = topo->gaps; n; n = n->next) {
    const IntersectionPolygon* p = n->polygon;
    if (!p || p->count <= 0) continue;
    float box[6];
    plg_points_box(p->points, p->count, box);
    box_widen(box, point_tolerance);
    if (plg_projected_area(p, projection_axis(box, nullptr)) < min_area) continue;
    if (!fill_gap_with_surface(p, fp, &added, err, ctx)) {
      trilist_free(&added, ctx);
      return 0;
    }
  }

  file_progress_reset();
  progress_line2("Filling gaps...");
  const int base = meshmend_run().base_percent;
  if (!stage_progress(base + 2)) {
    trilist_free(&added, ctx);
    return 0;
  }

  for (TriCell* c = added; c; c = c->next) {
    TriRecord* rec = c->tri;
    TopoTriangle* t = rec ? rec->topo : nullptr;
    if (!t || two_corners_equal(t)) continue;
    t->mark = 0;
    toptri_clear_bit(t, TRI_BIT_GAP);
    toptri_clear_bit(t, TRI_BIT_GAP_COUNTS);
    if (repair_marks_added()) toptri_set_bit(t, TRI_BIT_GAP_FILLED);
    tri_assign_id(rec, 0, ctx);
    int inserted = 0;
    if (!tree_insert_triangle(rec, &inserted, ctx)) {
      trilist_free(&added, ctx);
      set_err(err);
      return 0;
    }
  }
  trilist_free(&added, ctx);
  plg_list_free(&topo->gaps);
  topo->gap_count = 0;

  progress_line2("Filling gaps...");
  if (!stage_progress(base + 3)) return 0;

  RepairRunState* rs = topo->kernel;
  NeighbourPredicate saved = rs ? rs->neighbour_predicate : nullptr;
  if (rs) rs->neighbour_predicate = nullptr;
  const int rebuilt = meshmend_reconstruct(ctx, 1, 0, err);
  if (rs) rs->neighbour_predicate = saved;
  if (!rebuilt) return 0;

  // The floating list is collected anew (a second cell for a triangle would
  // release it twice).
  trilist_free(&topo->floating, ctx);
  topo->floating_count = 0;
  ++ctx->visit_stamp;
  if (!tree_collect_isolated(ctx->tree, &topo->floating, &topo->floating_count, err, nullptr, ctx))
    return 0;
  if (!tree_visit_intersections(ctx->tree, nullptr, &topo->gaps, &topo->gap_count, err, nullptr,
                                ctx))
    return 0;
  return plg_list_split_touching(&topo->gaps, &topo->gap_count, err);
}
