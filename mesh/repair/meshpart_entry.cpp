#include "mesh/repair/meshpart_entry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/repair/face_groups.h"
#include "mesh/repair/meshpart_steps.h"
#include "mesh/polygon.h"
#include "mesh/stl_stream.h"
#include "mesh/tolerance.h"
#include "mesh/tool_messages.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"
#include "util/getopt.h"

namespace {

constexpr const char* kOptionLetters = "a:b:d:f:h:l:m:n:o:p:t:F:H:K:O:P:V:W:6:";
// Programs that can start the tool, by -6 letter (position 1 to 8).
constexpr const char* kStarterLetters = "rvbmesox";
constexpr double kPi = 3.1415927;
constexpr double kDefaultDraft = 1.0;
constexpr double kDefaultDraftSin = 0.017452;
constexpr double kPartingAreaCos = 0.9659;  // 15 degrees
constexpr double kAreaCos = 0.7071;         // 45 degrees

void info(const std::string& text) { meshpart_message(3, text); }
void warn(const std::string& text) { meshpart_message(10, text); }

// The program-wide values -m and -K change, as they were before the run.
struct SavedValues {
  bool tolerance_saved = false;
  float tolerance = 0.0f;
  bool kill_saved = false;
  double kill = 0.0;
};
SavedValues g_saved;

void set_point_tolerance(float value) {
  if (!g_saved.tolerance_saved) {
    g_saved.tolerance_saved = true;
    g_saved.tolerance = point_tolerance;
  }
  point_tolerance = value;
}

void set_kill_value(double value) {
  if (!g_saved.kill_saved) {
    g_saved.kill_saved = true;
    g_saved.kill = coordinate_limit;
  }
  coordinate_limit = value;
}

void restore_values() {
  if (g_saved.tolerance_saved) point_tolerance = g_saved.tolerance;
  if (g_saved.kill_saved) coordinate_limit = g_saved.kill;
  g_saved = SavedValues{};
}

bool progress(int percent) { return print_progress_percent(0, percent, tool_progress) != 0; }

MeshpartOutFormat out_format_of(char c) {
  return c == 'a' ? MeshpartOutFormat::ascii : MeshpartOutFormat::binary;
}

// The format an output name's extension gives (none when neither).
MeshpartOutFormat format_by_extension(const std::string& ext) {
  if (ext == ".stl") return MeshpartOutFormat::binary;
  if (ext == ".astl") return MeshpartOutFormat::ascii;
  return MeshpartOutFormat::none;
}

// Like the input: binary for binary or detected input, ASCII for ASCII.
MeshpartOutFormat format_like_input(MeshpartInFormat in) {
  if (in == MeshpartInFormat::ascii) return MeshpartOutFormat::ascii;
  if (in == MeshpartInFormat::binary || in == MeshpartInFormat::detect)
    return MeshpartOutFormat::binary;
  return MeshpartOutFormat::none;
}

const char* extension_of(MeshpartOutFormat f) { return f == MeshpartOutFormat::ascii ? ".astl" : ".stl"; }

// One option's value into the state; false after the argument error.
bool take_option(MeshpartState* st, int letter, const char* arg) {
  const char l = static_cast<char>(letter);
  const char* a = arg ? arg : "";
  double real = 0.0;
  int whole = 0;
  auto bad = [&]() {
    meshpart_argument_error(l, a);
    return false;
  };
  switch (letter) {
    case 'a':
      if (!parse_whole_real(a, &st->angle)) return bad();
      st->opt_a = true;
      return true;
    case 'b':
      if (!parse_whole_real(a, &real) || std::fabs(real) > 2147483647.0) return bad();
      st->split_side = static_cast<int>(real);
      st->opt_b = true;
      return true;
    case 'd':
      if (!parse_whole_real(a, &st->draft)) return bad();
      st->opt_d = true;
      return true;
    case 'l':
    case 'n':
      if (!parse_whole_real(a, &real) || std::fabs(real) > 2147483647.0) return bad();
      (letter == 'l' ? st->max_level : st->leaf_length) = static_cast<int>(real);
      (letter == 'l' ? st->opt_l : st->opt_n) = true;
      return true;
    case 'm':
      if (!parse_whole_real(a, &st->merge_tolerance)) return bad();
      if (const std::string bound = merge_distance_bound_text(st->merge_tolerance); !bound.empty()) {
        meshpart_message(11, bound);
        return false;
      }
      st->opt_m = true;
      return true;
    case 'K':
      if (!parse_whole_real(a, &st->kill_value)) return bad();
      st->opt_K = true;
      return true;
    case 't':
      if (!parse_whole_int(a, &whole)) return bad();
      st->separation_type = whole;
      st->opt_t = true;
      return true;
    case 'V':
      if (!parse_whole_int(a, &whole)) return bad();
      st->verbosity = whole;
      st->opt_V = true;
      return true;
    case 'f':
      st->in_name = a;
      st->opt_f = true;
      return true;
    case 'h':
      st->border_name = a;
      st->opt_h = true;
      if (st->border_format == MeshpartBorderFormat::none) st->border_format = MeshpartBorderFormat::vdafs;
      return true;
    case 'o':
      st->out_name = a;
      st->opt_o = true;
      return true;
    case 'p':
      st->problem_name = a;
      st->opt_p = true;
      return true;
    case 'F':
      if (a[0] == 'a') st->in_format = MeshpartInFormat::ascii;
      else if (a[0] == 'b') st->in_format = MeshpartInFormat::binary;
      else return bad();
      return true;
    case 'H':
      if (a[0] == 'c') st->border_format = MeshpartBorderFormat::tessra;
      else if (a[0] == 'v') st->border_format = MeshpartBorderFormat::vdafs;
      else return bad();
      return true;
    case 'O':
    case 'P':
      if (a[0] != 'a' && a[0] != 'b') return bad();
      (letter == 'O' ? st->out_format : st->problem_format) = out_format_of(a[0]);
      return true;
    case '6': {
      const char* at = a[0] ? std::strchr(kStarterLetters, a[0]) : nullptr;
      st->starter = at ? static_cast<int>(at - kStarterLetters) + 1 : 0;
      return true;
    }
    default:  // -W and what the parser reported itself
      return true;
  }
}

// One summary row: the letter after four blanks, the argument type centred in
// columns 6 to 20, the description from column 23.
std::string summary_row(char letter, const char* type, const char* text) {
  std::string row = "    ";
  row += letter;
  const int width = 15;
  const int len = static_cast<int>(std::strlen(type));
  const int left = std::max(0, (width - len) / 2);
  row.append(static_cast<std::size_t>(left), ' ');
  row += type;
  if (row.size() < 22) row.append(22 - row.size(), ' ');
  else row += ' ';
  row += text;
  return row + "\n";
}

// Steps 3 to 5 of a run: progress window, face set, abort hook.
bool run_start(MeshContext* ctx) {
  file_progress_set_title("");
  file_progress_set_label("Processing STL model");
  file_progress_show();
  progress_set_percent(0);
  face_set_free(&meshpart_faces());
  meshpart_params = ctx && ctx->run_state ? ctx->run_state->params : nullptr;
  tool_abort_hook(meshpart_state().name.c_str());
  return progress(1);
}

}  // namespace

