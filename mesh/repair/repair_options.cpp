#include "mesh/repair/repair_options.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "mesh/mesh_context.h"
#include "mesh/repair/repair_job.h"
#include "mesh/repair/repair_run.h"
#include "mesh/tolerance.h"
#include "mesh/tool_messages.h"
#include "util/getopt.h"

const char* const kMeshmendOptionLetters =
    "a:b:c:d:e:f:g:h:i:j:l:m:n:o:p:q:r:s:t:u:v:x:y:z:"
    "A:BC:DE:F:G:H:I:JK:M:NO:P:QR:S:TU:V:W:1:2356:7:";

namespace {

RepairOptions g_options;
double g_low_stitch = 0.01;

constexpr const char* kVersion = "MESHMEND version 5.3";
// Programs that can start the tool, by -6 letter (position 1 to 8): repair,
// verify, boolean, merge, extrude, split, offset, batch.
constexpr const char* kStarterLetters = "rvbmesox";
constexpr double kPi = 3.1415927;
constexpr double kTiny = 1.1920929e-7;  // 2^-23

void info(const std::string& text) { meshmend_message(3, text); }
void warn(const std::string& text) { meshmend_message(10, text); }
void error(const std::string& text) { meshmend_message(11, text); }

// A finite real number that uses the whole text (leading blanks allowed).
bool whole_real(const char* text, double* out) { return parse_whole_real(text, out); }

// A decimal integer that uses the whole text.
bool whole_int(const char* text, int* out) { return parse_whole_int(text, out); }

// A real number truncated toward zero; values outside the int range (and not
// a number) do not parse.
bool whole_truncated(const char* text, int* out) {
  double value = 0.0;
  if (!whole_real(text, &value)) return false;
  if (!(value > static_cast<double>(INT_MIN) - 1.0 && value < static_cast<double>(INT_MAX) + 1.0))
    return false;
  *out = static_cast<int>(value);
  return true;
}

double* real_slot(RepairOptions* o, int letter) {
  switch (letter) {
    case 'a': return &o->flat_gap_tolerance;
    case 'b': return &o->stitch_tolerance;
    case 'e': return &o->extrude;
    case 'g': return &o->fill_tolerance;
    case 'i': return &o->inverted_height;
    case 'm': return &o->merge_tolerance;
    case 'q': return &o->stitch_low_tolerance;
    case 'r': return &o->filter_value;
    case 's': return &o->scale;
    case 'v': return &o->vertical_tolerance;
    case 'x': return &o->smooth_accuracy;
    case 'y': return &o->smooth_min_area;
    case 'z': return &o->z_compensation;
    case 'G': return &o->fill_angle;
    case 'I': return &o->inverted_angle_cos;
    case 'K': return &o->kill_value;
    case 'M': return &o->min_error_scope;
    case 'R': return &o->refine_tolerance;
    default: return nullptr;
  }
}

int* int_slot(RepairOptions* o, int letter) {
  switch (letter) {
    case 't': return &o->max_triangles;
    case 'u': return &o->run_mode;
    case 'A': return &o->flat_gap_type;
    case 'E': return &o->correction_level;
    case 'U': return &o->u_value;
    case 'V': return &o->verbosity;
    case '1': return &o->normal_spacing;
    default: return nullptr;
  }
}

int* truncated_slot(RepairOptions* o, int letter) {
  switch (letter) {
    case 'd': return &o->refine_mode;
    case 'j': return &o->job_id;
    case 'l': return &o->max_level;
    case 'n': return &o->leaf_length;
    default: return nullptr;
  }
}

std::string* name_slot(RepairOptions* o, int letter) {
  switch (letter) {
    case 'c': return &o->error_file;
    case 'f': return &o->input_name;
    case 'h': return &o->gap_file;
    case 'o': return &o->output_name;
    case 'p': return &o->error_tri_name;
    case 'S': return &o->s_name;
    default: return nullptr;
  }
}

// One option and its value; false when the value is not acceptable (the
// message is printed).
bool take_option(RepairOptions* o, int letter, const char* arg) {
  const char l = static_cast<char>(letter);
  const std::string text = arg ? arg : "";
  if (double* d = real_slot(o, letter)) {
    if (!whole_real(arg, d)) return meshmend_arg_error(text, l) != 0;
  } else if (int* i = int_slot(o, letter)) {
    if (!whole_int(arg, i)) return meshmend_arg_error(text, l) != 0;
    if (letter == 'V') tool_message_state().verbosity = *i;
  } else if (int* t = truncated_slot(o, letter)) {
    if (!whole_truncated(arg, t)) return meshmend_arg_error(text, l) != 0;
  } else if (std::string* s = name_slot(o, letter)) {
    *s = text;
    if (letter == 'c') {
      o->error_file_requested = true;
      o->drop('h');
    } else if (letter == 'h') {
      o->gap_file_requested = true;
      o->drop('c');
    }
  } else {
    const char first = text.empty() ? '\0' : text[0];
    switch (letter) {
      case 'C':
      case 'H':
        if (first == 'c') o->tessra = true;
        else if (first == 'v') o->tessra = false;
        else return meshmend_arg_error(text, l) != 0;
        if (letter == 'C') o->error_file_requested = true;
        else o->gap_file_requested = true;
        break;
      case 'F':
        switch (first) {
          case 'a': o->in_format = MendInFormat::ascii; break;
          case 'b': o->in_format = MendInFormat::binary; break;
          case 'm': o->in_format = MendInFormat::movie; break;
          case 't': o->in_format = MendInFormat::text; break;
          case 'w': o->in_format = MendInFormat::wavefront; break;
          default: return meshmend_arg_error(text, l) != 0;
        }
        break;
      case 'O':
        switch (first) {
          case 'a': o->out_format = MendOutFormat::ascii; break;
          case 'b': o->out_format = MendOutFormat::binary; break;
          case 'm': o->out_format = MendOutFormat::movie; break;
          case 'w': o->out_format = MendOutFormat::wavefront; break;
          default: return meshmend_arg_error(text, l) != 0;
        }
        break;
      case 'P':
        switch (first) {
          case '1': o->err_output_switch = true; break;
          case 'a': o->err_format = MendErrFormat::ascii; break;
          case 'b': o->err_format = MendErrFormat::binary; break;
          default: return meshmend_arg_error(text, l) != 0;
        }
        break;
      case '6': {
        const char* at = first != '\0' ? std::strchr(kStarterLetters, first) : nullptr;
        o->starter = at ? static_cast<int>(at - kStarterLetters) + 1 : 0;
        break;
      }
      case 'W':
        for (char c : text) {
          switch (c) {
            case 'C': o->no_progress_window = true; break;
            case 'c': o->no_progress_window = false; break;
            case 'N': o->w_switch = true; break;
            case 'n': o->w_switch = false; break;
            case ' ': break;
            default: return meshmend_arg_error(text, c) != 0;
          }
        }
        break;
      case '5': o->extrude_both = true; break;
      case '7':  // value taken and ignored
      case 'B': case 'D': case 'J': case 'N': case 'Q': case 'T': case '2': case '3':
        break;
      default:
        return true;  // not an option of the table
    }
  }
  o->give(l);
  return true;
}

// -2: only -f, -i, -o, -I, -V and -2 stay; -E 0; verify only.
void verify_only_reduce(RepairOptions* o) {
  static const char kKeep[] = "fioIV2";
  for (std::size_t i = 0; i < o->given.size(); ++i)
    if (o->given[i] && !std::strchr(kKeep, static_cast<int>(i))) o->given[i] = false;
  o->give('E');
  o->correction_level = 0;
  o->verify_only = true;
}

// Tolerance check: negative fails, at or below the low limit warns.
bool check_tolerance(double value, double low, const char* unit, char letter) {
  if (value < 0.0) return meshmend_tolerance_not_positive(letter) != 0;
  if (value <= low) meshmend_tolerance_too_low(value, unit, letter);
  return true;
}

bool check_values(RepairOptions* o) {
  struct Tol {
    char letter;
    double low;
    const char* unit;
  };
  static const Tol kTol[] = {{'a', 0.0, "mm"},    {'e', 0.0, "mm"},      {'g', 0.0005, "mm"},
                             {'i', 0.0, "mm"},    {'m', 0.0, "mm"},      {'q', 0.0005, "mm"},
                             {'r', 0.0005, "mm"}, {'v', 0.0, " degrees"}, {'x', 0.01, "mm"},
                             {'z', 0.0, " degrees"}};
  for (const Tol& t : kTol) {
    if (!o->has(t.letter)) continue;
    const double value = *real_slot(o, t.letter);
    if (t.letter == 'g' && !(value > 0.0)) continue;
    if (!check_tolerance(value, t.low, t.unit, t.letter)) return false;
  }
  if (o->has('m')) {
    if (const std::string bound = merge_distance_bound_text(o->merge_tolerance); !bound.empty()) {
      error(bound);
      return false;
    }
  }
  if (o->has('E') && (o->correction_level < 0 || o->correction_level > 2))
    return meshmend_correction_out_of_range('E') != 0;
  if (o->has('G') && !(o->fill_angle >= 0.0 && o->fill_angle <= 180.0))
    return meshmend_fill_angle_out_of_range('G') != 0;
  if (o->has('I') && !(o->inverted_angle_cos >= -1.0 && o->inverted_angle_cos <= 1.0))
    return meshmend_cosine_out_of_range('I') != 0;
  if (o->has('R')) {
    if (o->refine_tolerance == 0.0) o->drop('R');
    else if (!check_tolerance(o->refine_tolerance, 0.0005, "mm", 'R')) return false;
  }
  if (o->has('U') && (o->u_value < 0 || o->u_value > 2))
    return meshmend_fill_type_out_of_range('U') != 0;
  if (o->has('b') && !check_tolerance(o->stitch_tolerance, 0.0, "mm", 'b')) return false;

  if ((o->error_file_requested || o->gap_file_requested) && !o->has('c') && !o->has('h')) {
    error("no error output file name (-h/-c) given.");
    return false;
  }
  if (o->has('g') && o->has('q') && !o->has('b')) {
    error("option -q not used with option -g anymore, use with option -b");
    return false;
  }
  if (o->has('U')) {
    error("option -U not used anymore, use options -g and -b instead");
    return false;
  }
  return true;
}

void apply_defaults(RepairOptions* o) {
  const bool vo = o->verify_only;
  if (!o->has('u')) o->run_mode = 0;
  if (!o->has('m')) {
    o->merge_tolerance = static_cast<double>(point_tolerance);
    if (!vo) warn(tool_format("default %1.6f point merge tolerance used.", o->merge_tolerance));
  } else if (o->merge_tolerance == 0.0 && !vo) {
    warn("0.0 point merge tolerance used.");
  }
  if (!o->has('M') && o->error_file_requested) {
    o->min_error_scope = 10.0 * o->merge_tolerance;
    warn(tool_format("using default minimum error tolerance: %.3f", o->min_error_scope));
  }
  if (!o->has('i')) {
    o->inverted_height = 0.05;
    if (!vo) warn(tool_format("using default inverted distance tolerance : %1.3f units.", 0.05));
  }
  if (!o->has('I')) {
    o->inverted_angle_cos = -0.1;
    if (!vo) warn(tool_format("using default inverted angle tolerance (cos): %1.3f (cos).", -0.1));
  }
  if (o->has('K')) coordinate_limit = o->kill_value;
  if (!o->has('t')) o->max_triangles = INT_MAX;
  if (!o->has('v') && !vo) {
    o->vertical_tolerance = 1.0;
    warn(tool_format("using default vertical tolerance : %1.3f degrees.", 1.0));
  }
  if (!o->has('E')) {
    o->correction_level = 1;
    warn(tool_format("using default error correction level : %1d.", 1));
  }
  if (o->correction_level == 0 && !vo) {
    warn("error correction level set to 0,");
    warn("no error correction done, only verify the original model.");
    if (o->has('g') || o->has('G')) {
      warn("gap filling turned off.");
      o->drop('g');
      o->drop('G');
    }
  }
  if (o->has('1')) {
    warn("option -1 causes only triangle normal output.");
    if (o->normal_spacing == 0) {
      o->normal_spacing = 10;
      warn("using default spacing in normal output.");
    }
  }
}

struct UsageLine {
  const char* letter;
  const char* type;
  const char* text;
};

const UsageLine kUsageFirst[] = {
    {"a", "real", "Flat gap tolerance."},
    {"b", "real", "Stitch gap tolerance."},
    {"c", "name", "Intersection and overlap error file name."},
    {"d", "0-3", "Refine triangles."},
    {"e", "real", "Extrude triangles."},
    {"f", "name", "The input file."},
    {"g", "real", "Gap fill tolerance."},
    {"h", "name", "Gap description file."},
    {"i", "real", "Inverted removal maximum height (default 0.05)."},
    {"j", "integer", "Batch mode job id."},
    {"l", "integer", "Maximum level of the cell tree."},
    {"m", "real", "Points merge tolerance (default 0.001)."},
    {"n", "integer", "Lenght of the object list in one CELL node."},
    {"o", "name", "The output file."},
    {"p", "name", "Separate output file for erraneous trs."},
    {"q", "real", "Stitch fill low tolerance (default 0.01)."},
    {"r", "real", "Filter value."},
    {"s", "real", "Scale factor."},
    {"t", "integer", "Maximum number of triangles to read."},
    {"u", "integer", "Run mode: 0 Repair, 1 Auto Repair, 2 Verify."},
    {"v", "real", "Vertical triangle tolerance for Z compensation (default 1)."},
    {"x", "real", "Smooth fill accuracy."},
    {"y", "real", "Smooth fill minimum area percentage."},
    {"z", "real", "Z-compensation value."},
    {"A", "integer", "Flat gap tolerance type."},
    {"B", "-", "Disable postprocessing."},
};

const UsageLine kUsageSecond[] = {
    {"C", "c|v", "Error file type (c: tessra, v: VDA-FS)."},
    {"D", "-", "Do not delete floating triangles."},
    {"E", "integer", "Error correction level 0, 1 or 2 (default 1)."},
    {"F", "a|b|m|t|w", "Input file type (ASCII STL, binary STL, MOVIE-BYU, text, Wavefront)."},
    {"G", "real", "Gap fill angle in degrees."},
    {"H", "c|v", "Hole description file type (c: tessra, v: VDA-FS)."},
    {"I", "real", "Inverted removal maximum angle (cos, default -0.1)."},
    {"J", "-", "Do not orient the normals."},
    {"K", "real", "Kill value for triangle coordinates."},
    {"M", "real", "Minimum scope of reported error."},
    {"N", "-", "Normal vector output for Wavefront files."},
    {"O", "a|b|m|w", "Output file type (ASCII STL, binary STL, MOVIE-BYU, Wavefront)."},
    {"P", "1|a|b", "Erroneous triangle output (a: ASCII, b: binary)."},
    {"Q", "-", "Open model."},
    {"R", "real", "Refinement tolerance for triangles."},
    {"S", "name", "Name."},
    {"T", "-", "Output separate components into different files."},
    {"U", "integer", "Not used anymore, use options -g and -b."},
    {"V", "integer", "Verbosity (0 prints this text)."},
    {"3", "-", "Regenerate full topology during fill and stitch iterations."},
    {"5", "-", "Extrude area edges only, in two directions, for boolean."},
    {"6", "letter", "The program that started the tool."},
};

void append_lines(std::string& out, const UsageLine* lines, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "    -%-4s %-11s %s\n", lines[i].letter, lines[i].type,
                  lines[i].text);
    out += buf;
  }
}

}  // namespace

