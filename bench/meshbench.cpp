// meshbench: times the mesh kernel's stages on STL files (text or binary).
//
//   meshbench [--threads N] [--probes grouped|one-by-one]
//             [--until STAGE | --only STAGE,...] [--reduce F]
//             [--transform KIND:ARGS] [--texture F] [--triangulate-tol T]
//             [--save-stl PATH] [--tracer-out DIR] [--views | --view N] FILE...
//
// --until stops each file after the named stage (the stages build on each other);
// --only runs just the named stages, in the table's order (open,qnr_write,qnr_read).
// --threads caps the worker threads (default: every core).
// --probes one-by-one makes the thin-shell and thin-wall probes walk every
// record whose box meets theirs, one triangle after the other (as they did
// before they were grouped; default grouped).
// For each file it prints
//   file <path>
//   stage <name> <seconds>      one line per stage, in order, then
//   stage count <seconds>       meshbench's own counting of vertices and edges,
//                               and the saved files opened again
//   stage teardown <seconds>    freeing the mesh
//   stage total <seconds>       from the start of main to the end of the teardown
//   count <name> <value>        one line per count
//   peak_mb <megabytes>         peak resident size of the process so far
// Stages: read (the file into triangles of a mesh context, the corners at one
// point sharing one vertex), tree (the spatial tree), weld (exact vertex
// welding), match (shared-edge matching and the tree
// search), chains (gap chains along the open edges, split where they touch),
// normals (every triangle's plane), check (duplicate, overlap and
// intersection checker), shells,
// orient, trace (intersection curves between the two largest shells, or within
// the only one), fill (hole filling, which rebuilds the topology). A new stage is one more entry in the stage table below.
// The stage open (File > Open of the file into the model: the file input
// dispatcher and the merge that replaces the model) runs only with --until open
// or a later model stage, and counts mesh_groups, model_triangles and
// model_units. The model stages after it save the opened model through the
// file output dispatcher into a scratch folder (removed at the teardown):
// save_stl as binary STL (output type 32), save_native as a native model (30);
// each saved file is opened again for the counts reopen_stl_triangles and
// reopen_native_triangles. The model stages qnr_write and qnr_read write the
// model as a QNR file (as Save As ".qnr" does) and read that file back into
// the work buffer (count qnr_triangles); save_stl_text saves it as text STL
// (35), the measure for dxf_write, which saves it as DXF (output type 38)
// with the polyface option. The model stage undo, right after open,
// takes one undo snapshot of the model and restores it (counts undo_triangles
// and undo_bytes, the snapshot's size); the snapshot file goes with the
// teardown.
// The open stage also counts faces (FACE records of the opened model, those
// turned into meshes by their triangles) and
// curves (the records of its curve lists). The model stage dxf_read reads the
// DXF file that dxf_write wrote back into the model (count dxf_faces: the
// FACE records it made). vda_write, before dxf_read, writes the opened model
// as VDA-FS (count vda_curves: the CURVE elements written); vda_read opens
// that file in place of the model as File > Open does (count vda_curves_back:
// the records of the curve lists it made).
// The model stages verify_shells and repair_shells run Fix Model > Verify
// Shells and Repair on the opened model through the model's driver (as the
// commands do, with their settings), each timed also in its parts
// (verify_shells.kernel, .items, .groups, .status), and count the result
// groups, their triangles, open and thin shells and error counters; run them
// apart (--only open,verify_shells), as each replaces the model's groups.
// --reduce F adds the stage reduce after match (edge collapse, method 1, down
// to F of the triangles; the run ends there unless --until names a later
// stage) and counts reduced_triangles.
// --transform KIND:ARGS adds the model stage transform after open: the whole
// model moved (move:dx,dy,dz), scaled (scale:sx,sy,sz or scale:f), rotated
// (rotate:degrees,x|y|z or rotate:degrees,ax,ay,az), mirrored
// (mirror:direction[,offset], direction 1-6 for -X, -Y, -Z, +X, +Y, +Z) or
// converted between unit codes (units:from,to) about the origin, as the
// transform commands do; it counts transform_triangles and
// signed_volume_x1000 (the meshes' signed volume times 1000, rounded).
// volume:V[,AXES] instead scales the model's first triangle model (else its
// first group of POLYHD objects) to volume V with
// Scale > Volume's core (about the part's box centre, AXES letters of x, y,
// z, default xyz, the volume dialog answered so) and prints the values
// volume_before, volume_after and extent_ratio_x, _y, _z (after / before).
// --save-stl PATH then writes the model as binary STL to PATH (stage
// save_stl_path, after the other stages); after the stage triangulate only
// the triangle model it made.
// The model stage triangulate, after open, runs Triangulate's core on the
// first group of the opened model that holds surfaces, with the first
// settings set (--triangulate-tol T sets FacetedTriangTol and
// FacetedBdrAccuracy to T); it counts surface_triangles (those of the new
// triangle model), triangulate_errors (the surfaces in error; -1 the engine
// failed, -2 stopped), triangulate_open_edges and triangulate_multi_edges
// (by vertex identity), and prints the value triangulate_volume (signed).
// A .wrl file (VRML 1.0 or 2.0) has the one stage vrml_parse: the file parsed
// into its scene graph (freed with the teardown); it counts vrml_top_nodes,
// vrml_read_errors, vrml_unknown_class, vrml_face_sets, vrml_points (of the
// coordinate nodes) and vrml_coord_index, each node once however often used.
// With --until open (or a later model stage) a .wrl file opens as File > Open
// opens it instead: the scene takes the file's lights (count scene_lights).
// --texture F adds the model stage texture_split after open: every mesh group's
// surface gets a planar projection area (unit area, one repeat, seen along
// -z, no depth, angle or visibility test) whose frame covers the model box in
// y with 10 % margins and in x from 10 % before it to xmin + F (xmax - xmin);
// every triangle goes through the texturing cycle in mesh mode, on all
// threads in fixed chunks, and the claimed triangles through the callback of
// draw_textured_triangles. It counts texture_claimed and texture_unclaimed
// (triangles and pieces) and prints the values texture_claimed_area,
// texture_unclaimed_area and texture_model_area.
// --views adds the model stage views after open: the first mesh group
// separated as the 2D drawing separates it (meshpart_run_views with the
// drawing's argument vector, -m ten times the point tolerance), then the
// seven standard views and a section through the box centre, normal +X,
// prepared on the run (hatch spacing 0). It counts view_visible, view_hidden
// and view_hatch (polylines over all views), view_failures and
// moved_vertices (vertices of the run whose coordinates differ after the
// views). --view N (0-6) prepares that one standard view instead.
#include <sys/resource.h>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>
#include <oneapi/tbb/parallel_sort.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "bench/bench_shell.h"
#include "bench/mesh_counts.h"
#include "bench/scratch_folder.h"
#include "core/file_io.h"
#include "mesh/repair/chains.h"
#include "mesh/repair/face_groups.h"
#include "mesh/repair/meshpart_entry.h"
#include "mesh/repair/view_prepare.h"
#include "mesh/errors.h"
#include "mesh/holes.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_init.h"
#include "mesh/mesh_read.h"
#include "mesh/orient.h"
#include "mesh/pool.h"
#include "mesh/reduce/reduce.h"
#include "mesh/shells.h"
#include "mesh/stl_stream.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/trace.h"
#include "mesh/triangles.h"
#include "mesh/trilist_io.h"
#include "mesh/vecbox.h"
#include "mesh/weld.h"
#include "core/alloc.h"
#include "core/geometry.h"
#include "core/core_hooks.h"
#include "core/header_fields.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "formats/export_options.h"
#include "formats/vdafs_write.h"
#include "model/io/direct_output.h"
#include "model/io/file_input.h"
#include "model/io/file_output.h"
#include "model/io/input_merge.h"
#include "core/scene.h"
#include "model/ops/model_init.h"
#include "model/ops/repair_drivers.h"
#include "model/ops/repair_status.h"
#include "model/ops/surface_triangulate.h"
#include "curves/triangulation_values.h"
#include "model/operation_values.h"
#include "core/shell.h"
#include "surfaces/tracer_geometry.h"
#include "texture/image_files.h"
#include "texture/texture_cache.h"
#include "texture/texture_images.h"
#include "texture/texture_projection.h"
#include "texture/texture_space.h"
#include "texture/textured_triangles.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "transform/fixpoint.h"
#include "transform/model_utils.h"
#include "mesh/mesh_ops.h"
#include "transform/operations.h"
#include "model/temp_files.h"
#include "model/io/undo_snapshots.h"
#include "vrml/vrml_lights.h"
#include "vrml/vrml_parse.h"