namespace {
// The faces and the grouping's program-wide values.
void reset_faces() {
  face_set_free(&meshpart_faces());
  face_pass = 0;
  face_seed_test = nullptr;
  face_grow_test = nullptr;
  border_face = 0;
}
}  // namespace

void meshpart_run_reset() {
  reset_faces();
  meshpart_state_reset();
}

int meshpart_argument_error(char letter, const char* argument) {
  meshpart_message(11, std::string("error in argument \"") + (argument ? argument : "") +
                           "\" in option -" + letter + ".");
  return 0;
}

int meshpart_check_tolerance(double value, double limit, const char* unit, char letter) {
  if (value < 0.0) {
    meshpart_message(11, std::string("tolerance (-") + letter + ") must be positive.");
    return 0;
  }
  if (value <= limit) {
    char number[64];
    std::snprintf(number, sizeof number, "%lf", value);
    warn(std::string("tolerance ") + number + (unit ? unit : "") + " specified with -" + letter +
         " is too low?");
  }
  return 1;
}

std::string meshpart_option_summary() {
  const std::string rule = "  " + std::string(70, '-') + "\n";
  std::string s = rule + "  Short Description of Available Options In Alphabetical Order:\n" + rule + "\n";
  s += "  option  arg.type        description\n";
  s += "  ------  --------    -------------------\n";
  s += summary_row('a', "0.0<=a<=180", "Angle tolerance.");
  s += summary_row('b', "[0,1]", "Split at top = 0, bottom = 1.");
  s += summary_row('d', "0.0<d", "Draft angle.");
  s += summary_row('f', "<file>", "The input file.");
  s += summary_row('h', "<file>", "Specifies the face border polygon file name.");
  s += summary_row('l', "l>0", "Maximum level of the CELL tree.");
  s += summary_row('m', "m>0.0", "Points merge tolerance (default 0.001).");
  s += summary_row('n', "n>0", "Lenght of the object list in one CELL node.");
  s += summary_row('o', "<file>", "Specifies the output file.");
  s += summary_row('p', "<file>", "Separate output file for problem triangles.");
  s += summary_row('t', "[0,1,2]", "Separation type, edges = 0, faces = 1, ok part = 2,");
  s += std::string(22, ' ') + "parting = 3.\n";
  s += summary_row('H', "[cv]", "Face border polygon file type.");
  s += summary_row('F', "[ab]", "Input file type.");
  s += summary_row('K', "-", "Kill value for triangle coordinates.");
  s += summary_row('O', "[abw]", "Output file type.");
  s += summary_row('P', "[ab]", "Problem triangle output file type.");
  s += summary_row('V', "V>=0", "Verbosity.");
  const std::string starters = std::string("[") + kStarterLetters + "]";
  s += "\t6";
  const int left = std::max(0, (15 - static_cast<int>(starters.size())) / 2);
  s.append(static_cast<std::size_t>(left), ' ');
  s += starters + "  The program that started the bg tool\n";
  return s;
}

