// openbench: a model file opened as the document opens it.
//
//   openbench FILE
//   openbench --edit FILE
//   openbench --operation-mode M FILE
//   openbench --edge-line X,Y,Z FILE
//   openbench --fill-gaps FILE [OUT]
//   openbench --fill-gaps-only FILE OUT
//   openbench --fill-gaps-stages FILE PREFIX
//   openbench --verify-twice FILE OUT1 OUT2
//   openbench --kept|--full MODE ARGS...
//   openbench --auto-repair FILE
//   openbench --verify FILE
//   openbench --ring-cnc KIND TYPE POINTS STEP FILE OUT
//   openbench --groove AXIS CROSS SAMPLE N FILE CURVE OUT
//   openbench --save FILE OUT
//   openbench --delete-errors KIND FILE OUT
//   openbench --dump FILE
//   openbench --jewelry-list TYPE
//
// Runs the document's open of FILE (file input, merge, model list and tree
// items, the units question answered Millimeters) without windows, then the
// view's first redraw hook. Prints `stage open SECONDS`, the open's own
// stages (`stage read`, `stage merge`, `stage tree`, `stage fit`, `stage
// redraw`), `stage total SECONDS`, `count tree_nodes N`, `count
// model_triangles N`, `peak_mb MB` and, when the model holds triangles,
// `box X0 Y0 Z0 X1 Y1 Z1` (the exact box of their corners).
//
// --edit: FILE opened and inserted again (two groups), then through the
// document's Edit handlers both groups cut, pasted, one deleted, Undo and
// Redo. Prints a stage and `count triangles_<step> N` for each of open,
// cut, paste, delete, undo and redo, and `count modified_after_cut 0|1`.
// Undo snapshots and the clipboard go to a scratch folder.
//
// --fill-gaps: FILE opened, then Verify Shells with gaps and without the
// intersection test, Fill Gap on every gap curve as the command does (the
// fill made and merged into its triangle model; no more fills than gap
// curves found), and Verify Shells again.
// Prints `stage open`, `stage verify`, `stage fill`, `stage verify_after`,
// each Verify's run parts after its stage (`stage verify_input`, `stage
// verify_topology`, `stage verify_check`, `stage verify_output`, `stage
// verify_finish`, the same with `verify_after_`; the rest of a Verify is its
// undo step, settings and tree),
// `count gaps N` (gap curves found), `count gaps_filled N`, `count
// open_edges_before N`, `count open_edges_after N` (edges of one triangle
// only) and `count model_triangles N`. With OUT after FILE the model is
// then written to OUT as the document saves it (native file).
//
// --fill-gaps-only: as --fill-gaps, but the model is written to OUT straight
// after the fills, without the second Verify.
//
// --fill-gaps-stages FILE PREFIX: as --fill-gaps, with a third Verify Shells
// after the second (`stage verify_again` and its run parts); the model is
// written as the document saves it after each stage, to PREFIX.verify.rv,
// PREFIX.fill.rv, PREFIX.verify_after.rv and PREFIX.verify_again.rv (each
// write timed as `stage save_NAME`).
//
// --verify-twice FILE OUT1 OUT2: FILE opened, Verify Shells as --fill-gaps
// runs it, the model written to OUT1, Verify Shells again (`stage
// verify_again` and its run parts), the model written to OUT2, in one
// session. Written stamps count from a fixed clock, as with --fill-gaps OUT.
//
// Verifies keep their results with their objects and a Verify whose
// objects' kept results all hold keeps the objects, as the document wires
// them (--verify-twice prints `count kept 1` when its second Verify did);
// --full before a mode takes the full path always, --kept keeps and reuses
// results whatever the wiring says; they also keep objects whose results
// hold but for the faces Fill Gap joined behind them (as --patched after
// them asks) unless the environment variable OPENBENCH_PATCHED is 0 (1
// keeps them).
//
// --auto-repair: FILE opened, Verify Shells of every group (the settings
// page taken as it stands, questions answered Yes), Auto Repair of each
// triangle model in turn as the command runs it, with the tools beside the
// program, then Verify Shells of every group again. Prints `stage open`,
// `stage verify`, `stage auto_repair`, `stage verify_after`, `verdict
// correct` when every Auto Repair told the model correct (else `verdict
// errors`), `count applied N` and `count not_applied N` (repairs kept and
// taken back), and `count before_KIND N` and `count after_KIND N` for each
// kind Verify reports (gaps, holes, inverted, intersecting, overlapping,
// duplicate, multi_edge, floating) from the first and the last Verify. The
// boxes' texts go to stderr.
//
// --verify: FILE opened, then Verify Shells of every group with the
// program's settings (the intersection test on, questions answered No).
// Prints `stage open`, `stage verify`, the counts of the report's kinds
// summed over the groups it made: `count gaps N` (triangles at open edges),
// `count holes N` (closed gap outlines), `count inverted N`, `count
// intersecting N`, `count overlapping N`, `count duplicate N`, `count
// multi_edge N`, `count floating N` (each within and between shells) and
// `count shallow N` (triangles touching or crossing others only shallower
// than the minimum depth, and crossing nothing deeper), then `count groups N` and `count model_triangles N`; the report's text
// goes to stderr.
//
// --operation-mode M: FILE opened, then the operation mode M (1 fix model,
// 2 paint and texture, 3 print preparation) as after opening: the groups are
// verified, questions answered No. Prints `stage open`, `stage
// operation_mode`, the last Verify's run parts as --fill-gaps prints them
// (`stage verify_input` ...), `count boxes N`, `count questions N`, `count
// unverified_groups N` and `count model_triangles N`; the boxes' texts go to
// stderr.
//
// --edge-line X,Y,Z: FILE opened and verified as operation mode 1 does
// (questions answered No), then on its first triangle model the mesh
// edge nearest the point added as a whole edge line (extended both ways as
// the Add Edge Line tool does) and deleted again from the same edge. Prints
// `stage open`, `stage verify`, `stage edgeline_add`, `stage edgeline_delete`, `count
// edgeline_edges N` (mesh edges of the added line, each once; the verify may
// have marked other lines) and `count edgeline_edges_left N` (of those, the
// ones still marked after the delete).
//
// --ring-cnc KIND TYPE POINTS STEP FILE OUT: FILE opened, its first surface
// selected, and the ring CNC file written to OUT as Tools > Ring CNC... writes
// it (KIND 0 trajectory, 1 drill coordinates; TYPE 0 angle, 1 absolute, 2
// incremental points; POINTS per segment; STEP angle in degrees; the drills'
// part name questions answered with the name of that surface's group).
// Prints `stage open`, `stage ring_cnc`, `count written 0|1`, `count lines
// N` and `peak_mb`; the boxes' texts go to stderr.
//
// --groove AXIS CROSS SAMPLE N FILE CURVE OUT: FILE opened; CURVE, control
// points "x,y,z;x,y,z;..." of a 3D B-spline curve, put into the first group
// that holds triangles as a curve object; then Groove Measure as the command
// runs it: the cross sections along the curve (every CROSS, N samples SAMPLE
// apart, projected along AXIS 0 X, 1 Y, 2 Z), then the report written to OUT.
// Prints `stage open`, `stage sections`, `stage measure`, `count sections N`,
// `count missing N` (samples written as "-"), `count written 0|1` and
// `peak_mb`.
//
// --save FILE OUT: FILE opened as File > Open opens it, then the whole model
// written as Save As writes OUT's type: ".stl" binary STL, ".igs" or ".iges"
// IGES with the meshes as 3D curves, ".obj" through the OBJ writer. Prints
// `stage open`, `stage save`, `count written 0|1`, `count model_triangles N`
// and `peak_mb`; the boxes' texts go to stderr. Exit 1 when not written.
//
// --delete-errors KIND FILE OUT: FILE opened and verified as operation mode 1
// does (questions answered No), then Fix Model > Delete Errors of KIND (dup,
// olap, inters, edge, inv or all) with the ROOT selected, as the command runs
// it, and the model written to OUT as binary STL. Prints `stage open`, `stage
// verify`, `count model_triangles_before N`, `stage delete_errors`, `stage
// save`, `count written 0|1`, `count model_triangles N` and `peak_mb`.
//
// --dump FILE: FILE opened as File > Open opens it, then the QNR dump of the
// model (its record tree, then the QNR blocks) written to a new numbered file
// in the program's private temporary folder (kept). Prints `stage open`,
// `stage dump`, `count written 0|1` and `dump PATH`.
// --jewelry-list TYPE: the jewelry catalogue's list of the type from the
// data source trinketdb (GetJewelryValues1), printed as it is on one line;
// exit 0 when the query ran.
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_shell.h"
#include "bench/mesh_counts.h"
#include "bench/scratch_folder.h"
#include "app/command_ids.h"
#include "app/jewelry_db.h"
#include "app/language.h"
#include "app/operation_mode.h"
#include "app/orbit_run.h"
#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "app/shell_doc.h"
#include "commands/document_wiring.h"
#include "commands/error_commands.h"
#include "commands/operation_frame.h"
#include "commands/verify_repair.h"
#include "core/shell.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "mesh/kept_result.h"
#include "mesh/mesh_context.h"
#include "mesh/tree_walk.h"
#include "model/edge_lines.h"
#include "model/io/direct_output.h"
#include "model/io/file_output.h"
#include "model/io/qnr_dump_file.h"
#include "model/operation_values.h"
#include "model/ops/gap_curves.h"
#include "model/ops/model_init.h"
#include "model/ops/repair_drivers.h"
#include "model/triangle_topology.h"
#include "texture/texture_cache.h"
#include "model/model_list.h"
#include "model/ops/repair_status.h"
#include "model/ops/ring_cnc.h"
#include "model/ops/groove_measure.h"
#include "core/entity.h"
#include "surfaces/curve_sets.h"
#include "core/finders.h"
#include "core/model_room.h"
#include "core/record_types.h"
#include "core/tree_edit.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "app/undo_history.h"
#include "app/auto_repair_verdict.h"
#include "core/folder_registry.h"
#include "model/ops/repair_verdict.h"

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double peak_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// Makes the nodes the selection, the first current.
void select_nodes(const std::vector<ModelNode*>& nodes) {
  selection_clear();
  for (ModelNode* n : nodes) selection_add(n);
  current_node = nodes.empty() ? nullptr : nodes.front();
}