namespace {

// What the stages of one file share.
struct BenchModel {
  std::string path;
  MeshContext* ctx = nullptr;
  TriCell* list = nullptr;
  std::uint32_t triangles = 0;
  float box[6] = {};
  ShellArray shells = {};
  bool matched = false;  // vertex and edge counts are taken after the timed stages
  std::vector<std::pair<std::string, std::int64_t>> counts;
  std::vector<std::pair<std::string, double>> values;
  bool opened = false;  // the open stage filled the model
  std::string save_dir;  // scratch folder of the model stages' saves
  // Saved files to open again after the timed stages, with their count names.
  std::vector<std::pair<std::string, std::filesystem::path>> reopen;
  std::filesystem::path dxf_written;  // the DXF file of the dxf_write stage
  std::filesystem::path qnr_path;  // the file of qnr_write
  std::vector<MeshContext*> qnr_contexts;  // meshes qnr_read made, dropped with the counting
  std::filesystem::path vda_written;  // the VDA-FS file of the vda_write stage
  std::ptrdiff_t triangulated = 0;  // the triangle model of the triangulate stage (offset), 0: none
  UndoSlot undo;  // the undo stage's snapshot, deleted with the teardown as an undo step goes
  std::unique_ptr<VrmlScene> vrml;  // the scene graph of vrml_parse, freed with the teardown

  ~BenchModel() {
    undo_record_free(undo);
    if (!save_dir.empty()) std::filesystem::remove_all(save_dir);
    model_list_free();
    if (opened) model_release_meshes();  // as the model goes at File > New
    if (ctx != nullptr) {
      shells_free(&shells, ctx);
      trilist_free(&list, ctx);
      mesh_context_drop(ctx);  // meshbench keeps nothing of the mesh
    }
  }
};

// A stage answers false when it failed (its message is on stderr).
using StageFn = std::function<bool(BenchModel&)>;

bool fail(const BenchModel& m, const char* what) {
  std::fprintf(stderr, "meshbench: %s: %s\n", m.path.c_str(), what);
  return false;
}

bool stage_read(BenchModel& m) {
  m.ctx = mesh_context_new();
  if (m.ctx == nullptr) return fail(m, "no more memory");
  box_init_empty(m.box);
  int open_error = 0;
  std::FILE* f = open_regular_stream(m.path, nullptr, &open_error);
  if (f == nullptr) return fail(m, ("cannot open the file: " + file_error_text(open_error)).c_str());
  std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
  // Each file is read with the start tolerance, as File > Open reads one: the
  // record boxes are widened by it, so an earlier file's must not reach them.
  point_tolerance = 1e-6f;
  StlStream* s = stl_stream_new();
  if (s == nullptr) {
    std::fclose(f);
    return fail(m, "no more memory");
  }
  int detect = STL_FORMAT_DETECT, reading = STL_READING;
  stl_stream_set(s, STL_OPT_FILE, f);
  stl_stream_set(s, STL_OPT_FORMAT, &detect);
  stl_stream_set(s, STL_OPT_DIRECTION, &reading);
  int err = 0, count = 0;
  // Corners at one point share their vertex from the start.
  bool ok = trilist_read_stl_shared(&m.list, m.box, &count, s, &err, m.ctx) != 0;
  if (!ok) fail(m, "no more memory");
  m.triangles = static_cast<std::uint32_t>(count);
  // The kernel's point tolerance follows the model's size, as for a model.
  if (m.triangles > 0)
    set_size_tolerance(std::max({m.box[3] - m.box[0], m.box[4] - m.box[1], m.box[5] - m.box[2]}));
  if (ok && s->error_code != STL_OK) {
    ok = fail(m, stl_stream_error_detail(s).c_str());
  }
  stl_stream_close(s);
  std::fclose(f);
  m.counts.emplace_back("triangles", m.triangles);
  return ok;
}

bool stage_tree(BenchModel& m) {
  int err = 0;
  // The tree takes the list's cells.
  if (!mesh_tree_build_consume(&m.list, m.triangles, m.box, &err, m.ctx)) return fail(m, "no more memory");
  return true;
}

// Every triangle of the tree, through a fresh list the caller frees.
std::vector<TopoTriangle*> all_triangles(BenchModel& m) {
  std::vector<TopoTriangle*> tris;
  TriCell* list = nullptr;
  int count = 0;
  if (tree_collect_filtered(m.ctx->tree, &list, &count, nullptr, m.ctx)) {
    tris.reserve(static_cast<std::size_t>(count));
    for (TriCell* c = list; c != nullptr; c = c->next)
      if (c->tri != nullptr && c->tri->topo != nullptr) tris.push_back(c->tri->topo);
  }
  trilist_free(&list, m.ctx);
  return tris;
}

// Counts of distinct vertices and of edges used by one triangle or by more
// than two, by vertex identity (bench/mesh_counts.h).
void count_vertices_and_edges(BenchModel& m) {
  const MeshEdgeCounts c = count_mesh_edges(m.ctx);
  m.counts.emplace_back("vertices", c.vertices);
  m.counts.emplace_back("open_edges", c.open_edges);
  m.counts.emplace_back("multi_edges", c.multi_edges);
}

bool stage_weld(BenchModel& m) {
  int err = 0;
  if (!topo_prepare_vertices(m.ctx->tree, nullptr, m.ctx->run_state, &err, m.ctx))
    return fail(m, err ? "no more memory" : "welding stopped");
  return true;
}

bool stage_match(BenchModel& m) {
  int err = 0;
  if (!topo_link_exact(m.ctx->tree, m.ctx->run_state, &err, m.ctx))
    return fail(m, "edge matching failed");
  m.matched = true;
  return true;
}

bool stage_chains(BenchModel& m) {
  PolygonNode* chains = nullptr;
  int err = 0, count = 0;
  const bool ok = trace_gap_chains(&chains, &count, &err, nullptr, m.ctx) != 0;
  std::int64_t edges = 0, open = 0;
  for (const PolygonNode* n = chains; n != nullptr; n = n->next) {
    edges += n->polygon->edge_count;
    if (!plg_is_closed(n->polygon)) ++open;
  }
  plg_list_free(&chains);
  if (!ok) return fail(m, err ? "no more memory" : "chain tracing stopped");
  m.counts.emplace_back("gap_chains", count);
  m.counts.emplace_back("gap_chain_edges", edges);
  m.counts.emplace_back("open_gap_chains", open);
  return true;
}

// Every triangle's plane, as a Verify computes them before its checks.
bool stage_normals(BenchModel& m) {
  std::vector<TopoTriangle*> tris = all_triangles(m);
  MeshContext* ctx = m.ctx;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tris.size(), 4096),
                    [&tris, ctx](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t i = r.begin(); i != r.end(); ++i)
                        toptri_compute_plane(tris[i], 1, nullptr, nullptr, ctx);
                    });
  return true;
}

bool stage_check(BenchModel& m) {
  int err = 0;
  MeshPairErrorCounts c;
  if (!mesh_count_pair_errors(m.ctx, &c, &err)) return fail(m, "error check failed");
  m.counts.emplace_back("duplicate_triangles", static_cast<std::int64_t>(c.duplicates));
  m.counts.emplace_back("overlapping_triangles", static_cast<std::int64_t>(c.overlapping));
  m.counts.emplace_back("intersecting_triangles", static_cast<std::int64_t>(c.intersecting));
  return true;
}

bool stage_shells(BenchModel& m) {
  int err = 0;
  if (!shells_build(0, &m.shells, &err, m.ctx)) return fail(m, "shell building failed");
  m.counts.emplace_back("shells", m.shells.count);
  return true;
}

// A triangle counts as flipped when its corner cycle runs the other way.
bool stage_orient(BenchModel& m) {
  std::vector<TopoTriangle*> tris = all_triangles(m);
  std::vector<std::array<MeshVertex*, 3>> before;
  before.reserve(tris.size());
  for (TopoTriangle* t : tris) before.push_back({t->v[0], t->v[1], t->v[2]});
  int err = 0;
  RepairRunState* rs = m.ctx->run_state;
  tree_reset_normals(m.ctx->tree);  // bit 0 also means "oriented" during the pass
  if (rs != nullptr) {
    rs->orient_mode = 0;  // outward by rays
    rs->flip_flag = 1;
  }
  if (!orient_shells(m.ctx->tree, &m.shells, rs, &err, m.ctx)) return fail(m, "orientation failed");
  std::int64_t flipped = 0;
  for (std::size_t i = 0; i < tris.size(); ++i) {
    const auto& b = before[i];
    MeshVertex* const* v = tris[i]->v;
    for (int k = 0; k < 3; ++k) {
      if (v[k] == b[0]) {
        if (v[(k + 2) % 3] == b[1]) ++flipped;
        break;
      }
    }
  }
  m.counts.emplace_back("flipped_triangles", flipped);
  m.counts.emplace_back("inconsistent_pairs", rs != nullptr ? rs->orient_inconsistent : 0);
  return true;
}