int meshpart_parse_options(int argc, char* argv[], MeshpartState* st, int open_files) {
  if (!st) return 0;
  for (;;) {
    const int c = util_getopt(argc, argv, kOptionLetters);
    if (c == -1) break;
    if (c == '?') continue;  // reported by the parser
    if (!take_option(st, c, util_optarg)) return 0;
  }
  if (st->verbosity == 0) {
    const std::string summary = meshpart_option_summary();
    std::fputs(summary.c_str(), stderr);
    std::fflush(stderr);
    return 1;
  }
  info(std::string("id = ") + kMeshpartVersion + ".");
  info("apparently running from " + st->name + ".");
  st->name = "meshpart";
  if (!meshpart_check_options(st)) return 0;
  return meshpart_file_setup(st, open_files);
}

int meshpart_check_options(MeshpartState* st) {
  if (st->opt_m && !meshpart_check_tolerance(st->merge_tolerance, 0.0, "mm", 'm')) return 0;
  return 1;
}

std::string name_extension_of(const MeshpartState* st, int which, int max_length) {
  const std::string& name = which == 0 ? st->in_name : st->out_name;
  std::size_t dot = std::string::npos;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '.') dot = i;
    else if (name[i] == '/') dot = std::string::npos;
  }
  if (dot == std::string::npos) return {};
  const std::size_t len = name.size() - dot;
  if (len < 1 || static_cast<int>(len) > max_length) return {};
  return name.substr(dot);
}

int format_chosen(int kind, const MeshpartState* st) {
  switch (kind) {
    case 0: return st->in_format == MeshpartInFormat::ascii || st->in_format == MeshpartInFormat::binary;
    case 1: return st->out_format != MeshpartOutFormat::none;
    case 2: return st->problem_format != MeshpartOutFormat::none;
    default: return 0;
  }
}