std::vector<ModelNode*> group_nodes() {
  std::vector<ModelNode*> out;
  for (ModelNode* n = model_list_head; n; n = n->next)
    if (n->tree_kind == 2) out.push_back(n);
  return out;
}

// The program's temporary folder in a scratch folder of its own, removed at
// the end.
class BenchTempFolder {
 public:
  BenchTempFolder() : scratch_("openbench") {
    if (scratch_.ok() && !temp_dir_set(scratch_.path()))
      std::fprintf(stderr, "openbench: no temporary folder\n");
    else
      ok_ = scratch_.ok();
  }
  bool ok() const { return ok_; }

 private:
  ScratchFolder scratch_;
  bool ok_ = false;
};

int g_boxes = 0;
int g_questions = 0;
int count_box(const char* text) {
  ++g_boxes;
  std::fprintf(stderr, "box: %s\n", text ? text : "");
  return 1;
}
int answer_no(const char* text) {
  ++g_questions;
  std::fprintf(stderr, "question (No): %s\n", text ? text : "");
  return 0;
}
int answer_no_question(const char* text, int) { return answer_no(text); }
int answer_yes(const char* text) {
  ++g_questions;
  std::fprintf(stderr, "question (Yes): %s\n", text ? text : "");
  return 1;
}

// Every box counted, every question answered No.
void count_boxes_answer_no() {
  ShellServices& s = shell_services();
  s.msg_box_ok = count_box;
  s.msg_box_warn = count_box;
  s.msg_box_yes_no = answer_no;
  s.msg_box_ok_cancel = answer_no;
  s.msg_box_yes_no_cancel = answer_no;
  s.msg_box_question = answer_no_question;
}

