// Writer of IGES files in the fixed ASCII form: the caller opens a handle,
// emits entities one at a time (begin, parameters, end) and closes it. The
// library writes the S and G sections at the first entity, the directory
// entries straight to the output and the parameter data to a temporary file
// (in the temporary folder, deleted in every case) that is appended after the
// D section on close, then the T line. Every call answers 1 or 0 and keeps an
// error code in the handle or its streams. One writer handle at a time.
//
// A handle opened with any other mode is a reader: one stream on the file,
// read with the stream-level calls of iges_stream.h (records, the Global
// delimiters, parameters and fields); there is no entity-level reading.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/iges/iges_stream.h"

enum IgesFileError : int {
  IGS_E_NOMEM = 2100,
  IGS_E_TMPNAM = 2101,
  IGS_E_IODSEC = 2102,
  IGS_E_IOPSEC = 2103,
  IGS_E_ILLDSEC = 2104,
  IGS_E_NODSEC = 2105,
  IGS_E_PAR = 2106,
  IGS_E_ILLPARTYPE = 2107,
  IGS_E_ILLOP = 2108,
  IGS_E_IOERR = 2109,
  IGS_E_ERRSTART = 2110,
};

// Option bits the caller may set.
enum : uint32_t {
  IGS_O_SINGLE = 1u << 0,          // reals from 32-bit floats with exponent letter E
  IGS_O_CALLER_PARAMS = 1u << 1,   // kept for callers; parameters are always copied
  IGS_O_AUTO_SUBSCRIPT = 1u << 2,  // subscript 0 becomes the largest written plus 1
  IGS_O_READER = 1u << 4,          // set by iges_open on a reader
};

struct IgesStartSection {
  std::vector<std::string> lines;
};

struct IgesGlobalSection {
  char parameter_delimiter = ',';
  char record_delimiter = ';';
  std::optional<std::string> sender_product;
  std::optional<std::string> file_name;
  std::optional<std::string> native_system;
  std::optional<std::string> preprocessor_version = std::string("IGES Lib. v3.7 Jan/97");
  unsigned integer_bits = 32;
  unsigned single_power = 38;
  unsigned single_digits = 6;
  unsigned double_power = 308;
  unsigned double_digits = 15;
  std::optional<std::string> receiver_product;
  float model_scale = 1.0f;
  int unit_flag = 2;
  std::optional<std::string> unit_name = std::string("MM");
  int line_weights = 0;
  float max_line_width = 0;
  std::string date;  // YYMMDD.HHNNSS, the time of opening
  float min_resolution = 0;
  double max_coordinate = 0;
  std::optional<std::string> author = std::string("Not available");
  std::optional<std::string> organisation;  // ORGANIZATION of the environment
  unsigned version = 6;
  unsigned drafting_standard = 0;
};

struct IgesAttributes {
  int structure = 0;
  int line_font = 1;
  int level = 0;
  unsigned view = 0;
  unsigned matrix = 0;
  unsigned label_display = 0;
  unsigned line_weight = 0;
  int colour = 0;
  std::string label;  // its first 8 characters are written
  unsigned subscript = 0;
};

struct IgesEntity {
  unsigned type = 0;
  unsigned blank_status = 0;
  unsigned subordinate = 0;
  unsigned use_flag = 0;
  unsigned hierarchy = 0;
  unsigned directory = 0;   // number of its first D line
  unsigned parameters = 0;  // number of its first P line
  unsigned parameter_lines = 0;
  unsigned form = 0;
  int failed_field = 0;     // 1-19 when its directory entry was refused
};

enum class IgesParamKind : uint8_t {
  kInteger = 1, kReal = 2, kText = 3, kIntegers = 4, kReals = 5, kTexts = 6, kNone = 7,
  kCharacter = 8, kNumberText = 9,
};

struct IgesParam {
  IgesParamKind kind = IgesParamKind::kInteger;
  int32_t integer = 0;
  double real = 0;
  std::string text;  // kText, kNumberText
  char character = 0;
  std::vector<int32_t> integers;
  std::vector<double> reals;
  std::vector<std::string> texts;

  static IgesParam of_integer(int32_t v);
  static IgesParam of_real(double v);
  static IgesParam of_text(std::string v);
  static IgesParam of_integers(std::vector<int32_t> v);
  static IgesParam of_reals(std::vector<double> v);
};

struct IgesFile {
  int kind = 2;
  IgesStream* main = nullptr;
  IgesStream* param = nullptr;
  std::optional<IgesStartSection> start = IgesStartSection{};
  std::optional<IgesGlobalSection> global = IgesGlobalSection{};
  unsigned s_count = 0, g_count = 0, d_count = 0, p_count = 0;
  IgesAttributes attributes;
  IgesEntity entity;
  std::optional<IgesParam> held;
  char parameter_delimiter = ',';
  char record_delimiter = ';';
  // Events: 3 before the start record is released, 4 before the global
  // record, 5 before each entity begins. 0 fails; -1 lets the library free
  // the record; another value keeps it.
  std::function<int(IgesFile*, int)> event_hook;
  std::function<int(IgesFile*, IgesEntity*)> entity_hook;  // before the directory entry
  uint32_t options = 0;
  int error = 0;
  unsigned largest_subscript = 0;
  bool begun = false;
  bool type_pending = false;
  bool last_parameter = false;
  std::string diagnostic_name;          // "igeslib" when empty
  std::FILE* diagnostic_file = nullptr;  // readers' error lines go here when set
};

// A writer for mode "w...", a reader for any other. With a file, uses it and
// never closes it; with only a path, opens it with the mode (an open failure
// is kept as the main stream's 2054); with neither, standard output or
// input. None when memory, the temporary file or the first sections fail.
IgesFile* iges_open(std::FILE* file, const char* path, const char* mode);
int iges_begin_entity(IgesFile* f, unsigned type);
int iges_add_param(IgesFile* f, const IgesParam& p);
int iges_end_entity(IgesFile* f);
// Finishes the file (nothing more after an error or without entities) and
// frees the handle.
int iges_close(IgesFile* f);
const char* iges_error_text(const IgesFile* f, int* severity);
// Records the handle's first error; on a reader with a diagnostic file, a
// line naming the main stream's record and section (not for 2049, 2050 and
// 2052). 0.
int iges_set_error(IgesFile* f, int code);
// A reader's error cleared with its stream's: 0 when the stream's code
// cannot be cleared, and always for a writer.
int iges_clear_error(IgesFile* f);
// A reader's and its stream's codes reset whatever they are. 1, 0 for a writer.
int iges_reset_error(IgesFile* f);