int meshpart_file_setup(MeshpartState* st, int open_files) {
  if (!st->opt_t) {
    st->separation_type = 0;
    st->opt_t = true;
  }
  if (!st->opt_m) {
    st->merge_tolerance = point_tolerance;
    st->opt_m = true;
    char text[96];
    std::snprintf(text, sizeof text, "default %1.6f point merge tolerance used.", st->merge_tolerance);
    warn(text);
  } else if (st->merge_tolerance == 0.0) {
    warn("0.0 point merge tolerance used.");
  }
  if (st->opt_K) set_kill_value(st->kill_value);
  if (st->opt_f && !format_chosen(0, st)) {
    const std::string ext = name_extension_of(st, 0, 5);
    if (ext.rfind(".stl", 0) == 0) st->in_format = MeshpartInFormat::detect;
    else if (ext == ".astl") st->in_format = MeshpartInFormat::ascii;
  }
  if (!open_files) return 1;
  if (!format_chosen(0, st) && st->in_format != MeshpartInFormat::detect) {
    st->in_format = MeshpartInFormat::detect;
    warn("input file format is assumed to be STL");
  }
  const std::string out_ext = name_extension_of(st, 1, 5);
  if (st->opt_o && !format_chosen(1, st)) st->out_format = format_by_extension(out_ext);
  if (!format_chosen(1, st)) st->out_format = format_like_input(st->in_format);
  if (st->opt_p && !format_chosen(2, st)) st->problem_format = format_by_extension(out_ext);
  if (!format_chosen(2, st)) st->problem_format = format_like_input(st->in_format);
  if (st->opt_f) {
    std::FILE* f = nullptr;
    const char* ext = st->in_format == MeshpartInFormat::ascii ? ".astl" : ".stl";
    if (!tool_open_file(st->in_name, &f, "rb", ext)) return 0;
    st->in_file = f;
  } else {
    st->in_name = "<stdin>";
  }
  if (st->opt_o) name_strip_extension(st->out_name, extension_of(st->out_format));
  else st->out_name = "<stdout>";
  if (st->opt_p) name_strip_extension(st->problem_name, extension_of(st->problem_format));
  else st->problem_name = "<stdout>";
  if (st->opt_h) {
    std::FILE* f = nullptr;
    const char* ext = st->border_format == MeshpartBorderFormat::tessra ? ".tsr" : ".vda";
    if (!tool_open_file(st->border_name, &f, "wb", ext)) return 0;
    st->border_file = f;
  }
  return 1;
}