RepairOptions& repair_options() { return g_options; }
void repair_options_reset() { g_options = RepairOptions{}; }
double& repair_low_stitch_tolerance() { return g_low_stitch; }
void repair_options_state_reset() {
  g_options = RepairOptions{};
  g_low_stitch = 0.01;
}

std::string meshmend_usage_text() {
  const std::string dashes = "  " + std::string(70, '-') + "\n";
  std::string out = dashes;
  out += "  Short Description of Available Options In Alphabetical Order:\n";
  out += dashes;
  out += "\n";
  out += "  option  arg.type        description\n";
  out += "  ------  --------    -------------------\n";
  append_lines(out, kUsageFirst, std::size(kUsageFirst));
  append_lines(out, kUsageSecond, std::size(kUsageSecond));
  return out;
}

int meshmend_parse_options(int argc, char* argv[], RepairOptions* opts) {
  if (!opts || !argv || argc < 1) return 0;
  const char* first = argv[0] ? argv[0] : "";
  opts->program = first;
  ToolMessageState& ms = tool_message_state();
  ms.program = first;
  ms.verbosity = opts->verbosity;
  bool ok = true;
  for (int c; (c = util_getopt(argc, argv, kMeshmendOptionLetters)) != -1;) {
    if (c == '?') continue;  // reported by the scanner
    if (!take_option(opts, c, util_optarg)) {
      ok = false;
      break;
    }
  }
  if (!ok) return 0;

  if (opts->has('2')) verify_only_reduce(opts);
  if (!opts->verify_only) {
    if (opts->verbosity == 0) {
      const std::string usage = meshmend_usage_text();
      std::fputs(usage.c_str(), stderr);
      std::fflush(stderr);
      return 1;
    }
    info(std::string("id = ") + kVersion + ".");
    info(std::string("apparently running from ") + first + ".");
  }
  opts->program = "meshmend";
  ms.program = "meshmend";
  if (opts->has('j') && !meshmend_job_names()) return 0;
  if (!check_values(opts)) return 0;
  apply_defaults(opts);
  return 1;
}