// The run's services back; 0 when the file opened, else 1 and says so.
int end_run(int opened, const char* file) {
  set_doc_dialogs(nullptr);
  shell_services_reset();
  if (opened) return 0;
  std::fprintf(stderr, "openbench: cannot open %s\n", file);
  return 1;
}

// --kept or --full before a mode: Verifies keep their results and the
// objects whose results hold, or take the full path, whatever the
// document's wiring says; -1 as wired.
int g_kept_forced = -1;

void install_bench_document_services() {
  install_document_services();
  if (g_kept_forced < 0) return;
  kept_results_keep(g_kept_forced != 0);
  kept_results_reuse(g_kept_forced != 0);
}


// The model, settings, language and boxes as the program has them without
// windows; false without settings.
bool bench_services() {
  model_init();
  texture_cache_install();
  model_block_init();
  // The edition MorvelPro starts as: plain Yes/No boxes.
  g_edition.edition = 2;
  g_edition.mvp_flag = 1;
  install_language_services();
  if (settings_build(settings_catalogue()) != 1) {
    std::fprintf(stderr, "openbench: no settings\n");
    return false;
  }
  count_boxes_answer_no();
  install_bench_document_services();
  return true;
}

// A new document opens the file; prints `stage open` when it opened.
bool open_timed(CShellDoc& doc, const char* file) {
  doc.OnNewDocument();
  const auto t = Clock::now();
  const bool opened = doc.OpenInFolder(std::filesystem::absolute(file).string()) == 1;
  if (opened) std::printf("stage open %.6f\n", seconds(t, Clock::now()));
  return opened;
}

// FILE opened in a new document (the units question answered), fn() run on
// the opened model, the document closed; whether it opened.
template <class Fn>
int with_open_document(const char* file, Fn fn) {
  UnitsAnswers answers;
  set_doc_dialogs(&answers);
  int opened = 0;
  {
    CShellDoc doc;
    opened = open_timed(doc, file);
    if (opened) fn();
    undo_history().ClearAll();
    doc.OnCloseDocument();
  }
  return opened;
}

// The parts of the last Verify's runs as stages NAME_input ... NAME_finish.
void print_run_times(const char* name) {
  const RepairRunTimes& t = last_repair_run_times();
  std::printf("stage %s_input %.6f\nstage %s_topology %.6f\nstage %s_check %.6f\nstage %s_output "
              "%.6f\nstage %s_finish %.6f\n",
              name, t.input, name, t.topology, name, t.check, name, t.output, name, t.finish);
}

int operation_mode_bench(int mode, const char* file, Clock::time_point start) {
  BenchTempFolder scratch;
  if (!scratch.ok() || !bench_services()) return 1;
  UnitsAnswers answers;
  set_doc_dialogs(&answers);
  int opened = 0;
  int switched = 0;
  {
    CShellDoc doc;
    opened = open_timed(doc, file);
    if (opened) {
      auto t = Clock::now();
      switched = SetOperationTabs(mode, 0);
      std::printf("stage operation_mode %.6f\n", seconds(t, Clock::now()));
      print_run_times("verify");
      int unverified = -1;
      model_check_status(&unverified);
      std::printf("count boxes %d\ncount questions %d\ncount unverified_groups %d\ncount model_triangles %" PRId64
                  "\n",
                  g_boxes, g_questions, unverified, model_triangle_count());
    }
    undo_history().ClearAll();
    doc.OnCloseDocument();
  }
  if (end_run(opened, file)) return 1;
  if (switched != 1) {
    std::fprintf(stderr, "openbench: the operation mode %d did not finish\n", mode);
    return 1;
  }
  std::printf("stage total %.6f\npeak_mb %.1f\n", seconds(start, Clock::now()), peak_mb());
  return 0;
}

int edit_bench(const char* file, Clock::time_point start) {
  BenchTempFolder scratch;
  if (!scratch.ok()) return 1;
  model_init();
  texture_cache_install();
  model_block_init();
  UnitsAnswers answers;
  set_doc_dialogs(&answers);
  undo_history().Init();
  undo_history().SetOptions(1, 20);
  int ok = 1;
  {
    CShellDoc doc;
    doc.OnNewDocument();
    const std::string path = std::filesystem::absolute(file).string();
    auto t = Clock::now();
    const auto step = [&](const char* name) {
      const auto now = Clock::now();
      std::printf("stage %s %.6f\ncount triangles_%s %" PRId64 "\n", name, seconds(t, now), name,
                  model_triangle_count());
      t = Clock::now();
    };
    ok = doc.OpenInFolder(path) == 1 && doc.LoadMyDocument(path, 0, nullptr, nullptr, 1) == 1 &&
         group_nodes().size() == 2;
    if (ok) {
      step("open");
      select_nodes(group_nodes());
      doc.SetModifiedFlag(0);
      doc.OnEditCut();
      step("cut");
      std::printf("count modified_after_cut %d\n", doc.IsModified() ? 1 : 0);
      select_nodes({model_list_head});
      doc.OnEditPaste();
      step("paste");
      const std::vector<ModelNode*> groups = group_nodes();
      select_nodes({groups.empty() ? model_list_head : groups.back()});
      doc.OnEditDelete();
      step("delete");
      doc.OnEditUndo();
      step("undo");
      doc.OnEditRedo();
      step("redo");
    }
    undo_history().ClearAll();
    doc.OnCloseDocument();
  }
  set_doc_dialogs(nullptr);
  if (!ok) {
    std::fprintf(stderr, "openbench: cannot open %s twice\n", file);
    return 1;
  }
  std::printf("stage total %.6f\npeak_mb %.1f\n", seconds(start, Clock::now()), peak_mb());
  return 0;
}

