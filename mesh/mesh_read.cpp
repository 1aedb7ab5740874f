#include "mesh/mesh_read.h"

#include <cstring>

#include "mesh/shells.h"
#include "mesh/stl_stream.h"
#include "mesh/tolerance.h"
#include "mesh/tool_messages.h"
#include "mesh/topology.h"
#include "mesh/tricolour.h"
#include "mesh/trilist_io.h"

namespace {

MeshpartState g_meshpart;

constexpr const char* kKernelErrors[] = {
    "error number 0",
    "memory end\n",
    "input error\n",
    "output error\n",
    "STL-file output error\n",
    "STL-file input error\n",
    "MOVIE-file output error\n",
    "MOVIE-file input error\n",
    "Wavefront-file output error\n",
    "Wavefront-file input error\n",
    "TSR-file output error\n",
    "TSR-file input error\n",
    "Leaf-file output error\n",
    "Leaf-file input error\n",
    "illegal bounding box\n",
    "unknown error(0)\n",
    "unknown error(1)\n",
    "unknown error(2)\n",
    "unknown error(3)\n",
    "unknown error(5)\n",
    "unknown error(6)\n",
};

bool g_read_stopped = false;  // the user stopped the running read

int read_progress(UtilStream* /*io*/, void* user) {
  int percent = stl_progress_percent(static_cast<StlStream*>(user));
  if (percent == 0) percent = 1;
  if (tool_progress(percent)) return 1;
  g_read_stopped = true;
  return 0;
}

// Closes the input file and stream of the separation tool's state.
void close_input(StlStream*& stream, std::FILE*& file) {
  if (stream) stl_stream_close(stream);
  stream = nullptr;
  if (file && file != stdin) std::fclose(file);
  file = stdin;
}

}  // namespace

MeshpartState& meshpart_state() { return g_meshpart; }
void meshpart_state_reset() { g_meshpart = MeshpartState{}; }

int mesh_context_alloc(int reset_state, MeshContext** ctx) {
  MeshContext* c = nullptr;
  if (reset_state) {
    c = mesh_context_new();
  } else {
    MeshpartState keep = g_meshpart;
    c = mesh_context_new();
    g_meshpart = std::move(keep);
  }
  if (ctx) *ctx = c;
  return c ? 1 : 0;
}

std::string kernel_error_text(int code) {
  if (code < 0 || code >= static_cast<int>(std::size(kKernelErrors)))
    return "error number " + std::to_string(code);
  return kKernelErrors[code];
}

void meshpart_message(int level, const std::string& text) {
  const std::string line = tool_message_line(g_meshpart.name, g_meshpart.verbosity, level, text);
  if (line.empty()) return;
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

int meshpart_failed(const std::string& what) {
  meshpart_message(11, "failed to " + what + ".");
  return 0;
}

int meshpart_error(int code) {
  std::string text = kernel_error_text(code);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  meshpart_message(11, text);
  return 0;
}

bool name_has_extension(const std::string& name, const char* extension) {
  return path_has_extension(name, extension);
}

void name_strip_extension(std::string& name, const char* extension) {
  if (!extension || !name_has_extension(name, extension)) return;
  name.resize(name.size() - std::strlen(extension));
}

std::string name_append_extension(const std::string& path, const char* extension) {
  return path_add_extension(path, extension);
}

int tool_open_file(const std::string& name, std::FILE** file, const char* mode,
                   const char* extension, std::string* path_used) {
  return open_with_extension(name, file, mode, extension, path_used, meshpart_message);
}

int mesh_read_stl_file(const std::string& path, MeshContext* ctx, int keep_colour,
                       int colour_convention, const float default_colour[3]) {
  if (!ctx) return 0;
  MeshpartState& st = g_meshpart;
  st.in_name = path;
  std::string opened;
  std::FILE* file = nullptr;
  if (!tool_open_file(path, &file, "rb", ".stl", &opened)) return 0;
  close_input(st.in_stream, st.in_file);
  st.in_file = file;

  // Text when "solid" and "facet" stand in the first 255 bytes.
  const bool text = is_ascii_stl_file(opened) == 1;

  st.in_stream = stl_stream_new();
  if (!st.in_stream) {
    close_input(st.in_stream, st.in_file);
    return meshpart_failed("initialize the STL input");
  }
  const int format = text ? STL_FORMAT_TEXT : STL_FORMAT_BINARY;
  const int direction = STL_READING;
  stl_stream_set(st.in_stream, STL_OPT_FILE, file);
  stl_stream_set(st.in_stream, STL_OPT_FORMAT, &format);
  stl_stream_set(st.in_stream, STL_OPT_DIRECTION, &direction);
  stl_stream_set(st.in_stream, STL_OPT_PROGRESS, reinterpret_cast<const void*>(&read_progress));
  stl_stream_set(st.in_stream, STL_OPT_ATTRIBUTE, &keep_colour);
  stl_stream_set(st.in_stream, STL_OPT_STORED_INT, &colour_convention);

  g_read_stopped = false;
  TriCell* list = nullptr;
  float box[6];
  int count = 0;
  int err = 0;
  // Without the file's colours every corner takes the default colour as it is made.
  const int read = trilist_read_stl(&list, box, 2147483647, &count, st.in_stream, nullptr, &err,
                                    ctx, keep_colour ? nullptr : default_colour);
  int stream_error = 0;
  stl_stream_get(st.in_stream, STL_Q_ERROR, &stream_error);
  bool ok = read && err == 0 && stream_error == 0 && !g_read_stopped;
  if (ok) {
    int tree_err = 0;
    if (!mesh_tree_build_list(static_cast<uint32_t>(count), box, &tree_err, ctx, list)) {
      meshpart_error(tree_err);
      ok = false;
    }
  }
  trilist_free(&list, ctx);
  close_input(st.in_stream, st.in_file);
  return ok ? 1 : 0;
}

int mesh_topology_pass(MeshContext* ctx, const float& tolerance) {
  if (!ctx) return 0;
  int err = 0;
  return topo_build(ctx->tree, &tolerance, ctx->run_state, &err, ctx);
}

int mesh_topology_update(int* err, MeshContext* ctx) {
  if (!ctx) return 0;
  int e = 0;
  const float tol = point_tolerance;
  int ok = topo_build(ctx->tree, &tol, ctx->run_state, &e, ctx);
  if (ok) {
    ShellArray shells{};
    ok = shells_build(0, &shells, &e, ctx);
    shells_free(&shells, ctx);
  }
  if (e && err) *err = 1;
  return ok;
}
