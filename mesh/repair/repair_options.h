// Options of the verify/repair tool meshmend.
//
// The tool is configured like a command-line program: an argument vector whose
// first element is the tool's name and whose other elements are single-letter
// options with their values. meshmend_parse_options turns it into the
// program-wide RepairOptions (values, given-flags, defaults with their
// messages); meshmend_check_options, called once the run's records exist,
// checks the combinations and copies the settings into the run block, the
// topology state, the gap-fill parameters, the transform record and the
// kernel's program-wide values.
//
// Messages go through meshmend_message (tool_messages.h): info 3, warning 10,
// error 11.
#pragma once

#include <array>
#include <cstdio>
#include <string>

// Input formats of -F and output formats of -O.
enum class MendInFormat { none, ascii, binary, movie, text, wavefront };
enum class MendOutFormat { none, ascii, binary, movie, wavefront };
// Erroneous-triangle output of -P (a and b exclude each other).
enum class MendErrFormat { none, ascii, binary };

struct RepairOptions {
  // argv[0] while the options are scanned, then "meshmend".
  std::string program;

  // Given-flags by option letter ('a', 'G', '2', ...). An option counts as
  // given once the scanner returned it and its value parsed; some steps set
  // or drop options themselves.
  std::array<bool, 128> given{};
  bool has(char letter) const {
    const auto i = static_cast<unsigned char>(letter);
    return i < given.size() && given[i];
  }
  void give(char letter) {
    const auto i = static_cast<unsigned char>(letter);
    if (i < given.size()) given[i] = true;
  }
  void drop(char letter) {
    const auto i = static_cast<unsigned char>(letter);
    if (i < given.size()) given[i] = false;
  }

  // Values, by option.
  double flat_gap_tolerance = 0.0;    // -a
  double stitch_tolerance = 0.0;      // -b
  std::string error_file;             // -c (error file name)
  int refine_mode = 0;                // -d 0..3
  double extrude = 0.0;               // -e
  std::string input_name;             // -f (rewritten by -j)
  double fill_tolerance = 0.0;        // -g
  std::string gap_file;               // -h (gap description file name)
  double inverted_height = 0.0;       // -i (0.05 when absent)
  int job_id = 0;                     // -j
  int max_level = 0;                  // -l (context depth limit)
  double merge_tolerance = 0.0;       // -m (point tolerance when absent)
  int leaf_length = 0;                // -n (context bucket size)
  std::string output_name;            // -o (rewritten by -j)
  std::string error_tri_name;         // -p
  double stitch_low_tolerance = 0.0;  // -q
  double filter_value = 0.0;          // -r
  double scale = 0.0;                 // -s
  int max_triangles = 0;              // -t (largest int when absent)
  int run_mode = 0;                   // -u: 0 Repair, 1 Auto Repair, 2 Verify
  double vertical_tolerance = 0.0;    // -v (1 degree when absent)
  double smooth_accuracy = 0.0;       // -x
  double smooth_min_area = 0.0;       // -y (percent of the model area)
  double z_compensation = 0.0;        // -z
  int flat_gap_type = 0;              // -A
  int correction_level = 0;           // -E 0..2 (1 when absent)
  MendInFormat in_format = MendInFormat::none;        // -F
  double fill_angle = 0.0;            // -G degrees 0..180
  double inverted_angle_cos = 0.0;    // -I (-0.1 when absent)
  double kill_value = 0.0;            // -K
  double min_error_scope = 0.0;       // -M
  MendOutFormat out_format = MendOutFormat::none;     // -O
  MendErrFormat err_format = MendErrFormat::none;     // -P a / -P b
  bool err_output_switch = false;     // -P 1
  double refine_tolerance = 0.0;      // -R
  std::string s_name;                 // -S (stored)
  int u_value = 0;                    // -U (always rejected)
  int verbosity = 3;                  // -V
  bool no_progress_window = false;    // -W C (c turns it back)
  bool w_switch = false;              // -W N / n (stored)
  int normal_spacing = 0;             // -1
  bool extrude_both = false;          // -5 (value ignored)
  int starter = 0;                    // -6: position 1..8 in the starter list, else 0

  // Error file (-c, -C) and gap description (-h, -H): shared type and requests.
  bool tessra = false;                // true: tessra (".tsr"), false: VDA-FS (".vda")
  bool error_file_requested = false;
  bool gap_file_requested = false;

  bool verify_only = false;           // set only by -2

  // Streams of a run on files; the linked-in run opens none of its own.
  std::FILE* in_stream = stdin;
  std::FILE* out_stream = stdout;     // -o
  std::FILE* gap_stream = stdout;     // -h
  std::FILE* error_stream = stdout;   // -c
};

// The program-wide option record.
RepairOptions& repair_options();
// All zeros, then input stream = stdin, the three output streams = stdout,
// verbosity 3 (the start of every run).
void repair_options_reset();

// The program-wide low stitch tolerance (0.01 at program start); -q sets it,
// stitching replaces it by b / 100.
double& repair_low_stitch_tolerance();

// Scans argv (argc counts the non-null elements, the tool name included) into
// *opts and runs, in order: the -2 reduction, usage or identification, the
// renaming to "meshmend", the -j name rewriting, the value checks and the
// defaults. 1 on success; 0 when a value did not parse, a check failed or the
// name rewriting ran out of memory. The scanner is not reset here.
int meshmend_parse_options(int argc, char* argv[], RepairOptions* opts);

// Consistency messages, forced and dropped options, and the copy of the values
// into the current run's records (repair_run.h) and the kernel's values. 0
// only for an invalid -d value.
int meshmend_check_options();

// The usage text (both blocks), as written to the error stream with -V 0.
std::string meshmend_usage_text();

// The option letters of the scanner ("a:b:c:...").
extern const char* const kMeshmendOptionLetters;

// Tests: the option record and the low stitch tolerance back to their start.
void repair_options_state_reset();