bool stage_trace(BenchModel& m) {
  const int32_t pair[2] = {1, m.shells.count >= 2 ? 2 : 1};
  IntersectionSet set{};
  int err = 0;
  // Tracing needs unit normals.
  std::vector<TopoTriangle*> tris = all_triangles(m);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tris.size(), 4096),
                    [&tris](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t i = r.begin(); i != r.end(); ++i)
                        toptri_compute_normal(tris[i]);
                    });
  const bool ok = trace_intersections_in_tree(pair, &set, m.ctx->run_state, &err, m.ctx) != 0;
  const auto curves = static_cast<std::int64_t>(isect_set_polygon_count(&set));
  isect_set_free(&set, m.ctx);
  if (!ok) return fail(m, err ? "no more memory" : "tracing stopped");
  m.counts.emplace_back("intersection_curves", curves);
  return true;
}

bool stage_fill(BenchModel& m) {
  int err = 0;
  MeshFillStats st;
  if (!mesh_fill_holes(m.ctx, nullptr, &st, &err)) return fail(m, "hole filling failed");
  m.counts.emplace_back("holes", st.holes_found);
  m.counts.emplace_back("holes_filled", st.holes_filled);
  return true;
}

double reduce_fraction = -1.0;  // --reduce F; negative: no reduce stage

bool stage_reduce(BenchModel& m) {
  ReduceParams p;
  p.method = REDUCE_MAX_TRIANGLES;
  p.max_triangles = static_cast<int32_t>(std::llround(reduce_fraction * m.ctx->tri_count));
  if (!reduce_mesh(m.ctx, p)) return fail(m, "reduction failed");
  m.counts.emplace_back("reduced_triangles", m.ctx->tri_count);
  return true;
}

// Faces of the tree below rec, from the child `from` on (all: null): FACE
// records, and the triangles of the meshes the FACE lists became.
std::int64_t count_faces(int32_t* rec, const int32_t* from = nullptr) {
  std::int64_t n = 0;
  rec_for_each_child(rec, [&](int32_t* c) {
    if (from && c < from) return true;
    if (rec_subtype(c) == ICKTXT)
      if (const MeshContext* x = mesh_context_from_handle(get_record_word26_ptr(c)))
        n += x->tri_count;
    if (rec_listtype(c) == NODE)
      n += count_faces(c);
    else if (rec_subtype(c) == FACE)
      ++n;
    return true;
  });
  return n;
}

// Records of the curve lists (INTERSET3) of the tree below rec, from the
// child `from` on (all: null).
std::int64_t count_curves(int32_t* rec, const int32_t* from = nullptr) {
  std::int64_t n = 0;
  rec_for_each_child(rec, [&](int32_t* c) {
    if (from && c < from) return true;
    if (rec_listtype(c) != NODE) return true;
    if (rec_subtype(c) == INTERSET3)
      rec_for_each_child(c, [&](int32_t*) { return ++n, true; });
    else
      n += count_curves(c);
    return true;
  });
  return n;
}

bool stage_open(BenchModel& m) {
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  m.opened = true;
  if (!processfile(m.path, &result, &short_name, &base_name, &records)) return fail(m, "cannot open");
  if (!merge_input_into_model(1, result, nullptr, short_name, base_name, "", "", records))
    return fail(m, "cannot merge");
  // As the document does after merging a VRML file.
  if (result == IR_VRML) vrml_apply_lights_to_scene(model_buffer);
  std::int64_t groups = 0, triangles = 0;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (rec_subtype(g) != ICKTXT) return true;
    ++groups;
    if (const MeshContext* c = mesh_context_from_handle(get_record_word26_ptr(g)))
      triangles += c->tri_count;
    return true;
  });
  m.counts.emplace_back("mesh_groups", groups);
  m.counts.emplace_back("model_triangles", triangles);
  m.counts.emplace_back("model_units", model_units);
  m.counts.emplace_back("faces", count_faces(model_buffer));
  m.counts.emplace_back("curves", count_curves(model_buffer));
  m.counts.emplace_back("scene_lights", count_scene_lights(model_buffer));
  return true;
}

// ---- model stages after open: saves through the file output dispatcher ----

// The path of a save in the scratch folder (made on first use).
bool save_path(BenchModel& m, const char* name, std::filesystem::path* out) {
  if (m.save_dir.empty()) {
    m.save_dir = make_scratch_folder("meshbench");
    if (m.save_dir.empty()) return fail(m, "cannot make a scratch folder");
  }
  *out = std::filesystem::path(m.save_dir) / name;
  return true;
}

std::string tracer_out_dir;  // --tracer-out DIR; empty: a scratch folder

// Every ICSURF object of the model written as a tracer "phd" file, as the
// scene export writes it; counts the files and the vertices and faces their
// headers give.
bool stage_tracer_write(BenchModel& m) {
  std::int64_t files = 0, vertices = 0, faces = 0;
  bool ok = true;
  std::filesystem::path dir = tracer_out_dir;
  if (dir.empty()) {
    std::filesystem::path probe;
    if (!save_path(m, "tracer", &probe)) return false;
    dir = probe.parent_path();
  }
  std::function<void(int32_t*)> walk = [&](int32_t* list) {
    rec_for_each_child(list, [&](int32_t* c) {
      if (rec_subtype(c) == ICSURF) {
        // The drawn model carries each object's box, which picks its shell.
        float box[6];
        if (!get_record_cached_bbox(c, box) && hook::mesh_subobject_bounds(c, box, box + 3))
          set_record_cached_bbox(c, box);
        const std::filesystem::path p = dir / (std::to_string(files + 1) + ".dat");
        if (!write_tracer_geometry_file(p, LINEAR, c, nullptr, 1, 1, 0, 0)) {
          ok = false;
          return false;
        }
        ++files;
        std::ifstream in(p);
        std::string word;
        std::int64_t v = 0, f = 0;
        in >> word >> v >> f;
        vertices += v, faces += f;
        if (tracer_out_dir.empty()) std::filesystem::remove(p);
      } else if (rec_listtype(c) == NODE && get_record_listdepth(c) < LEVEL_OBJECT) {
        walk(c);
      }
      return ok;
    });
  };
  walk(model_buffer);
  m.counts.emplace_back("tracer_files", files);
  m.counts.emplace_back("tracer_vertices", vertices);
  m.counts.emplace_back("tracer_faces", faces);
  return ok || fail(m, "cannot write a tracer file");
}

// The model list as the model tree lists the ROOT and its groups.
void list_model() {
  if (model_list_head != nullptr) return;
  ModelNode* last = ModelListAdd(nullptr, nullptr, "root");
  model_node_set_entity(last, model_buffer);
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    last = ModelListAdd(last, nullptr, get_record_name(g));
    model_node_set_entity(last, g);
    return true;
  });
}

// Takes the mesh contexts of the mesh groups of a read file off their
// records, handing each to `keep`; the number of their triangles.
template <class Keep>
std::int64_t take_mesh_contexts(int32_t* top, Keep keep) {
  std::int64_t n = 0;
  auto take = [&](int32_t* g) {
    if (rec_subtype(g) != ICKTXT) return true;
    if (MeshContext* c = mesh_context_from_handle(get_record_word26_ptr(g))) {
      n += c->tri_count;
      keep(c);
    }
    set_record_word26_ptr(g, 0);
    return true;
  };
  if (rec_subtype(top) == ICKTXT)
    take(top);
  else
    rec_for_each_child(top, take);
  return n;
}

// Triangles of the mesh groups of a saved file opened again (into the work
// buffer, released afterwards); -1 when it does not open.
std::int64_t reopen_triangles(const std::filesystem::path& path) {
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  int32_t* top = processfile(path, &result, &short_name, &base_name, &records);
  if (top == nullptr) return -1;
  return take_mesh_contexts(top, [](MeshContext* c) { mesh_context_free(c); });
}

bool stage_save(BenchModel& m, int type, const char* name, const char* count) {
  if (!m.opened) return fail(m, "nothing opened");
  std::filesystem::path path;
  if (!save_path(m, name, &path)) return false;
  list_model();
  if (!output_model_file(model_list_head, path, type)) return fail(m, "cannot save");
  if (count) m.reopen.emplace_back(count, path);
  return true;
}

bool stage_save_stl(BenchModel& m) {
  return stage_save(m, OUT_STL_BINARY, "save.stl", "reopen_stl_triangles");
}
bool stage_save_native(BenchModel& m) {
  return stage_save(m, OUT_NATIVE, "save.rv", "reopen_native_triangles");
}
// The text STL the DXF write is set against.
bool stage_save_stl_text(BenchModel& m) {
  return stage_save(m, OUT_STL_TEXT, "save_text.stl", nullptr);
}