// Squared distance from p to the segment a-b.
double segment_dist2(const double* p, const MeshVertex* a, const MeshVertex* b) {
  const double ab[3] = {double(b->x) - a->x, double(b->y) - a->y, double(b->z) - a->z};
  const double ap[3] = {p[0] - a->x, p[1] - a->y, p[2] - a->z};
  const double l2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
  double t = l2 > 0 ? (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / l2 : 0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  double d2 = 0;
  for (int i = 0; i < 3; ++i) d2 += (ap[i] - t * ab[i]) * (ap[i] - t * ab[i]);
  return d2;
}

int edge_line_bench(const char* where, const char* file, Clock::time_point start) {
  double p[3];
  char tail = 0;
  if (std::sscanf(where, "%lf,%lf,%lf%c", &p[0], &p[1], &p[2], &tail) != 3) {
    std::fprintf(stderr, "openbench: the point is X,Y,Z, not '%s'\n", where);
    return 2;
  }
  BenchTempFolder scratch;
  if (!scratch.ok() || !bench_services()) return 1;
  UnitsAnswers answers;
  set_doc_dialogs(&answers);
  int ok = 0;
  {
    CShellDoc doc;
    doc.OnNewDocument();
    auto t = Clock::now();
    const int opened = doc.OpenInFolder(std::filesystem::absolute(file).string()) == 1;
    std::printf("stage open %.6f\n", seconds(t, Clock::now()));
    // Edge lines are edited on verified models (Fix Model verifies them).
    t = Clock::now();
    if (opened) SetOperationTabs(1, 0);
    std::printf("stage verify %.6f\n", seconds(t, Clock::now()));
    ModelNode* model = nullptr;
    for (ModelNode* n = model_list_head; opened && n && !model; n = n->next)
      if (is_mesh_object(model_node_entity(n))) model = n;
    if (model) {
      current_node = model;
      MeshContext* ctx = edgeline_context();
      TopoTriangle* best = nullptr;
      int best_edge = -1;
      double best_d2 = 0;
      if (ctx)
        tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
          for (int e = 0; e < 3; ++e) {
            const double d2 = segment_dist2(p, r->topo->v[e], r->topo->v[(e + 1) % 3]);
            if (!best || d2 < best_d2) {
              best = r->topo;
              best_edge = e;
              best_d2 = d2;
            }
          }
          return true;
        });
      if (best) {
        t = Clock::now();
        edgeline_new_stamp();
        edgeline_add(best, best_edge, 0);
        std::printf("stage edgeline_add %.6f\n", seconds(t, Clock::now()));
        // The line's own edges, each once (the model may hold other lines).
        const std::vector<EdgeLineEdge> line = edgeline_line_edges(best, best_edge);
        t = Clock::now();
        edgeline_new_stamp();
        edgeline_delete(best, best_edge, 0);
        std::printf("stage edgeline_delete %.6f\n", seconds(t, Clock::now()));
        std::size_t left = 0;
        for (const EdgeLineEdge& e : line) left += toptri_edge_is_line(e.tri, e.edge);
        edgeline_changes_free();
        std::printf("count edgeline_edges %zu\ncount edgeline_edges_left %zu\n", line.size(), left);
        ok = 1;
      }
    }
    undo_history().ClearAll();
    doc.OnCloseDocument();
  }
  set_doc_dialogs(nullptr);
  shell_services_reset();
  if (!ok) {
    std::fprintf(stderr, "openbench: no triangle model edge in %s\n", file);
    return 1;
  }
  std::printf("stage total %.6f\npeak_mb %.1f\n", seconds(start, Clock::now()), peak_mb());
  return 0;
}

std::int64_t open_edges() {
  std::int64_t n = 0;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (MeshContext* ctx = icktxt_context(g)) n += count_mesh_edges(ctx).open_edges;
    return true;
  });
  return n;
}

// Verify Shells of every group, with gap curves, without the intersection test.
void verify_groups() {
  select_nodes(group_nodes());
  OnVerify();
}

// Opens the file in a new document (`stage open`), then body(stage), where
// stage(name) prints the time since the last stage; the document is closed
// after. Whether the file opened.
template <class Body>
bool open_document(const char* file, Body body) {
  CShellDoc doc;
  doc.OnNewDocument();
  auto t = Clock::now();
  const auto stage = [&](const char* name) {
    std::printf("stage %s %.6f\n", name, seconds(t, Clock::now()));
    t = Clock::now();
  };
  const bool opened = doc.OpenInFolder(std::filesystem::absolute(file).string()) == 1;
  if (opened) {
    stage("open");
    body(stage);
  }
  undo_history().ClearAll();
  doc.OnCloseDocument();
  return opened;
}

// open_document with Verify Shells of every group first (stage "verify").
template <class Body>
bool open_and_verify(const char* file, Body body) {
  return open_document(file, [&](const auto& stage) {
    verify_groups();
    stage("verify");
    body(stage);
  });
}

// What a Fill Gap run does besides its stages: where it writes the model.
struct FillGapsSaves {
  const char* final_to = nullptr;  // after the last stage
  bool fill_only = false;          // no second Verify
  const char* stages_to = nullptr; // prefix: written after each stage, a third Verify
};

// The set-up of the Verify that --fill-gaps runs: gap curves on, the
// intersection test off, questions answered Yes. With `stamped` the
// modification stamps count from a fixed clock so that two runs write the
// same bytes.
void fill_gaps_setup(bool stamped) {
  model_init();
  texture_cache_install();
  model_block_init();
  count_boxes_answer_no();
  // Verify's questions (its gap tolerance, the repair colours) answered Yes.
  shell_services().msg_box_yes_no = answer_yes;
  shell_services().msg_box_ok_cancel = answer_yes;
  install_bench_document_services();
  // Verify's settings sheet answered as by a user who unchecks "Check for
  // triangle errors" (the command checks it before the sheet shows).
  document_services().run_settings_sheet = [](int) {
    operation_values().repair.repair_intersections = 0;
    return 1;
  };
  RepairValues& rv = operation_values().repair;
  rv.repair_gaps = 1;
  rv.verify_repair_gaps = 1;
  if (stamped) modification_stamps_reset([] { return uint32_t{1}; });
}

// The model written to `to` as the document saves it; false (told) when not.
bool save_native(const std::string& to) {
  if (output_model_file(nullptr, std::filesystem::absolute(to), OUT_NATIVE) == 1) return true;
  std::fprintf(stderr, "openbench: cannot write %s\n", to.c_str());
  return false;
}