int meshpart_defaults(int open_streams) {
  MeshpartState& st = meshpart_state();
  MeshContext* ctx = meshpart_context;
  SeparationParams* params = ctx && ctx->run_state ? ctx->run_state->params : meshpart_params;
  if (!st.opt_b) st.split_side = 0;
  double area_cos = st.separation_type == 3 ? kPartingAreaCos : kAreaCos;
  if (st.opt_a) {
    area_cos = std::cos(st.angle * kPi / 180.0);
  } else {
    warn(st.separation_type == 3 ? "using default -a 15 degrees for parallel area check.\n"
                                 : "using default -a 45 degrees for parallel area check.\n");
  }
  double draft_sin = kDefaultDraftSin;
  if (st.opt_d) {
    draft_sin = std::sin(st.draft * kPi / 180.0);
  } else {
    char text[96];
    std::snprintf(text, sizeof text, "using default -d %f degrees for draft.\n", kDefaultDraft);
    warn(text);
  }
  if (params) {
    params->area_cos = area_cos;
    params->draft_sin = draft_sin;
  }
  if (st.opt_t) {
    static const char* const kTypes[] = {
        "only face boders outputted with option -t %d\n",
        "all faces separated with option -t %d\n",
        "ok, overlapping and duplicate faces separated with option -t %d\n",
        "parting elements separated with option -t %d\n",
    };
    if (st.separation_type >= 0 && st.separation_type <= 3)
      warn(tool_format(kTypes[st.separation_type], st.separation_type));
  }
  if (st.opt_m) {
    set_point_tolerance(static_cast<float>(st.merge_tolerance));
    if (st.merge_tolerance >= 0.005)
      warn(tool_format("value %1.4f for point merge distance (-m) is large, may cause errors in the model",
                       st.merge_tolerance));
  }
  tool_tree_limits(ctx, st.opt_l, st.max_level, st.opt_n, st.leaf_length);
  if (!open_streams) return 1;
  auto make = [&](StlStream** slot, std::FILE* file, int format, int direction) {
    *slot = stl_stream_new();
    if (!*slot) return false;
    stl_stream_set(*slot, STL_OPT_FILE, file);
    stl_stream_set(*slot, STL_OPT_FORMAT, &format);
    stl_stream_set(*slot, STL_OPT_DIRECTION, &direction);
    if (direction == STL_WRITING) stl_stream_set(*slot, STL_OPT_NAME, kMeshpartVersion);
    else stl_stream_set(*slot, STL_OPT_PROGRESS, reinterpret_cast<const void*>(&meshpart_read_progress));
    return true;
  };
  if (st.in_format != MeshpartInFormat::none) {
    const int f = st.in_format == MeshpartInFormat::ascii    ? STL_FORMAT_TEXT
                  : st.in_format == MeshpartInFormat::binary ? STL_FORMAT_BINARY
                                                             : STL_FORMAT_DETECT;
    if (!make(&st.in_stream, st.in_file, f, STL_READING)) return meshpart_failed("initialize the STL input");
  }
  auto out_code = [](MeshpartOutFormat f) { return f == MeshpartOutFormat::ascii ? STL_FORMAT_TEXT : STL_FORMAT_BINARY; };
  if (st.out_format != MeshpartOutFormat::none &&
      !make(&st.out_stream, st.out_file, out_code(st.out_format), STL_WRITING))
    return meshpart_failed("initialize the STL output");
  if (st.problem_format != MeshpartOutFormat::none && st.problem_file &&
      !make(&st.problem_stream, st.problem_file, out_code(st.problem_format), STL_WRITING))
    return meshpart_failed("initialize the STL output");
  return 1;
}

void meshpart_close_files(int close) {
  MeshpartState& st = meshpart_state();
  if (close) {
    if (st.out_stream && st.out_format != MeshpartOutFormat::none) stl_stream_close(st.out_stream);
    st.out_stream = nullptr;
    if (st.problem_stream) stl_stream_close(st.problem_stream);
    st.problem_stream = nullptr;
    if (st.in_stream) stl_stream_close(st.in_stream);
    st.in_stream = nullptr;
    if (st.in_file && st.in_file != stdin) std::fclose(st.in_file);
    st.in_file = stdin;
    if (st.out_file) {
      std::fflush(st.out_file);
      if (st.out_file != stdout) std::fclose(st.out_file);
    }
    st.out_file = stdout;
    std::FILE*& last = st.border_file && st.border_file != stdout ? st.border_file : st.spare_file;
    if (last) {
      std::fflush(last);
      if (last != stdout && last != stderr) std::fclose(last);
    }
    last = stdout;
  }
  util_getopt_reset();
}

int meshpart_print_ranges(const float* box) {
  char text[256];
  std::snprintf(text, sizeof text, "ranges of object are X=(%.1f,%.1f) Y=(%.1f,%.1f) Z=(%.1f,%.1f)",
                static_cast<double>(box[0]), static_cast<double>(box[3]), static_cast<double>(box[1]),
                static_cast<double>(box[4]), static_cast<double>(box[2]), static_cast<double>(box[5]));
  info(text);
  std::snprintf(text, sizeof text, "extents are X=%.2f Y=%.2f Z=%.2f",
                static_cast<double>(box[3] - box[0]), static_cast<double>(box[4] - box[1]),
                static_cast<double>(box[5] - box[2]));
  info(text);
  return 1;
}

namespace {

// Steps 1 and 2 of the entries: context, options, defaults.
bool run_setup(int argc, char* argv[]) {
  if (!mesh_context_alloc(1, &meshpart_context)) return false;
  MeshpartState& st = meshpart_state();
  st.name = argc > 0 && argv && argv[0] ? argv[0] : "";
  if (!meshpart_parse_options(argc, argv, &st, 0)) return false;
  return meshpart_defaults(0) != 0;
}

}  // namespace