// The opened model as DXF with the polyface option (output type 38).
bool stage_dxf_write(BenchModel& m) {
  int o[6];
  dxf_out_options_get(&o[0], &o[1], &o[2], &o[3], &o[4], &o[5]);
  dxf_out_options_set(o[0], o[1], o[2], 1, o[4], o[5]);
  const bool ok = stage_save(m, OUT_DXF, "save.dxf", nullptr);
  dxf_out_options_set(o[0], o[1], o[2], o[3], o[4], o[5]);
  if (ok) m.dxf_written = std::filesystem::path(m.save_dir) / "save.dxf";
  return ok;
}

// One undo snapshot of the model taken and restored, as an undo step does.
bool stage_undo(BenchModel& m) {
  if (!m.opened) return fail(m, "nothing opened");
  // The snapshot goes to the scratch folder, not to the user's own
  // temporary folder, where the program would offer it for recovery.
  std::filesystem::path scratch;
  if (!save_path(m, "", &scratch)) return false;
  if (!temp_dir_set(m.save_dir)) return fail(m, "no temporary folder");
  if (!undo_snapshot_take(m.undo)) return fail(m, "cannot take the snapshot");
  // Read once restored: a big snapshot's file is whole only then.
  if (!undo_snapshot_restore(m.undo)) return fail(m, "cannot restore the snapshot");
  std::error_code size_error;
  const auto bytes = std::filesystem::file_size(m.undo->file_name, size_error);
  std::int64_t triangles = 0;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (const MeshContext* c = mesh_context_from_handle(get_record_word26_ptr(g))) triangles += c->tri_count;
    return true;
  });
  m.counts.emplace_back("undo_triangles", triangles);
  m.counts.emplace_back("undo_bytes", size_error ? 0 : static_cast<std::int64_t>(bytes));
  return true;
}

// The DXF file of dxf_write read back into the model as File > Insert does;
// a file that was not written, or holds nothing to read, gives no faces.
bool stage_dxf_read(BenchModel& m) {
  if (!m.opened) return fail(m, "nothing opened");
  std::error_code ec;
  if (m.dxf_written.empty() || !std::filesystem::exists(m.dxf_written, ec)) {
    m.counts.emplace_back("dxf_faces", 0);
    return true;
  }
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  int32_t* first = processfile(m.dxf_written, &result, &short_name, &base_name, &records);
  if (!first) {
    m.counts.emplace_back("dxf_faces", 0);
    return true;
  }
  const std::ptrdiff_t at = first - model_buffer;
  if (!merge_input_into_model(0, result, nullptr, short_name, base_name, "", "", records))
    return fail(m, "cannot merge the DXF file");
  m.counts.emplace_back("dxf_faces", count_faces(model_buffer, model_buffer + at));
  return true;
}

// The model as a QNR file in the scratch folder.
bool stage_qnr_write(BenchModel& m) {
  if (!m.opened) return fail(m, "nothing opened");
  std::filesystem::path path;
  if (!save_path(m, "save.qnr", &path)) return false;
  if (output_qnr_file(nullptr, path, kOutputCreator, OUT_DXF) != 1)
    return fail(m, "cannot write the QNR file");
  m.qnr_path = path;
  return true;
}

// The QNR file read back as File > Open reads it, without the merge; its
// meshes are released with the counting after the stages.
bool stage_qnr_read(BenchModel& m) {
  if (m.qnr_path.empty()) return fail(m, "no QNR file written");
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  int32_t* top = processfile(m.qnr_path, &result, &short_name, &base_name, &records);
  if (top == nullptr) return fail(m, "cannot read the QNR file");
  const std::int64_t n =
      take_mesh_contexts(top, [&](MeshContext* c) { m.qnr_contexts.push_back(c); });
  m.counts.emplace_back("qnr_triangles", n);
  return true;
}

// The meshes qnr_read made go with the opened model's, all at once, as a
// model's meshes go when it is closed.
void drop_qnr_contexts(BenchModel& m) {
  if (m.qnr_contexts.empty()) return;
  std::vector<MeshContext*> all = std::move(m.qnr_contexts);
  m.qnr_contexts.clear();
  if (m.opened && model_buffer)
    take_mesh_contexts(model_buffer, [&](MeshContext* c) { all.push_back(c); });
  mesh_contexts_drop(all.data(), all.size());
}

// The opened model as VDA-FS.
bool stage_vda_write(BenchModel& m) {
  if (!m.opened) return fail(m, "nothing opened");
  std::filesystem::path path;
  if (!save_path(m, "save.vda", &path)) return false;
  if (!write_vdafs_file(model_buffer, "meshbench", path)) return fail(m, "cannot write VDA-FS");
  m.counts.emplace_back("vda_curves", vdafs_last_write().curves);
  m.vda_written = path;
  return true;
}

// The VDA-FS file of vda_write opened in place of the model as File > Open
// opens it, so that its time compares with the stage open.
bool stage_vda_read(BenchModel& m) {
  if (!m.opened) return fail(m, "nothing opened");
  if (m.vda_written.empty()) return fail(m, "no VDA-FS file written");
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  if (!processfile(m.vda_written, &result, &short_name, &base_name, &records)) {
    m.counts.emplace_back("vda_curves_back", 0);
    return true;
  }
  if (!merge_input_into_model(1, result, nullptr, short_name, base_name, "", "", records))
    return fail(m, "cannot merge the VDA-FS file");
  m.counts.emplace_back("vda_curves_back", count_curves(model_buffer));
  return true;
}

// ---- model stages: Fix Model > Verify Shells and Repair ----

// Times of the run's progress steps (the percent and when it was set), taken
// through the shell's progress service.
std::vector<std::pair<int, std::chrono::steady_clock::time_point>> progress_marks;
void mark_percent(int percent) { progress_marks.emplace_back(percent, std::chrono::steady_clock::now()); }

// The run's questions, answered No (go on, keep everything), as the user who
// waits for the result answers them.
int questions_asked = 0;
int answer_no(const char* text) {
  ++questions_asked;
  std::fprintf(stderr, "question (No): %s\n", text ? text : "");
  return 0;
}
int answer_no_question(const char* text, int) { return answer_no(text); }

// The groups of the model the commands run on: the opened file's groups (as
// a selection of all of them when there are several).
std::vector<int32_t*> model_groups() {
  std::vector<int32_t*> groups;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (rec_subtype(g) == ICKTXT) groups.push_back(g);
    return true;
  });
  return groups;
}

// Verify Shells (mode 0) or Repair (mode 1) of the opened model through the
// model's driver, with the settings the commands set before it: Verify checks
// intersections; Repair fixes them, stitches with the size the command
// suggests and repairs the parts apart. Prints the run's parts as stages
// NAME.kernel (topology, checks and repairs up to 90 %), NAME.items (the
// shells and their gaps, to 98 %), NAME.groups (the result groups, to 100 %)
// and NAME.status (histories and statuses). Counts NAME_groups, NAME_triangles
// (of the results), NAME_open_shells and NAME_thin_shells (words 73 and 75),
// NAME_errors (the results' error counters), NAME_questions (asked, answered
// No: go on, keep everything; their texts go to stderr) and NAME_stopped.
bool stage_shells_command(BenchModel& m, int mode, const char* name) {
  if (!m.opened) return fail(m, "nothing opened");
  std::vector<int32_t*> groups = model_groups();
  if (groups.empty()) return fail(m, "no triangle model");
  RepairValues& rv = operation_values().repair;
  if (mode == 0) {
    rv.repair_intersections = 1;
  } else {
    rv.fix_intersections = 1;
    double size = 0;
    if (selection_mesh_size(groups.front(), &size)) rv.gap_stitch_tolerance = static_cast<float>(size);
    rv.separate_parts = 1;
  }
  const int before = count_child_records(model_buffer) - static_cast<int>(groups.size());
  ShellServices& s = shell_services();
  const ShellServices saved = s;
  s.progress_set_percent = mark_percent;
  s.msg_box_yes_no = answer_no;
  s.msg_box_ok_cancel = answer_no;
  s.msg_box_yes_no_cancel = answer_no;
  s.msg_box_question = answer_no_question;
  questions_asked = 0;
  progress_marks.clear();
  const auto start = std::chrono::steady_clock::now();
  RepairRunRequest req;
  req.entity = groups.front();
  req.delete_sources = 1;
  req.mode = mode;
  req.name_suffix = mode == 0 ? "Verified" : "Repaired";
  if (groups.size() > 1) {
    req.entity = model_buffer;
    req.list = groups.data();
    req.count = static_cast<int>(groups.size());
  }
  int32_t* result = verify_repair_shells(req);
  const auto end = std::chrono::steady_clock::now();
  s = saved;
  // The parts between the progress steps.
  auto reached = [&](int percent) {
    for (const auto& [p, t] : progress_marks)
      if (p >= percent) return t;
    return end;
  };
  const std::pair<const char*, std::pair<int, int>> parts[] = {
      {"kernel", {-1, 90}}, {"items", {90, 98}}, {"groups", {98, 100}}, {"status", {100, 101}}};
  for (const auto& [part, range] : parts) {
    const auto from = range.first < 0 ? start : reached(range.first);
    std::printf("stage %s.%s %.6f\n", name, part, std::chrono::duration<double>(reached(range.second) - from).count());
  }
  std::int64_t made = 0, triangles = 0, open = 0, thin = 0, errors = 0;
  int index = 0;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (index++ < before) return true;
    ++made;
    if (const MeshContext* c = mesh_context_from_handle(get_record_word26_ptr(g))) triangles += c->tri_count;
    open += get_record_word73(g);
    thin += get_record_thin_shell_count(g);
    int32_t totals[kErrorCounters] = {};
    int32_t closed = 0;
    group_error_totals(g, totals, &closed);
    for (int32_t v : totals) errors += v;
    return true;
  });
  const std::string prefix = name;
  m.counts.emplace_back(prefix + "_groups", made);
  m.counts.emplace_back(prefix + "_triangles", triangles);
  m.counts.emplace_back(prefix + "_open_shells", open);
  m.counts.emplace_back(prefix + "_thin_shells", thin);
  m.counts.emplace_back(prefix + "_errors", errors);
  m.counts.emplace_back(prefix + "_questions", questions_asked);
  m.counts.emplace_back(prefix + "_stopped", progress_stop_flag ? 1 : 0);
  if (!result) return fail(m, "the run did not start");
  return true;
}