int fill_gaps_bench(const char* file, const FillGapsSaves& saves, Clock::time_point start) {
  BenchTempFolder scratch;
  if (!scratch.ok()) return 1;
  fill_gaps_setup(saves.final_to || saves.stages_to);
  UnitsAnswers answers;
  set_doc_dialogs(&answers);
  bool saved = true;
  // With a prefix, the model after the stage just ended (`stage save_NAME`).
  const auto save_stage = [&](const auto& stage, const char* name) {
    if (!saves.stages_to) return;
    saved = save_native(std::string(saves.stages_to) + "." + name + ".rv") && saved;
    stage((std::string("save_") + name).c_str());
  };
  const bool opened = open_and_verify(file, [&](const auto& stage) {
    print_run_times("verify");
    save_stage(stage, "verify");
    const std::int64_t before = open_edges();
    const std::size_t gaps = model_gap_curves().size();
    const std::size_t filled = fill_model_gaps();
    stage("fill");
    save_stage(stage, "fill");
    if (saves.fill_only) {
      saved = save_native(saves.final_to) && saved;
      return;
    }
    verify_groups();
    stage("verify_after");
    print_run_times("verify_after");
    std::printf("count gaps %zu\ncount gaps_filled %zu\ncount open_edges_before %" PRId64
                "\ncount open_edges_after %" PRId64 "\ncount model_triangles %" PRId64 "\n",
                gaps, filled, before, open_edges(), model_triangle_count());
    save_stage(stage, "verify_after");
    if (saves.stages_to) {
      verify_groups();
      stage("verify_again");
      print_run_times("verify_again");
      save_stage(stage, "verify_again");
    }
    if (saves.final_to) saved = save_native(saves.final_to) && saved;
  });
  if (end_run(opened, file)) return 1;
  std::printf("stage total %.6f\npeak_mb %.1f\n", seconds(start, Clock::now()), peak_mb());
  return saved ? 0 : 1;
}

int verify_twice_bench(const char* file, const char* first_to, const char* second_to,
                       Clock::time_point start) {
  BenchTempFolder scratch;
  if (!scratch.ok()) return 1;
  fill_gaps_setup(true);
  UnitsAnswers answers;
  set_doc_dialogs(&answers);
  bool saved = true;
  const bool opened = open_and_verify(file, [&](const auto& stage) {
    print_run_times("verify");
    saved = save_native(first_to);
    stage("save_verify");
    verify_groups();
    stage("verify_again");
    print_run_times("verify_again");
    std::printf("count model_triangles %" PRId64 "\ncount kept %d\n", model_triangle_count(),
                kept_results_reused() ? 1 : 0);
    saved = save_native(second_to) && saved;
    stage("save_verify_again");
  });
  if (end_run(opened, file)) return 1;
  std::printf("stage total %.6f\npeak_mb %.1f\n", seconds(start, Clock::now()), peak_mb());
  return saved ? 0 : 1;
}

#ifndef RV_PROGRAM_DIR
#define RV_PROGRAM_DIR ""
#endif

void print_counts(const char* when, const VerifyCounts& c) {
  for (int k = 0; k < kVerifyKinds; ++k)
    std::printf("count %s_%s %" PRId64 "\n", when, verify_kind_key(k), c.n[static_cast<std::size_t>(k)]);
}

int auto_repair_bench(const char* file, Clock::time_point start) {
  BenchTempFolder scratch;
  if (!scratch.ok() || !bench_services()) return 1;
  // The repair program beside the program, as the program starts it.
  set_system_dir(std::filesystem::absolute(RV_PROGRAM_DIR).string().c_str());
  shell_services().msg_box_yes_no = answer_yes;
  shell_services().msg_box_ok_cancel = answer_yes;
  document_services().run_settings_sheet = [](int) { return 1; };
  UnitsAnswers answers;
  set_doc_dialogs(&answers);
  undo_history().Init();
  undo_history().SetOptions(1, 20);
  bool all_correct = true;
  int applied = 0, not_applied = 0;
  const bool opened = open_and_verify(file, [&](const auto& stage) {
    const VerifyCounts before = model_verify_counts();
    // Each triangle model with errors in turn (a clean model once). A kept
    // repair puts its results and the models checked with them anew; a
    // repair taken back leaves the model as it was, and that model (known by
    // its triangle count and box) is passed over from then on.
    std::set<std::vector<float>> refused;
    const auto key = [](int32_t* g) {
      float box[6] = {};
      get_record_bbox3d(g, box, 0);
      return std::vector<float>{static_cast<float>(icktxt_triangle_count(g)), box[0], box[1],
                                box[2], box[3], box[4], box[5]};
    };
    const std::size_t tries = 4 * model_mesh_groups().size() + 4;
    for (std::size_t i = 0; i < tries; ++i) {
      int32_t* pick = nullptr;
      for (int32_t* g : model_mesh_groups()) {
        const VerifyCounts own = verify_counts(std::vector<int32_t*>{g});
        const bool errors = std::any_of(own.n.begin(), own.n.end(), [](int64_t n) { return n > 0; });
        if ((errors || (i == 0 && !pick)) && !refused.count(key(g))) {
          pick = g;
          if (errors) break;
        }
      }
      if (!pick) break;
      ModelNode* node = nullptr;
      for (ModelNode* n : group_nodes())
        if (model_node_entity(n) == pick) node = n;
      if (!node) break;
      const std::vector<float> picked = key(pick);
      select_nodes({node});
      auto_repair_verdict_reset();
      OnAutoRepair();
      const AutoRepairVerdict& v = last_auto_repair_verdict();
      if (!v.applied) refused.insert(picked);
      // A kept repair that made nothing fewer: the models still with errors
      // are as far as Auto Repair takes them.
      bool fewer = false;
      for (int k = 0; k < kVerifyKinds; ++k)
        fewer = fewer || v.after.n[static_cast<std::size_t>(k)] < v.before.n[static_cast<std::size_t>(k)];
      if (v.applied && !fewer)
        for (std::ptrdiff_t off : v.results) refused.insert(key(model_buffer + off));
      if (v.ran) (v.applied ? applied : not_applied) += 1;
      if (!v.correct) all_correct = false;
      if (!v.ran) break;
    }
    stage("auto_repair");
    verify_groups();
    stage("verify_after");
    const VerifyCounts after = model_verify_counts();
    std::printf("verdict %s\ncount applied %d\ncount not_applied %d\n",
                all_correct && applied > 0 ? "correct" : "errors", applied, not_applied);
    print_counts("before", before);
    print_counts("after", after);
  });
  if (end_run(opened, file)) return 1;
  std::printf("stage total %.6f\npeak_mb %.1f\n", seconds(start, Clock::now()), peak_mb());
  return 0;
}

