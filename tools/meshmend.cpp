// meshmend: the verify/repair tool as a program, for Auto Repair and batch use.
//
//   meshmend -f INPUT.stl [-o OUTPUT.stl] [-O a|b] [options of the tool]
//
// A thin main over the in-process run: the options are parsed as the run
// parses them, -f is read as STL (-F a or b, else by content), the run's steps
// go as the drivers call them (verify with -2 or -u 2, else repair), and the
// run's triangles are written to -o (binary unless -O a) through a new file in
// the same folder that is renamed over the target once it is complete. With
// -p the triangles the repair added are listed in error-triangle files, and
// outside Auto Repair (-u 1) the erroneous ones go to such files instead of
// the output (model/ops/repair_report.h; ASCII with -P a); with -h the gaps left
// open, turned input triangles and inconsistent and multiple edges go to a
// VDA-FS error report, with -c to a VDA-FS error file that adds the outlines
// of the erroneous triangles.
// Exit status 0 on success, 1 on failure (the reason is on the error stream).
//
// With -e D the input surface (an exchange file or STL, told by its content)
// is extruded instead into a closed solid D thick along its normals, with -5
// from -D to +D, and written to -o in the input's format (binary STL with
// -O b).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "mesh/indexed_mesh.h"
#include "mesh/mesh_context.h"
#include "mesh/repair/repair_job.h"
#include "mesh/repair/repair_options.h"
#include "mesh/repair/repair_run.h"
#include "mesh/stl_stream.h"
#include "mesh/surface_extrude.h"
#include "mesh/topology.h"
#include "mesh/tool_messages.h"
#include "mesh/triangles.h"
#include "mesh/tree_walk.h"
#include "mesh/trilist_io.h"
#include "model/ops/model_init.h"
#include "model/ops/repair_report.h"
#include "tools/tool_main.h"

namespace {

namespace fs = std::filesystem;

void error(const std::string& text) { meshmend_message(11, text); }

void no_access(const char* mode, const std::string& name, int err) {
  error("unable to access (mode:" + std::string(mode) + ") \"" + name + "\" (" +
        file_error_text(err) + ")");
}

// The input stream: the name as given, else with ".stl".
std::FILE* open_input(const std::string& name, std::string* used) {
  int err = 0;
  std::FILE* f = open_regular_stream(name, nullptr, &err);
  *used = name;
  if (!f && err == ENOENT && !path_has_extension(name, ".stl")) {
    const std::string with = path_add_extension(name, ".stl");
    int err2 = 0;
    f = open_regular_stream(with, nullptr, &err2);
    if (f) *used = with;
  }
  if (!f) no_access("rb", name, err);
  return f;
}

// Reads the input into the run's triangle accumulator.
bool read_input(const RepairOptions& opts, MeshContext* ctx) {
  std::string path;
  std::FILE* f = open_input(opts.input_name, &path);
  if (!f) return false;
  std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
  StlStream* s = stl_stream_new();
  if (!s) {
    std::fclose(f);
    meshmend_error_exit(1);
    return false;
  }
  const int format = opts.in_format == MendInFormat::ascii    ? STL_FORMAT_TEXT
                     : opts.in_format == MendInFormat::binary ? STL_FORMAT_BINARY
                                                              : STL_FORMAT_DETECT;
  const int reading = STL_READING;
  stl_stream_set(s, STL_OPT_FILE, f);
  stl_stream_set(s, STL_OPT_FORMAT, &format);
  stl_stream_set(s, STL_OPT_DIRECTION, &reading);
  int err = 0;
  const bool ok = meshmend_read_stl(s, opts.max_triangles, &err, ctx) != 0;
  if (!ok && err == 5) {
    error("\"" + path + "\": " + stl_stream_error_detail(s));
  }
  stl_stream_close(s);
  std::fclose(f);
  if (!ok) {
    meshmend_error_exit(err == 1 ? 1 : 5);
    return false;
  }
  if (meshmend_run().acc_count <= 0) {
    error("no triangles in \"" + path + "\".");
    return false;
  }
  return true;
}

// Writes the triangles to the output through a new file beside it: those of
// the list, or every triangle of the run when all is set.
bool write_output(const RepairOptions& opts, const TriCell* list, bool all, MeshContext* ctx) {
  int e = 0;
  bool ok = false;
  if (all && opts.out_format != MendOutFormat::ascii) {
    // Every triangle of the tree, last first as the collecting walk lists them.
    std::vector<TopoTriangle*> tris;
    try {
      if (ctx && ctx->tree) {
        if (!tree_triangles_in_walk_order(ctx->tree, tris, ctx)) throw std::bad_alloc();
        std::reverse(tris.begin(), tris.end());
      }
    } catch (const std::bad_alloc&) {
      meshmend_error_exit(1);
      return false;
    }
    ok = write_binary_stl_file(opts.output_name, tris.data(), tris.size(), "meshmend", &e) != 0;
  } else {
    // On cells of one block that borrow the tree's references.
    std::vector<TriCell> own;
    if (all && ctx && ctx->tree) {
      try {
        own.reserve(ctx->tri_count);
        tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
          own.push_back({r, nullptr});
          return true;
        });
      } catch (const std::bad_alloc&) {
        meshmend_error_exit(1);
        return false;
      }
      for (std::size_t i = 1; i < own.size(); ++i) own[i].next = &own[i - 1];
    }
    const TriCell* cells = all ? (own.empty() ? nullptr : &own.back()) : list;
    ok = write_stl_file(opts.output_name, cells, opts.out_format == MendOutFormat::ascii,
                        "meshmend", &e) != 0;
  }
  if (!ok) {
    no_access("wb", opts.output_name, e);
    meshmend_error_exit(4);
    return false;
  }
  return true;
}