bool stage_verify_shells(BenchModel& m) { return stage_shells_command(m, 0, "verify_shells"); }
bool stage_repair_shells(BenchModel& m) { return stage_shells_command(m, 1, "repair_shells"); }

// A VRML file parsed into its scene graph; the counts come from the graph.
bool stage_vrml_parse(BenchModel& m) {
  m.vrml = parse_vrml_file(m.path);
  const VrmlSceneCounts n = count_vrml_scene(*m.vrml);
  m.counts.emplace_back("vrml_top_nodes", static_cast<std::int64_t>(m.vrml->nodes.count()));
  m.counts.emplace_back("vrml_read_errors", m.vrml->read_errors);
  m.counts.emplace_back("vrml_unknown_class", m.vrml->unknown_classes);
  m.counts.emplace_back("vrml_face_sets", n.face_sets);
  m.counts.emplace_back("vrml_points", n.points);
  m.counts.emplace_back("vrml_coord_index", n.coord_index);
  if (m.vrml->result != 1) return fail(m, "no VRML node read");
  return true;
}

bool is_vrml_stage(const std::string& name) { return name == "vrml_parse"; }

bool is_vrml_file(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".wrl";
}

// ---- --texture ----

double texture_fraction = -1.0;  // --texture F; negative: no stage texture_split

double triangle_area(const double* p) {
  const double a[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
  const double b[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
  const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / 2;
}

// A mesh group of the model: its child position and triangles.
struct TexturedMesh {
  int at = 0;
  std::vector<TopoTriangle*> tris;
};

constexpr std::size_t kTextureChunk = kTextureSplitChunk;

// The mesh groups of the model and the x and y extent of their triangles.
std::vector<TexturedMesh> textured_meshes(float box[4]) {
  std::vector<TexturedMesh> meshes;
  int k = 0;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    const int here = k++;
    if (rec_subtype(g) != ICKTXT) return true;
    MeshContext* c = mesh_context_from_handle(get_record_word26_ptr(g));
    if (c == nullptr || c->tree == nullptr) return true;
    TexturedMesh& mesh = meshes.emplace_back();
    mesh.at = here;
    // In the order of the tree's walk; a triangle without corners is not drawn.
    if (!tree_triangles_in_walk_order(c->tree, mesh.tris, c)) throw std::bad_alloc();
    std::erase_if(mesh.tris, [](const TopoTriangle* t) { return !t->v[0] || !t->v[1] || !t->v[2]; });
    return true;
  });
  box[0] = box[1] = 3e38f;
  box[2] = box[3] = -3e38f;
  for (const TexturedMesh& mesh : meshes) {
    const std::size_t chunks = (mesh.tris.size() + kTextureChunk - 1) / kTextureChunk;
    std::vector<std::array<float, 4>> part(chunks);
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
      std::array<float, 4> b = {3e38f, 3e38f, -3e38f, -3e38f};
      for (std::size_t i = c * kTextureChunk; i < std::min(mesh.tris.size(), (c + 1) * kTextureChunk); ++i)
        for (const MeshVertex* v : mesh.tris[i]->v) {
          b[0] = std::min(b[0], v->x), b[2] = std::max(b[2], v->x);
          b[1] = std::min(b[1], v->y), b[3] = std::max(b[3], v->y);
        }
      part[c] = b;
    });
    for (const auto& b : part) {
      box[0] = std::min(box[0], b[0]), box[1] = std::min(box[1], b[1]);
      box[2] = std::max(box[2], b[2]), box[3] = std::max(box[3], b[3]);
    }
  }
  return meshes;
}

int32_t* nth_child(int32_t* list, int n) {
  int32_t* found = nullptr;
  rec_for_each_child(list, [&](int32_t* c) {
    if (n-- == 0) found = c;
    return found == nullptr;
  });
  return found;
}

int32_t* first_surface(int32_t* group) {
  int32_t* found = nullptr;
  rec_for_each_child(group, [&](int32_t* c) {
    if (is_surface_like_record(c)) found = c;
    return found == nullptr;
  });
  return found;
}