int meshmend_check_options() {
  RepairOptions& o = g_options;
  MeshmendRun& run = meshmend_run();
  // The run's records; a check without a run works on scratch ones.
  RepairTopologyState scratch_topology;
  GapFillParams scratch_fill;
  RepairRunBlock scratch_block;
  RepairTopologyState* topo = run.topology ? run.topology : &scratch_topology;
  GapFillParams* fill = run.fill ? run.fill : &scratch_fill;
  RepairRunBlock* block = run.block ? run.block : &scratch_block;

  // 1. A fresh transform record.
  delete topo->transform;
  topo->transform = new TransformRecord{};
  if (o.has('s')) {
    topo->transform->scale_flag = 1;
    topo->transform->scale[0] = topo->transform->scale[1] = topo->transform->scale[2] = o.scale;
  }
  // 2. -e forces and drops.
  if (o.has('e')) {
    if (!o.has('J')) {
      warn("triangles are not oriented with option -e");
      o.give('J');
    }
    if (!o.has('D')) {
      warn("floating triangles are not removed with option -e");
      o.give('D');
    }
    if (o.has('g')) {
      warn("gaps are not closed with option -e");
      o.drop('g');
    }
    if (o.has('b')) {
      warn("gaps are not stiched with option -e");
      o.drop('b');
    }
    if (o.has('z')) warn("only z-compensation is done with option -z !!!");
  }
  // 3. -d.
  if (o.has('d')) {
    switch (o.refine_mode) {
      case 0:
        warn("no triangles refined with option -d 0");
        o.drop('d');
        break;
      case 1: warn("offending triangles refined with option -d 1"); break;
      case 2: warn("gap triangles refined with option -d 2"); break;
      case 3: warn("offending and gap triangles refined with option -d 3"); break;
      default:
        error("valid values for option -d are [0,1,2,3]");
        if (!run.topology) delete scratch_topology.transform;
        return 0;
    }
    if (o.has('d')) {
      topo->min_error_scope = 0.0;
      warn(tool_format("Minimum scope of reported error set to %1.1f with option -d", 0.0));
    }
  }
  // 4. The merge tolerance becomes the point tolerance.
  point_tolerance = static_cast<float>(o.merge_tolerance);
  if (o.merge_tolerance >= 0.005)
    warn(tool_format(
        "value %1.4f for point merge distance (-m) is large, may cause errors in the model",
        o.merge_tolerance));
  // 5, 6.
  if (o.has('M') && !o.has('d')) topo->min_error_scope = o.min_error_scope;
  if (o.has('R') && !o.has('d')) {
    warn("option -R not used, requires -d option");
    o.drop('R');
  }
  // 7.
  block->program = o.program;
  if (o.has('T')) {
    block->separate_components = 1;
    if (o.has('p')) {
      error("option -p not allowed with option -T");
      o.drop('p');
    }
  }
  // 8. Context and state switches.
  // The tree's limits; a depth beyond 32 splits nothing useful.
  tool_tree_limits(run.context, o.has('l'), o.max_level, o.has('n'), o.leaf_length);
  if (o.has('J')) topo->no_orient = 1;
  if (o.has('3')) topo->regenerate = 1;
  if (o.has('r')) {
    block->filter_switch = 1;
    block->filter_value = o.filter_value;
  }
  if (o.has('E')) topo->correction_level = o.correction_level;
  if (!o.has('V')) {
    o.verbosity = 3;
    tool_message_state().verbosity = 3;
  }
  if (o.out_format == MendOutFormat::wavefront && !o.has('N')) block->normal_output = 0;
  // 9. Gap filling.
  if (o.has('g') && o.fill_tolerance > kTiny) {
    fill->fill_tolerance = o.fill_tolerance;
    if (o.has('G'))
      fill->fill_angle_limit =
          o.fill_angle >= kTiny ? std::cos((180.0 - o.fill_angle) * kPi / 180.0) : -1.0;
    else
      fill->fill_angle_limit = 0.0;
  } else {
    o.drop('g');
  }
  // 10. Stitching.
  if (o.has('b') && o.stitch_tolerance > kTiny) {
    fill->stitch_step = o.stitch_tolerance;
    if (o.has('q')) {
      g_low_stitch = o.stitch_low_tolerance;
    } else {
      warn(tool_format("option -q not given, using default value %1f units", g_low_stitch));
      o.give('q');
    }
  } else {
    o.drop('b');
  }
  // 11. Flat gaps.
  if (o.has('a')) {
    if (!o.has('g')) {
      error("option -g needed with option -a");
      o.drop('a');
    } else {
      fill->flat_gap_tolerance = o.flat_gap_tolerance;
    }
  }
  if (o.has('A')) {
    if (!o.has('g')) {
      fill->flat_gap_type = 0;
      error("option -g needed with option -A");
      o.drop('A');
    } else {
      fill->flat_gap_type = o.flat_gap_type;
    }
  }
  // 12.
  fill->open_model = o.has('Q') ? 1 : 0;
  if (!run.topology) delete scratch_topology.transform;
  return 1;
}