// The error-triangle files of -p; *kept gets the triangles that stay in the
// output.
bool write_error_files(const RepairOptions& opts, int run_mode, TriCell** kept, MeshContext* ctx) {
  int e = 0;
  if (!write_error_triangle_files(opts.error_tri_name, opts.err_format == MendErrFormat::ascii,
                                  run_mode, ctx, kept, nullptr, &e)) {
    no_access("wb", opts.error_tri_name, e);
    meshmend_error_exit(4);
    return false;
  }
  return true;
}

// The error report of -h: the gaps left open.
bool write_report(const RepairOptions& opts, int32_t input_ids, MeshContext* ctx) {
  int gaps = 0;
  if (!write_gap_report(opts.gap_file, ctx, &gaps, input_ids)) {
    error("failed to write the error report \"" + opts.gap_file + "\".");
    meshmend_error_exit(23);
    return false;
  }
  return true;
}

// The error file of -c: the report's sets and the erroneous triangles.
bool write_errors(const RepairOptions& opts, int32_t input_ids, MeshContext* ctx) {
  if (!write_error_file(opts.error_file, ctx, input_ids)) {
    error("failed to write the error file \"" + opts.error_file + "\".");
    meshmend_error_exit(23);
    return false;
  }
  return true;
}

// The extrusion run of -e (and -5): surface in, solid out.
bool extrude_run(const RepairOptions& opts) {
  if (!opts.has('o') || opts.output_name.empty()) {
    error("no output file name (-o) given.");
    return false;
  }
  if (opts.out_format == MendOutFormat::ascii) {
    error("an extruded solid is written as binary STL or as an exchange file.");
    return false;
  }
  IndexedMesh surface;
  std::string text;
  if (!indexed_mesh_read(opts.input_name, MeshFileFormat::detect, false, 0.0, &surface, &text)) {
    error(text);
    return false;
  }
  const bool stl = opts.out_format == MendOutFormat::binary || !is_exchange_file(opts.input_name);
  const IndexedMesh solid = extrude_surface(surface, opts.extrude, opts.extrude_both);
  if (solid.triangle_count() == 0) {
    error("nothing to extrude (the distance -e is 0).");
    return false;
  }
  if (!indexed_mesh_write(opts.output_name, solid, stl, &text)) {
    error(text);
    return false;
  }
  return true;
}

int run(int argc, char** argv, MeshContext** ctx) {
  if (!meshmend_main(argc, argv, "meshmend", "Reading the model", ctx)) return 1;
  const RepairOptions& opts = repair_options();
  if (opts.verbosity == 0 && !opts.verify_only) return 0;  // the usage only
  if (!opts.has('f') || opts.input_name.empty()) {
    error("no input file name (-f) given.");
    return 1;
  }
  if (opts.has('e')) return extrude_run(opts) ? 0 : 1;
  if (opts.in_format != MendInFormat::none && opts.in_format != MendInFormat::ascii &&
      opts.in_format != MendInFormat::binary) {
    error("only STL input is read (-F a or -F b).");
    return 1;
  }
  const bool output = opts.has('o') && !opts.output_name.empty();
  if (output && opts.out_format != MendOutFormat::none && opts.out_format != MendOutFormat::ascii &&
      opts.out_format != MendOutFormat::binary) {
    error("only STL output is written (-O a or -O b).");
    return 1;
  }
  const bool report = opts.has('h') && !opts.gap_file.empty();
  const bool error_file = opts.has('c') && !opts.error_file.empty();
  if ((report || error_file) && opts.tessra) {
    error("only VDA-FS error reports are written (-H v).");
    return 1;
  }
  if (!read_input(opts, *ctx)) return 1;

  const int check = opts.has('C') ? 1 : 0;
  int err = 0;
  if (!meshmend_build_topology(check, 0, "Building the topology", "Checking intersections", &err,
                               *ctx)) {
    if (err) meshmend_error_exit(err);
    else meshmend_fail("build the topology");
    return 1;
  }
  // The input's triangles: ids up to the largest after the build.
  int32_t input_ids = 0;
  if (report || error_file)
    tree_walk_records((*ctx)->tree, *ctx, nullptr, [&](TriRecord* r) {
      input_ids = std::max(input_ids, r->topo->id);
      return true;
    });
  const bool verify = opts.verify_only || opts.run_mode == 2;
  if (verify) {
    if (!meshmend_check_triangles(1, "Verifying", "Checking intersections", *ctx)) {
      meshmend_fail("verify the model");
      return 1;
    }
  } else if (!meshmend_repair("Repairing", "Stitching gaps", "Filling gaps with surfaces",
                              "Filling gaps", check, "Checking intersections", check, *ctx)) {
    meshmend_fail("repair the model");
    return 1;
  }
  const int run_mode = opts.verify_only ? kRunModeVerify : opts.run_mode;
  const bool errors = opts.has('p') && !opts.error_tri_name.empty();
  TriCell* kept = nullptr;
  if (errors && !write_error_files(opts, run_mode, &kept, *ctx)) return 1;
  const bool written = !output || write_output(opts, kept, !errors, *ctx);
  trilist_free(&kept, *ctx);
  if (!written) return 1;
  if (report && !write_report(opts, input_ids, *ctx)) return 1;
  if (error_file && !write_errors(opts, input_ids, *ctx)) return 1;
  meshmend_job_finish();
  return 0;
}

}  // namespace

static int tool_body(int argc, char** argv) {
  model_init();
  MeshContext* ctx = nullptr;
  const int status = run(argc, argv, &ctx);
  meshmend_end();
  meshmend_context_free(ctx);
  return status;
}

int main(int argc, char** argv) { return tool_main("meshmend", argc, argv, tool_body); }