// A texture list of one planar projection area whose frame spans x0..x1 by
// y0..y1 seen along -z.
std::vector<int32_t> projection_list(float x0, float x1, float y0, float y1) {
  std::vector<int32_t> block(38, 0);
  auto f = [&](int at, float v) { block[static_cast<std::size_t>(at)] = float_word(v); };
  block[0] = 3456, block[1] = 1, block[2] = 3457;
  f(3, 0), f(4, 0), f(5, 1), f(6, 0);
  block[7] = 3458, block[9] = 3459;
  f(10, -1), f(11, 1);
  block[12] = 3460;
  f(13, (x0 + x1) / 2), f(14, (y0 + y1) / 2), f(15, 0);
  block[16] = 3461, block[17] = 4, block[18] = 3462, block[20] = 3463, block[22] = 3464, block[24] = 3465;
  const float corners[4][3] = {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) f(26 + 3 * i + k, corners[i][k]);
  const auto head = [](int32_t sub) { return static_cast<std::size_t>(get_header_length_for_subtype(sub)); };
  std::vector<int32_t> rec(head(TEXTURE_SPACE) + head(FRAME) + 8 + head(TEXTURE_BOX) + 18 + 38, 0);
  int32_t* ts = rec.data();
  init_record(ts, NODE, TEXTURE_SPACE);
  int32_t* frame = ts + head(TEXTURE_SPACE);
  init_record(frame, POLYG2, FRAME);
  const float fp[8] = {-0.1f, -0.1f, 1.1f, -0.1f, 1.1f, 1.1f, -0.1f, 1.1f};
  for (int k = 0; k < 8; ++k) rec_data(frame)[k] = float_word(fp[k]);
  frame[W_DATALEN] = 8;
  int32_t* area = frame + rec_totlen(frame);
  init_record(area, POLYL2, TEXTURE_BOX);
  const float pts[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  for (int k = 0; k < 8; ++k) rec_data(area)[k] = float_word(pts[k]);
  area[W_DATALEN] = 18;
  set_texture_area_arrow(area);
  for (std::size_t k = 0; k < block.size(); ++k) rec_data(area)[18 + k] = block[k];
  area[W_DATALEN] = 56;
  set_record_word14(area, -1);
  set_texture_word17(area, 7);
  set_record_name(area, "projection.png");
  set_texture_long_name(area, "projection.png");
  ts[W_DATALEN] = rec_totlen(frame) + rec_totlen(area);
  return rec;
}

// One chunk of triangles cut on a thread of its own.
struct TextureChunk {
  std::int64_t unclaimed = 0;
  double unclaimed_area = 0, model_area = 0;
};

bool stage_texture_split(BenchModel& m) {
  if (!m.opened) return fail(m, "nothing opened");
  float box[4];
  const std::vector<TexturedMesh> meshes = textured_meshes(box);
  const float dx = box[2] - box[0], dy = box[3] - box[1];
  const float x0 = box[0] - 0.1f * dx, x1 = static_cast<float>(box[0] + texture_fraction * dx);
  const float y0 = box[1] - 0.1f * dy, y1 = box[3] + 0.1f * dy;
  const std::vector<int32_t> list = projection_list(x0, x1, y0, y1);
  TextureImage* image = new_texture_image();
  if (image == nullptr) return fail(m, "no more memory");
  image->kind = kImageWithoutFile;
  std::int64_t claimed = 0, unclaimed = 0;
  double claimed_area = 0, unclaimed_area = 0, model_area = 0;
  for (const TexturedMesh& mesh : meshes) {
    const int at = mesh.at;
    int32_t* surface = first_surface(nth_child(model_buffer, at));
    if (surface == nullptr) continue;
    const std::size_t need = static_cast<std::size_t>(rec_totlen(model_buffer)) + list.size() + 16;
    if (need > model_buffer_capacity && !grow_model_buffer(&surface, &model_buffer, need))
      return fail(m, "no more memory");
    if (!nextinsert(surface, model_buffer, list.data())) return fail(m, "cannot add the texture list");
    surface = first_surface(nth_child(model_buffer, at));

    // The texturing cycle of the surface.
    set_current_texture_image(image);
    int32_t* area = nullptr;
    int32_t* method = nullptr;
    int32_t* texture = find_surface_texture(model_buffer, nullptr, surface, &area, &method, 1, nullptr);
    if (texture == nullptr) return fail(m, "the projection area is not found");
    set_texture_projection(surface, texture, area, method);
    set_texture_split_option(0);
    build_texture_split_lines(nullptr, 0);
    if (!alloc_textured_triangle_buffers()) return fail(m, "no more memory");

    const std::vector<TopoTriangle*>& tris = mesh.tris;
    constexpr std::size_t kChunk = kTextureChunk;
    // Per chunk of triangles, summed in order: the same on any thread count.
    const std::size_t chunk_count = (tris.size() + kChunk - 1) / kChunk;
    std::vector<TextureChunk> chunks(chunk_count);
    ParallelTriangles job;
    job.count = tris.size();
    job.source = [&](std::size_t i, double pos[9], double nrm[9], double*, const void** tag) {
      const TopoTriangle* tri = tris[i];
      for (int k = 0; k < 3; ++k) {
        pos[3 * k] = tri->v[k]->x, pos[3 * k + 1] = tri->v[k]->y, pos[3 * k + 2] = tri->v[k]->z;
        for (int j = 0; j < 3; ++j) nrm[3 * k + j] = tri->normal[j];
      }
      *tag = tri;
    };
    job.unclaimed = [&](std::size_t i, const TriangleArrays& pieces) {
      TextureChunk& chunk = chunks[i / kChunk];
      chunk.unclaimed += static_cast<std::int64_t>(pieces.count());
      for (std::size_t k = 0; k < pieces.count(); ++k) chunk.unclaimed_area += triangle_area(&pieces.positions[9 * k]);
    };
    split_triangles_in_parallel(job);
    tbb::parallel_for(std::size_t{0}, chunk_count, [&](std::size_t c) {
      for (std::size_t i = c * kChunk; i < std::min(tris.size(), (c + 1) * kChunk); ++i) {
        double pos[9];
        for (int k = 0; k < 3; ++k)
          for (int j = 0; j < 3; ++j) pos[3 * k + j] = (&tris[i]->v[k]->x)[j];
        chunks[c].model_area += triangle_area(pos);
      }
    });
    for (const TextureChunk& chunk : chunks) {
      unclaimed += chunk.unclaimed;
      unclaimed_area += chunk.unclaimed_area;
      model_area += chunk.model_area;
    }
    draw_textured_triangles(0, surface, [&](const int32_t*, TextureImage*, const TexturedVertex* v,
                                            std::size_t count) {
      const std::size_t triangles = count / 3;
      claimed += static_cast<std::int64_t>(triangles);
      // Summed in fixed chunks, in order: the same sum on any thread count.
      std::vector<double> sums((triangles + kChunk - 1) / kChunk, 0.0);
      tbb::parallel_for(std::size_t{0}, sums.size(), [&](std::size_t c) {
        for (std::size_t t = c * kChunk; t < std::min(triangles, (c + 1) * kChunk); ++t) {
          double p[9];
          for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) p[3 * k + j] = v[3 * t + static_cast<std::size_t>(k)].position[j];
          sums[c] += triangle_area(p);
        }
      });
      for (double x : sums) claimed_area += x;
    });
  }
  set_current_texture_image(nullptr);
  free_texture_image(image);
  m.counts.emplace_back("texture_claimed", claimed);
  m.counts.emplace_back("texture_unclaimed", unclaimed);
  m.values.emplace_back("texture_claimed_area", claimed_area);
  m.values.emplace_back("texture_unclaimed_area", unclaimed_area);
  m.values.emplace_back("texture_model_area", model_area);
  return true;
}

// ---- --transform and --save-stl ----

std::string transform_spec;  // KIND:ARGS; empty: no stage transform
std::string save_stl_target;  // --save-stl PATH; empty: none
double triangulate_tol = -1.0;  // --triangulate-tol T; negative: the settings' own

// Comma-separated numbers (C locale); false on any other text.
bool parse_numbers(const std::string& text, std::vector<double>* out) {
  out->clear();
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    double v = 0;
    const char* b = text.data() + at;
    const char* e = text.data() + end;
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || r.ptr != e) return false;
    out->push_back(v);
    at = end + 1;
  }
  return true;
}

// The signed volume of a mesh context's triangles.
double context_volume(MeshContext* c) {
  double volume = 0;
  TriCell* list = nullptr;
  int n = 0;
  ++c->visit_stamp;
  tree_collect_all(c->tree, &list, &n, c);
  for (TriCell* cell = list; cell; cell = cell->next) {
    const TopoTriangle* t = cell->tri->topo;
    const MeshVertex* a = t->v[0];
    const MeshVertex* b = t->v[1];
    const MeshVertex* d = t->v[2];
    volume += (double{a->x} * (double{b->y} * d->z - double{b->z} * d->y) -
               double{a->y} * (double{b->x} * d->z - double{b->z} * d->x) +
               double{a->z} * (double{b->x} * d->y - double{b->y} * d->x)) / 6.0;
  }
  trilist_free(&list, c);
  return volume;
}

// Triangles and signed volume of the model's mesh groups.
void count_transformed(BenchModel& m) {
  std::int64_t triangles = 0;
  double volume = 0;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (rec_subtype(g) != ICKTXT) return true;
    MeshContext* c = mesh_context_from_handle(get_record_word26_ptr(g));
    if (c == nullptr || c->tree == nullptr) return true;
    triangles += c->tri_count;
    volume += context_volume(c);
    return true;
  });
  m.counts.emplace_back("transform_triangles", triangles);
  m.counts.emplace_back("signed_volume_x1000", static_cast<std::int64_t>(std::llround(volume * 1000)));
}

// The volume dialog's answer of --transform volume:V[,AXES].
double volume_target = 0;
int volume_axes[3] = {1, 1, 1};

double volume_shown = 0;  // the current volume the dialog was given

int answer_volume_dialog(double current, double* target, int* x, int* y, int* z) {
  volume_shown = current;
  *target = volume_target;
  *x = volume_axes[0];
  *y = volume_axes[1];
  *z = volume_axes[2];
  return 1;
}

// The part's box as the model keeps it (a triangle model's is measured anew
// by every transform of its mesh).
bool part_box(int32_t* part, float box[6]) { return get_record_bbox3d(part, box, 1); }

bool stage_volume(BenchModel& m, const std::string& args) {
  const std::size_t comma = args.find(',');
  std::vector<double> v;
  if (!parse_numbers(args.substr(0, comma), &v) || v.size() != 1 || !(v[0] > 0)) return fail(m, "bad --transform volume");
  volume_target = v[0];
  if (comma != std::string::npos) {
    const std::string axes = args.substr(comma + 1);
    if (axes.empty() || axes.find_first_not_of("xyz") != std::string::npos) return fail(m, "bad --transform volume axes");
    for (int k = 0; k < 3; ++k) volume_axes[k] = axes.find(static_cast<char>('x' + k)) != std::string::npos;
  }
  int32_t* part = nullptr;
  // The first triangle model, else the first group that holds a POLYHD.
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (rec_subtype(g) == ICKTXT) part = g;
    return part == nullptr;
  });
  if (!part)
    rec_for_each_child(model_buffer, [&](int32_t* g) {
      if (rec_subtype(g) == GROUP)
        rec_for_each_child(g, [&](const int32_t* c) {
          if (rec_subtype(c) == POLYHD) part = g;
          return part == nullptr;
        });
      return part == nullptr;
    });
  if (!part) return fail(m, "no part to scale");
  const std::ptrdiff_t at = part - model_buffer;
  float box0[6];
  if (!part_box(part, box0)) return fail(m, "the part has no box");
  model_utility_services().ask_volume = answer_volume_dialog;
  double after = 0;
  int32_t* done = scale_object_to_volume(part, &after);
  model_utility_services().ask_volume = nullptr;
  if (!done) return fail(m, "the volume scaling changed nothing");
  part = model_buffer + at;
  const double before = volume_shown;
  float box1[6];
  // The last pass's measure, else measured here.
  if (std::isnan(after)) measure_object_volume(part, &after);
  part_box(part, box1);
  m.values.emplace_back("volume_before", before);
  m.values.emplace_back("volume_after", after);
  for (int k = 0; k < 3; ++k) {
    const double e0 = double{box0[k + 3]} - box0[k];
    const double e1 = double{box1[k + 3]} - box1[k];
    m.values.emplace_back(std::string("extent_ratio_") + static_cast<char>('x' + k), e0 > 0 ? e1 / e0 : 0.0);
  }
  return true;
}