MeshContext* meshpart_run_list(TriCell* list, int count, const float* box, bool views) {
  MeshContext* ctx = meshpart_context;
  if (!ctx) return nullptr;
  if (!progress(10)) return nullptr;
  info(tool_format("%1d triangles read.", count));
  if (count <= 0) return nullptr;
  meshpart_print_ranges(box);
  info("initializing data structures.");
  int err = 0;
  if (!mesh_tree_fill(list, static_cast<uint32_t>(count), box, &err, ctx)) return nullptr;
  faces_set_plane_tolerances(box);  // from this model alone
  if (!progress(20)) return nullptr;
  info("constructing the topology information.");
  if (!meshpart_topology(&err, ctx)) return nullptr;
  if (views) {
    SeparationParams* params = ctx->run_state->params;
    if (!meshpart_group_faces(params, &meshpart_faces(), &err, ctx)) return nullptr;
    if (!meshpart_merge_faces(params, &meshpart_faces(), &err, ctx)) return nullptr;
    if (!faces_unlink_creases(params, &meshpart_faces(), ctx)) return nullptr;
  }
  if (!progress(90)) return nullptr;
  return ctx;
}

namespace {

// The triangles of every POLYHD child of a GROUP into *list.
bool collect_group(const int32_t* group, TriCell** list, int* count, float* box, MeshContext* ctx) {
  box_init_empty(box);
  int32_t ids = 0;
  int err = 0;
  if (!mesh_add_record_triangles(list, box, &ids, &err, ctx, group, nullptr)) return false;
  *count = trilist_length(*list);
  return true;
}

// New triangles copying every triangle of a collection's context.
bool collect_collection(const int32_t* record, TriCell** list, int* count, float* box, MeshContext* ctx) {
  MeshContext* own = mesh_context_from_handle(get_record_word26_ptr(record));
  if (!own || !own->tree) return false;
  ++own->visit_stamp;
  TriCell* found = nullptr;
  int n = 0;
  if (!tree_collect_all(own->tree, &found, &n, own)) {
    trilist_free(&found, own);
    return false;
  }
  if (!found) return false;
  int err = 0;
  const bool ok = trilist_clone(found, count, list, &err, ctx) != 0;
  trilist_free(&found, own);
  if (!ok) return false;
  box_init_empty(box);
  trilist_box(*list, box);
  *count = trilist_length(*list);
  return true;
}

MeshContext* run_record(int argc, char* argv[], const int32_t* record, bool views) {
  if (!run_setup(argc, argv)) return nullptr;
  MeshContext* ctx = meshpart_context;
  if (!run_start(ctx)) return nullptr;
  TriCell* list = nullptr;
  int count = 0;
  float box[6];
  bool ok = false;
  if (record && rec_subtype(record) == GROUP) ok = collect_group(record, &list, &count, box, ctx);
  else if (views && record && rec_subtype(record) == ICKTXT)
    ok = collect_collection(record, &list, &count, box, ctx);
  MeshContext* result = ok ? meshpart_run_list(list, count, box, views) : nullptr;
  trilist_free(&list, ctx);
  return result;
}

}  // namespace

MeshContext* meshpart_run(int argc, char* argv[], const int32_t* group) {
  return run_record(argc, argv, group, false);
}

MeshContext* meshpart_run_views(int argc, char* argv[], const int32_t* record) {
  return run_record(argc, argv, record, true);
}

MeshContext* meshpart_attach(const char* name, MeshContext* ctx) {
  if (name) {
    const std::string first(name, std::strcspn(name, " \t"));
    if (!first.empty()) meshpart_state().name = first;
  }
  meshpart_context = ctx;
  return run_start(ctx) ? ctx : nullptr;
}

void meshpart_close_progress() { file_progress_hide(); }

void meshpart_release() {
  reset_faces();
  // At once when nothing else holds the pools' objects.
  if (meshpart_context) mesh_context_drop(meshpart_context);
  meshpart_context = nullptr;
  meshpart_params = nullptr;
  meshpart_close_files(0);
  meshpart_close_progress();
  restore_values();
}