// Verify Shells of every group, the report's kinds counted.
int verify_bench(const char* file, Clock::time_point start) {
  BenchTempFolder scratch;
  if (!scratch.ok() || !bench_services()) return 1;
  // The report is a message box: its text goes to stderr.
  shell_services().msg_box_ok = count_box;
  document_services().run_settings_sheet = [](int) { return 1; };
  UnitsAnswers answers;
  set_doc_dialogs(&answers);
  const bool opened = open_and_verify(file, [&](const auto&) {
    const VerifyCounts counts = model_verify_counts();
    for (int k = 0; k < kVerifyKinds; ++k)
      std::printf("count %s %" PRId64 "\n", verify_kind_key(k), counts.n[static_cast<std::size_t>(k)]);
    int64_t shallow = 0;
    const std::vector<ModelNode*> groups = group_nodes();
    for (ModelNode* n : groups)
      if (const int32_t* g = model_node_entity(n)) shallow += group_shallow_crossings(g);
    std::printf("count shallow %" PRId64 "\ncount groups %zu\ncount model_triangles %" PRId64 "\n",
                shallow, groups.size(), model_triangle_count());
  });
  if (end_run(opened, file)) return 1;
  std::printf("stage total %.6f\npeak_mb %.1f\n", seconds(start, Clock::now()), peak_mb());
  return 0;
}

std::string g_ring_part;

int ring_cnc_bench(char** argv, Clock::time_point start) {
  const int kind = std::atoi(argv[2]), type = std::atoi(argv[3]), points = std::atoi(argv[4]);
  const float step = std::strtof(argv[5], nullptr);
  const char* file = argv[6];
  const char* out = argv[7];
  BenchTempFolder scratch;
  if (!scratch.ok() || !bench_services()) return 1;
  count_boxes_answer_no();
  shell_services().run_query = [](std::vector<QueryField>& f, bool) {
    for (QueryField& q : f) q.text_value = g_ring_part;
    return 1;
  };
  UnitsAnswers answers;
  set_doc_dialogs(&answers);
  int written = 0;
  const bool opened = open_document(file, [&](const auto& stage) {
    ModelNode* pick = nullptr;
    for (ModelNode* n = model_list_head; n && !pick; n = n->next)
      if (int32_t* r = model_node_entity(n); r && get_record_maintype(r) == SURFACE) pick = n;
    if (pick) {
      select_nodes({pick});
      if (int32_t* g = find_parent_record(model_node_entity(pick), model_buffer)) g_ring_part = record_name(g);
      written = ring_cnc_export(kind, type, out, points, step);
    } else {
      std::fprintf(stderr, "openbench: %s holds no surface\n", file);
    }
    stage("ring_cnc");
  });
  if (end_run(opened, file)) return 1;
  std::size_t lines = 0;
  std::ifstream in(out);
  for (std::string l; std::getline(in, l);) ++lines;
  std::printf("count written %d\ncount lines %zu\nstage total %.6f\npeak_mb %.1f\n", written, lines,
              seconds(start, Clock::now()), peak_mb());
  return written ? 0 : 1;
}

// "x,y,z;x,y,z;..." as a BSP_CURV3 record; empty when malformed.
std::vector<int32_t> bspline_from_text(const char* text) {
  std::vector<float> v;
  for (const char* p = text; *p;) {
    char* end = nullptr;
    const float f = std::strtof(p, &end);
    if (end == p) return {};
    v.push_back(f);
    p = end;
    if (*p == ',' || *p == ';') ++p;
  }
  if (v.size() < 12 || v.size() % 3) return {};
  std::vector<int32_t> c(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) + 4, 0);
  init_record(c.data(), BSP_CURV3, PDATA);
  c.resize(static_cast<std::size_t>(rec_headlen(c.data())));
  for (float f : v) c.push_back(float_word(f));
  c[W_DATALEN] = static_cast<int32_t>(v.size());
  return c;
}

int groove_bench(char** argv, Clock::time_point start) {
  const int axis = std::atoi(argv[2]);
  const float cross = std::strtof(argv[3], nullptr), sample = std::strtof(argv[4], nullptr);
  const int n = std::atoi(argv[5]);
  const char* file = argv[6];
  const std::vector<int32_t> curve = bspline_from_text(argv[7]);
  const char* out = argv[8];
  if (curve.empty() || axis < 0 || axis > 2 || n < 1) {
    std::fprintf(stderr, "openbench: --groove AXIS (0-2) CROSS SAMPLE N (>= 1) FILE \"x,y,z;...\" (4 points or more) OUT\n");
    return 2;
  }
  BenchTempFolder scratch;
  if (!scratch.ok() || !bench_services()) return 1;
  count_boxes_answer_no();
  UnitsAnswers answers;
  set_doc_dialogs(&answers);
  int written = 0;
  std::size_t sections = 0;
  const bool opened = open_document(file, [&](const auto& stage) {
    int32_t* group = nullptr;
    rec_for_each_child(model_buffer, [&](int32_t* g) {
      rec_for_each_child(g, [&](int32_t* o) {
        if (is_triangle_object_kind(o)) group = g;
        return !group;
      });
      return !group;
    });
    int32_t* set = nullptr;
    if (group) {
      std::vector<int32_t> object(static_cast<std::size_t>(get_header_length_for_subtype(CURVESET)) + 4, 0);
      init_record(object.data(), NODE, CURVESET);
      object.resize(static_cast<std::size_t>(rec_headlen(object.data())));
      object.insert(object.end(), curve.begin(), curve.end());
      object[W_DATALEN] = static_cast<int32_t>(curve.size());
      set_record_word20(object.data(), 31);
      const std::ptrdiff_t g_at = group - model_buffer;
      model_buffer_room(static_cast<std::size_t>(rec_totlen(model_buffer)) + object.size() + 100);
      if (int32_t* o = lastinsert(model_buffer + g_at, model_buffer, object.data())) {
        std::vector<int32_t> poly;
        const float length = curve_to_polyline(rec_data(o), 64, poly);
        set = groove_cross_sections(rec_data(o), axis, length, cross, sample, n);
        if (set) {
          sections = rec_children(set).size();
          stage("sections");
          written = groove_measure(set, axis, length, 0, cross, sample, n, 0, out);
          stage("measure");
        }
      }
    } else {
      std::fprintf(stderr, "openbench: %s holds no triangles\n", file);
    }
  });
  if (end_run(opened, file)) return 1;
  std::size_t missing = 0;
  std::ifstream in(out);
  for (std::string l; std::getline(in, l) && !l.empty();)
    for (std::size_t i = 0; (i = l.find('-', i)) != std::string::npos; ++i)
      if ((i + 1 == l.size() || l[i + 1] == '\t') && (i == 0 || l[i - 1] == '\t')) ++missing;
  std::printf("count sections %zu\ncount missing %zu\ncount written %d\nstage total %.6f\npeak_mb %.1f\n",
              sections, missing, written, seconds(start, Clock::now()), peak_mb());
  return written ? 0 : 1;
}

}  // namespace