bool stage_transform(BenchModel& m) {
  if (!m.opened) return fail(m, "nothing opened");
  const std::size_t colon = transform_spec.find(':');
  const std::string kind = transform_spec.substr(0, colon);
  std::string args = colon == std::string::npos ? "" : transform_spec.substr(colon + 1);
  if (kind == "volume") return stage_volume(m, args);
  int axis_kind = 0;
  if (kind == "rotate") {
    const std::size_t comma = args.find(',');
    const std::string a = comma == std::string::npos ? "" : args.substr(comma + 1);
    if (a == "x" || a == "y" || a == "z") {
      axis_kind = a == "x" ? 1 : a == "y" ? 2 : 3;
      args = args.substr(0, comma);
    }
  }
  std::vector<double> v;
  if (!parse_numbers(args, &v)) return fail(m, "bad --transform numbers");
  list_model();
  selection_clear();
  current_node = model_list_head;
  selection_add(model_list_head);
  // About the origin.
  set_current_fixpoint(0, 0, 0);
  freeze_fixpoint(true);
  auto f = [&](std::size_t i) { return static_cast<float>(v[i]); };
  int done = 0;
  if (kind == "move" && v.size() == 3) {
    done = move_selection(f(0), f(1), f(2), 0, 0);
  } else if (kind == "scale" && (v.size() == 1 || v.size() == 3)) {
    done = v.size() == 1 ? scale_selection(f(0), f(0), f(0), 0, 0) : scale_selection(f(0), f(1), f(2), 0, 0);
  } else if (kind == "rotate" && axis_kind != 0 && v.size() == 1) {
    done = rotate_selection(f(0), axis_kind, nullptr, 0, 0, 0);
  } else if (kind == "rotate" && axis_kind == 0 && v.size() == 4) {
    const float axis[3] = {f(1), f(2), f(3)};
    done = rotate_selection(f(0), 0, axis, 0, 0, 0);
  } else if (kind == "mirror" && (v.size() == 1 || v.size() == 2)) {
    if (transform_services().build_mirror_matrix == nullptr) return fail(m, "mirror matrices are not built yet");
    done = mirror_selection(static_cast<int>(v[0]), v.size() == 2 ? f(1) : 0.0f, 0, 0, 0);
  } else if (kind == "units" && v.size() == 2) {
    done = convert_selection_units(model_buffer, static_cast<int>(v[0]), static_cast<int>(v[1]));
  } else {
    return fail(m, "unknown --transform");
  }
  freeze_fixpoint(false);
  if (!done) return fail(m, "the transform changed nothing");
  count_transformed(m);
  return true;
}

bool stage_triangulate(BenchModel& m) {
  if (!m.opened) return fail(m, "nothing opened");
  int32_t* source = nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (record_contains_surface(g)) source = g;
    return source == nullptr;
  });
  if (!source) return fail(m, "no surface to triangulate");
  TriangulationValues& tv = triangulation_values();
  if (triangulate_tol >= 0) {
    tv.surface_accuracy = static_cast<float>(triangulate_tol);
    tv.boundary_accuracy = static_cast<float>(triangulate_tol);
  }
  const std::string name = get_record_name(source) ? get_record_name(source) : "";
  int errors = 0;
  int32_t* result = triangulate_surface_model(0, name.c_str(), source, &errors, "SURF Triangulate");
  m.counts.emplace_back("triangulate_errors", errors);
  if (!result) return fail(m, "the triangulation made nothing");
  m.triangulated = result - model_buffer;
  MeshContext* c = mesh_context_from_handle(get_record_word26_ptr(result));
  if (c == nullptr || c->tree == nullptr) return fail(m, "the triangle model has no mesh");
  m.counts.emplace_back("surface_triangles", c->tri_count);
  const MeshEdgeCounts edges = count_mesh_edges(c);
  m.counts.emplace_back("triangulate_open_edges", edges.open_edges);
  m.counts.emplace_back("triangulate_multi_edges", edges.multi_edges);
  m.values.emplace_back("triangulate_volume", context_volume(c));
  return true;
}

bool views_wanted = false;  // --views or --view N
int one_view = -1;          // --view N; -1: all views and the section

// Every corner of the run's triangles, in the tree's walk order.
std::vector<float> run_corners(MeshContext* ctx) {
  std::vector<float> out;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    for (const MeshVertex* v : t->v) out.insert(out.end(), {v->x, v->y, v->z});
    return true;
  });
  return out;
}

// Polylines of the one group a view's buffer holds (0 when none).
std::int64_t view_polylines(RecordBuffer* b) {
  std::int64_t n = 0;
  rec_for_each_child(b->root, [&](int32_t* g) {
    rec_for_each_child(g, [&](int32_t*) { return ++n, true; });
    return true;
  });
  return n;
}

bool stage_views(BenchModel& m) {
  if (!m.opened) return fail(m, "nothing opened");
  int32_t* group = nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (rec_subtype(g) == ICKTXT) group = g;
    return group == nullptr;
  });
  if (!group) return fail(m, "no mesh group");
  char tol[64];
  std::snprintf(tol, sizeof tol, "%f", 10.0 * point_tolerance);
  std::vector<std::string> words = {"meshpart", "-Fb", "-f", "dummy", "-V7", "-Ob", "-o", "dummy2",
                                    "-t 1", "-h", "dummy3", "-m", tol};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  setenv("RV_MESHPART", "Separate for 2D Drawing", 1);
  struct Release {
    ~Release() { meshpart_release(); }
  } release;
  MeshContext* ctx = meshpart_run_views(static_cast<int>(words.size()), argv.data(), group);
  if (!ctx || !ctx->tree) return fail(m, "the separation failed");
  m.counts.emplace_back("view_faces", meshpart_faces().count);
  const std::vector<float> before = run_corners(ctx);
  std::int64_t counts[3] = {0, 0, 0}, failures = 0;
  const float* box = ctx->tree->box;
  const double centre[3] = {(double(box[0]) + box[3]) / 2, (double(box[1]) + box[4]) / 2,
                            (double(box[2]) + box[5]) / 2};
  const double plus_x[3] = {1, 0, 0};
  const int first = one_view >= 0 ? one_view : 0;
  const int last = one_view >= 0 ? one_view : 7;
  for (int view = first; view <= last; ++view) {
    const bool section = view == 7;
    RecordBuffer b[3] = {};
    for (RecordBuffer& r : b) buffer_append_new_record(&r, NODE, ROOT, nullptr);
    float matrix[12];
    set_identity_3x4(matrix);
    const int ok = meshpart_prepare_view(ctx, section ? plus_x : nullptr, section ? centre : nullptr,
                                         section ? -1 : view, nullptr, &b[0], &b[1], &b[2], 0.0, matrix);
    if (!ok) ++failures;
    for (int k = 0; k < 3; ++k) {
      counts[k] += view_polylines(&b[k]);
      free_record_buffer(&b[k]);
    }
  }
  meshpart_close_progress();
  const std::vector<float> after = run_corners(ctx);
  std::int64_t moved = 0;
  for (std::size_t i = 0; i + 2 < before.size() && i + 2 < after.size(); i += 3)
    if (before[i] != after[i] || before[i + 1] != after[i + 1] || before[i + 2] != after[i + 2]) ++moved;
  if (before.size() != after.size()) moved = -1;
  m.counts.emplace_back("view_visible", counts[0]);
  m.counts.emplace_back("view_hidden", counts[1]);
  m.counts.emplace_back("view_hatch", counts[2]);
  m.counts.emplace_back("view_failures", failures);
  m.counts.emplace_back("moved_vertices", moved);
  return failures == 0;
}

// Stages that work on the model opened by File > Open.
bool is_model_stage(const std::string& name) {
  return name == "open" || name == "tracer_write" || name == "triangulate" || name == "transform" || name == "texture_split" || name == "undo" || name == "save_stl" || name == "save_native" ||
         name == "qnr_write" || name == "qnr_read" || name == "save_stl_text" ||
         name == "dxf_write" || name == "dxf_read" ||
         name == "vda_write" || name == "vda_read" || name == "verify_shells" ||
         name == "repair_shells" || name == "views";
}

const std::vector<std::pair<const char*, StageFn>>& stages() {
  static const std::vector<std::pair<const char*, StageFn>> table = {
      {"vrml_parse", stage_vrml_parse},
      {"open", stage_open},       {"tracer_write", stage_tracer_write}, {"views", stage_views},       {"triangulate", stage_triangulate}, {"transform", stage_transform}, {"texture_split", stage_texture_split}, {"undo", stage_undo},       {"save_stl", stage_save_stl},
      {"save_native", stage_save_native},
      {"qnr_write", stage_qnr_write}, {"qnr_read", stage_qnr_read},
      {"save_stl_text", stage_save_stl_text},
      {"dxf_write", stage_dxf_write}, {"vda_write", stage_vda_write},
      {"dxf_read", stage_dxf_read},   {"vda_read", stage_vda_read},
      {"verify_shells", stage_verify_shells}, {"repair_shells", stage_repair_shells},
      {"read", stage_read},       {"tree", stage_tree},       {"weld", stage_weld},
      {"match", stage_match},     {"reduce", stage_reduce},
      {"chains", stage_chains},   {"normals", stage_normals},
      {"check", stage_check},     {"shells", stage_shells},   {"orient", stage_orient},
      {"trace", stage_trace},     {"fill", stage_fill},
  };
  return table;
}

double peak_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// --only: the stages to run (in the table's order); empty runs all up to --until.
std::vector<std::string> only_stages;

bool chosen(const std::string& name, const std::string& until) {
  if (only_stages.empty()) return is_model_stage(name) == is_model_stage(until);
  for (const std::string& s : only_stages)
    if (s == name) return true;
  return false;
}

bool run_file(const std::string& path, const std::string& until, Clock::time_point start) {
  auto owned = std::make_unique<BenchModel>();
  BenchModel& m = *owned;
  m.path = path;
  std::printf("file %s\n", path.c_str());
  bool ok = true;
  // A .wrl file has the one stage vrml_parse unless --until names a model
  // stage: then it opens as File > Open opens it. Other files never have it.
  const bool vrml = is_vrml_file(path) && (until.empty() || until == "vrml_parse");
  for (const auto& [name, fn] : stages()) {
    if (is_vrml_stage(name) != vrml) continue;
    if (!vrml && !chosen(name, until)) continue;
    if (std::string(name) == "reduce" && reduce_fraction < 0) continue;
    if (std::string(name) == "transform" && transform_spec.empty()) continue;
    // Triangulate runs only when named: a later model stage skips it.
    if (std::string(name) == "triangulate" && until != name && only_stages.empty()) continue;
    if (std::string(name) == "tracer_write" && until != name && only_stages.empty()) continue;
    if (std::string(name) == "texture_split" && texture_fraction < 0) continue;
    if (std::string(name) == "views" && !views_wanted) continue;
    auto t0 = Clock::now();
    ok = fn(m);
    auto t1 = Clock::now();
    std::printf("stage %s %.6f\n", name, seconds(t0, t1));
    if (!ok || until == name) break;
  }
  if (ok && !save_stl_target.empty() && m.opened) {
    auto s0 = Clock::now();
    list_model();
    ModelNode* node = model_list_head;
    if (m.triangulated > 0)
      for (ModelNode* n = model_list_head; n; n = n->next)
        if (model_node_entity(n) == model_buffer + m.triangulated) node = n;
    if (!output_model_file(node, save_stl_target, OUT_STL_BINARY)) ok = fail(m, "cannot save");
    std::printf("stage save_stl_path %.6f\n", seconds(s0, Clock::now()));
  }
  auto t0 = Clock::now();
  if (m.matched) count_vertices_and_edges(m);
  for (const auto& [name, path] : m.reopen) m.counts.emplace_back(name, reopen_triangles(path));
  drop_qnr_contexts(m);
  auto t1 = Clock::now();
  const auto counts = std::move(m.counts);
  const auto values = std::move(m.values);
  owned.reset();
  auto t2 = Clock::now();
  std::printf("stage count %.6f\nstage teardown %.6f\nstage total %.6f\n", seconds(t0, t1),
              seconds(t1, t2), seconds(start, t2));
  for (const auto& [name, value] : counts) std::printf("count %s %" PRId64 "\n", name.c_str(), value);
  for (const auto& [name, value] : values) std::printf("value %s %.17g\n", name.c_str(), value);
  std::printf("peak_mb %.1f\n", peak_mb());
  std::fflush(stdout);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = Clock::now();
  bench_open_catalogue(argv[0]);
  model_init();
  texture_cache_install();
  std::string until;
  int threads = 0;
  int first = 1;
  while (first + 1 < argc) {
    const std::string opt = argv[first];
    if (opt == "--views") {
      views_wanted = true;
      ++first;
      continue;
    }
    if (opt == "--until") {
      until = argv[first + 1];
      bool known = false;
      for (const auto& stage : stages()) known = known || until == stage.first;
      if (!known) {
        std::fprintf(stderr, "meshbench: unknown stage %s\n", until.c_str());
        return 2;
      }
    } else if (opt == "--only") {
      std::string list = argv[first + 1];
      for (std::size_t at = 0; at <= list.size();) {
        std::size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        const std::string name = list.substr(at, end - at);
        bool known = false;
        for (const auto& stage : stages()) known = known || name == stage.first;
        if (!known) {
          std::fprintf(stderr, "meshbench: unknown stage %s\n", name.c_str());
          return 2;
        }
        only_stages.push_back(name);
        at = end + 1;
      }
    } else if (opt == "--reduce") {
      reduce_fraction = std::atof(argv[first + 1]);
      if (!(reduce_fraction >= 0 && reduce_fraction <= 1)) {
        std::fprintf(stderr, "meshbench: --reduce needs a fraction from 0 to 1\n");
        return 2;
      }
    } else if (opt == "--texture") {
      texture_fraction = std::atof(argv[first + 1]);
      if (!(texture_fraction > 0)) {
        std::fprintf(stderr, "meshbench: --texture needs a fraction above 0\n");
        return 2;
      }
    } else if (opt == "--transform") {
      transform_spec = argv[first + 1];
    } else if (opt == "--triangulate-tol") {
      triangulate_tol = std::atof(argv[first + 1]);
      if (!(triangulate_tol > 0)) {
        std::fprintf(stderr, "meshbench: --triangulate-tol needs a tolerance above 0\n");
        return 2;
      }
    } else if (opt == "--view") {
      one_view = std::atoi(argv[first + 1]);
      if (one_view < 0 || one_view > 6) {
        std::fprintf(stderr, "meshbench: --view needs a view number from 0 to 6\n");
        return 2;
      }
      views_wanted = true;
    } else if (opt == "--save-stl") {
      save_stl_target = argv[first + 1];
    } else if (opt == "--tracer-out") {
      tracer_out_dir = argv[first + 1];
    } else if (opt == "--probes") {
      const std::string way = argv[first + 1];
      if (way != "grouped" && way != "one-by-one") {
        std::fprintf(stderr, "meshbench: --probes is grouped or one-by-one\n");
        return 2;
      }
      normal_probe_grouped = way == "grouped" ? 1 : 0;
    } else if (opt == "--threads") {
      threads = std::atoi(argv[first + 1]);
      if (threads < 1) {
        std::fprintf(stderr, "meshbench: --threads needs a count of 1 or more\n");
        return 2;
      }
    } else {
      break;
    }
    first += 2;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: meshbench [--threads N] [--probes grouped|one-by-one] [--until STAGE | --only STAGE,...] [--reduce F] [--transform KIND:ARGS] [--texture F] [--triangulate-tol T] [--save-stl PATH] [--tracer-out DIR] [--views | --view N] FILE...\n");
    return 2;
  }
  if (until == "reduce" && reduce_fraction < 0) {
    std::fprintf(stderr, "meshbench: the stage reduce needs --reduce F\n");
    return 2;
  }
  if (reduce_fraction >= 0 && until.empty()) until = "reduce";
  if (!transform_spec.empty() && until.empty()) until = "transform";
  if (texture_fraction > 0 && until.empty()) until = "texture_split";
  if (!save_stl_target.empty() && until.empty()) until = "open";
  if (views_wanted && until.empty()) until = "views";
  std::unique_ptr<tbb::global_control> cap;
  if (threads > 0)
    cap = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                static_cast<std::size_t>(threads));
  int status = 0;
  for (int i = first; i < argc; ++i) {
    if (!run_file(argv[i], until, start)) status = 1;
  }
  return status;
}