// The exact box of every triangle model's corners; false when there is none.
bool model_triangle_box(float box[6]) {
  bool any = false;
  box[0] = box[1] = box[2] = 3e38f;
  box[3] = box[4] = box[5] = -3e38f;
  if (!model_buffer) return false;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (rec_subtype(g) != ICKTXT) return true;
    MeshContext* c = mesh_context_from_handle(get_record_word26_ptr(g));
    if (!c) return true;
    tree_walk_records(c->tree, c, nullptr, [&](TriRecord* r) {
      for (const MeshVertex* v : r->topo->v) {
        const float* p = vertex_point(v);
        for (int i = 0; i < 3; ++i) {
          box[i] = std::min(box[i], p[i]);
          box[i + 3] = std::max(box[i + 3], p[i]);
        }
        any = true;
      }
      return true;
    });
    return true;
  });
  return any;
}

int save_bench(const char* file, const char* out, Clock::time_point start) {
  std::string ext = std::filesystem::path(out).extension().string();
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (ext != ".stl" && ext != ".igs" && ext != ".iges" && ext != ".obj") {
    std::fprintf(stderr, "openbench: --save writes .stl, .igs, .iges or .obj, not '%s'\n", out);
    return 2;
  }
  BenchTempFolder scratch;
  if (!scratch.ok() || !bench_services()) return 1;
  UnitsAnswers answers;
  set_doc_dialogs(&answers);
  int opened = 0;
  int written = 0;
  {
    CShellDoc doc;
    opened = open_timed(doc, file);
    if (opened) {
      const auto t = Clock::now();
      const std::filesystem::path path = std::filesystem::absolute(out);
      if (ext == ".stl") {
        written = output_model_file(model_list_head, path, OUT_STL_BINARY) != 0;
      } else if (ext == ".obj") {
        written = output_obj_file(nullptr, path, kOutputCreator, OUT_DXF) == 1;
      } else {
        const std::filesystem::path temp_vda = make_numbered_path(get_temp_dir(), "vda_", "");
        written = output_iges_file(nullptr, path, temp_vda, kOutputCreator, 0, 1, 1, 0.001f, OUT_DXF) == 1;
      }
      std::printf("stage save %.6f\ncount written %d\ncount model_triangles %" PRId64 "\npeak_mb %.1f\n",
                  seconds(t, Clock::now()), written, model_triangle_count(), peak_mb());
      std::printf("stage total %.6f\n", seconds(start, Clock::now()));
    }
    doc.OnCloseDocument();
  }
  if (end_run(opened, file)) return 1;
  return written ? 0 : 1;
}

// --delete-errors KIND FILE OUT: Delete Errors of the kind on the whole model.
int delete_errors_bench(const char* kind, const char* file, const char* out, Clock::time_point start) {
  struct Kind {
    const char* name;
    int command;
  };
  constexpr Kind kKinds[] = {{"dup", ID_DEL_STL_DUPL},   {"olap", ID_DEL_STL_OLAPS},
                             {"inters", ID_DEL_STL_INTERS}, {"edge", ID_DEL_STL_3EDGE},
                             {"inv", ID_DEL_STL_INV_NRM}, {"all", ID_DEL_STL_ALL}};
  int command = 0;
  for (const Kind& k : kKinds)
    if (std::strcmp(k.name, kind) == 0) command = k.command;
  if (!command) {
    std::fprintf(stderr, "openbench: the kind is dup, olap, inters, edge, inv or all, not '%s'\n", kind);
    return 2;
  }
  BenchTempFolder scratch;
  if (!scratch.ok() || !bench_services()) return 1;
  int written = 0;
  const int opened = with_open_document(file, [&] {
    auto t = Clock::now();
    SetOperationTabs(1, 0);
    std::printf("stage verify %.6f\ncount model_triangles_before %" PRId64 "\n", seconds(t, Clock::now()),
                model_triangle_count());
    // The ROOT selected: every triangle model.
    select_nodes({model_list_head});
    t = Clock::now();
    RunErrorTriangleCommand(command);
    std::printf("stage delete_errors %.6f\n", seconds(t, Clock::now()));
    t = Clock::now();
    written = output_model_file(model_list_head, std::filesystem::absolute(out), OUT_STL_BINARY) != 0;
    std::printf("stage save %.6f\ncount written %d\ncount model_triangles %" PRId64 "\n",
                seconds(t, Clock::now()), written, model_triangle_count());
  });
  if (end_run(opened, file)) return 1;
  std::printf("stage total %.6f\npeak_mb %.1f\n", seconds(start, Clock::now()), peak_mb());
  return written ? 0 : 1;
}

// --dump FILE: the QNR dump of the opened model in the private temporary folder.
int dump_bench(const char* file) {
  if (!temp_dir_init() || !bench_services()) return 1;
  int written = 0;
  const int opened = with_open_document(file, [&] {
    const auto t = Clock::now();
    std::filesystem::path path;
    written = dump_qnr_blocks("RVdump", model_buffer, &path);
    std::printf("stage dump %.6f\ncount written %d\n", seconds(t, Clock::now()), written);
    if (written) std::printf("dump %s\n", path.c_str());
  });
  if (end_run(opened, file)) return 1;
  return written ? 0 : 1;
}

int main(int argc, char** argv) {
  const auto start = Clock::now();
  bench_open_catalogue(argv[0]);
  // --kept or --full first: the Verifies' kept results on or off.
  if (argc >= 2 && (std::strcmp(argv[1], "--kept") == 0 || std::strcmp(argv[1], "--full") == 0)) {
    g_kept_forced = std::strcmp(argv[1], "--kept") == 0 ? 1 : 0;
    argv[1] = argv[0];
    ++argv;
    --argc;
  }
  if (const char* v = std::getenv("OPENBENCH_PATCHED"); v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "0") == 0))
    kept_results_patch_reuse(v[0] == '1');
  // --patched next: a Verify also keeps objects with faces joined since.
  if (argc >= 2 && std::strcmp(argv[1], "--patched") == 0) {
    kept_results_patch_reuse(true);
    argv[1] = argv[0];
    ++argv;
    --argc;
  }
  if (argc == 3 && std::strcmp(argv[1], "--jewelry-list") == 0) {
    std::string list;
    const int ran = jewelry_db().GetJewelryValues1(argv[2], &list);
    std::printf("%s\n", list.c_str());
    return ran ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--edit") == 0) return edit_bench(argv[2], start);
  if (argc == 4 && std::strcmp(argv[1], "--edge-line") == 0) return edge_line_bench(argv[2], argv[3], start);
  if (argc == 3 && std::strcmp(argv[1], "--auto-repair") == 0) return auto_repair_bench(argv[2], start);
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--fill-gaps") == 0)
    return fill_gaps_bench(argv[2], FillGapsSaves{argc == 4 ? argv[3] : nullptr}, start);
  if (argc == 4 && std::strcmp(argv[1], "--fill-gaps-only") == 0)
    return fill_gaps_bench(argv[2], FillGapsSaves{argv[3], true}, start);
  if (argc == 4 && std::strcmp(argv[1], "--fill-gaps-stages") == 0)
    return fill_gaps_bench(argv[2], FillGapsSaves{nullptr, false, argv[3]}, start);
  if (argc == 5 && std::strcmp(argv[1], "--verify-twice") == 0)
    return verify_twice_bench(argv[2], argv[3], argv[4], start);
  if (argc == 3 && std::strcmp(argv[1], "--verify") == 0) return verify_bench(argv[2], start);
  if (argc == 8 && std::strcmp(argv[1], "--ring-cnc") == 0) return ring_cnc_bench(argv, start);
  if (argc == 9 && std::strcmp(argv[1], "--groove") == 0) return groove_bench(argv, start);
  if (argc == 4 && std::strcmp(argv[1], "--save") == 0) return save_bench(argv[2], argv[3], start);
  if (argc == 5 && std::strcmp(argv[1], "--delete-errors") == 0)
    return delete_errors_bench(argv[2], argv[3], argv[4], start);
  if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) return dump_bench(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--operation-mode") == 0) {
    const std::string m = argv[2];
    if (m != "1" && m != "2" && m != "3") {
      std::fprintf(stderr, "openbench: the operation mode is 1, 2 or 3, not '%s'\n", argv[2]);
      return 2;
    }
    return operation_mode_bench(m[0] - '0', argv[3], start);
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: openbench [--edit | --fill-gaps | --auto-repair | --verify | --operation-mode 1|2|3 | --edge-line X,Y,Z] FILE\n"
                 "       openbench --fill-gaps FILE OUT\n"
                 "       openbench --fill-gaps-only FILE OUT\n"
                 "       openbench --fill-gaps-stages FILE PREFIX\n"
                 "       openbench --verify-twice FILE OUT1 OUT2\n"
                 "       openbench --ring-cnc KIND TYPE POINTS STEP FILE OUT\n"
                 "       openbench --groove AXIS CROSS SAMPLE N FILE CURVE OUT\n"
                 "       openbench --save FILE OUT\n"
                 "       openbench --delete-errors dup|olap|inters|edge|inv|all FILE OUT\n"
                 "       openbench --dump FILE\n"
                 "       openbench --jewelry-list TYPE\n");
    return 2;
  }
  model_init();
  texture_cache_install();
  model_block_init();
  UnitsAnswers answers;
  set_doc_dialogs(&answers);
  int r = 0;
  double open_s = 0;
  std::size_t nodes = 0;
  std::int64_t triangles = 0;
  float box[6];
  bool has_box = false;
  {
    CShellDoc doc;
    doc.OnNewDocument();
    const auto t0 = Clock::now();
    r = doc.OpenInFolder(std::filesystem::absolute(argv[1]).string());
    open_s = seconds(t0, Clock::now());
    nodes = model_list_count();
    triangles = model_triangle_count();
    if (model_triangle_box(box)) has_box = true;
    doc.OnCloseDocument();
  }
  set_doc_dialogs(nullptr);
  if (r != 1) {
    std::fprintf(stderr, "openbench: cannot open %s\n", argv[1]);
    return 1;
  }
  const OpenStageTimes& st = last_open_stage_times();
  std::printf("stage read %.6f\nstage merge %.6f\nstage tree %.6f\nstage fit %.6f\nstage redraw %.6f\n", st.read,
              st.merge, st.tree, st.fit, st.redraw);
  std::printf("stage open %.6f\nstage total %.6f\ncount tree_nodes %zu\ncount model_triangles %" PRId64
              "\npeak_mb %.1f\n",
              open_s, seconds(start, Clock::now()), nodes, triangles, peak_mb());
  if (has_box)
    std::printf("box %.9g %.9g %.9g %.9g %.9g %.9g\n", box[0], box[1], box[2], box[3], box[4], box[5]);
  return 0;
}
