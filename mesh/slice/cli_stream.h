// CLI slice stream: reads and writes slice files in the Common Layer
// Interface format, an ASCII header of "$$" keyword lines followed by the
// geometry layer by layer (LAYER, POLYLINE, HATCHES) in ASCII or binary.
//
// Reading:  cli_stream_new; set FILE, MODE (1), optionally UNIT_SCALING,
//           CALLBACK, USER; cli_stream_read_next until it answers 0; then
//           cli_stream_error_text tells an error from the end; cli_stream_close.
// Writing:  cli_stream_new; set FILE, MODE (2), then HEADER, FORMAT, ALIGN,
//           UNIT_SCALING, SHORT as wanted; for each layer set LAYER_Z and
//           write its entities; cli_stream_close.
// The caller opens and closes the file itself.
//
// Binary values are little-endian: a uint16 low byte first, an int32 as two
// uint16 words, low word first; a real is an int32 holding IEEE single bits
// (long form) or a uint16 number of units (short form). ASCII numbers are
// read and written under the C locale; reals are written with a two-digit
// exponent ("1.E+10") and read in any exponent width ("1.E+010").
//
// Comments in ASCII files: "//" opens a comment, which ends at the next "//"
// or at a line end (LF or CR), whichever comes first; a single "/" inside it
// does not end it. A comment counts as blank space, also inside a number or
// a keyword. The file ending inside a comment is error 1.
//
// Sizes read from a file (point counts, twice a hatch count, USERDATA
// lengths) are checked against the bytes that remain before anything is
// allocated for them: a count that cannot fit is error 11, a negative one
// error 9.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Command numbers (the keyword table's order).
enum CliCommand : int {
  CLI_ALIGN = 1,
  CLI_ASCII = 2,
  CLI_BINARY = 3,
  CLI_DATE = 4,
  CLI_DIMENSION = 5,
  CLI_GEOMETRYEND = 6,
  CLI_GEOMETRYSTART = 7,
  CLI_HATCHES = 8,
  CLI_HEADEREND = 9,
  CLI_HEADERSTART = 10,
  CLI_LABEL = 11,
  CLI_LAYER = 12,
  CLI_LAYERS = 13,
  CLI_POLYLINE = 14,
  CLI_UNITS = 15,
  CLI_USERDATA = 16,
  CLI_VERSION = 17,
};

// Command codes of a binary body.
enum CliBinaryCode : int {
  CLI_CODE_LAYER_LONG = 127,
  CLI_CODE_LAYER_SHORT = 128,
  CLI_CODE_POLYLINE_SHORT = 129,
  CLI_CODE_POLYLINE_LONG = 130,
  CLI_CODE_HATCHES_SHORT = 131,
  CLI_CODE_HATCHES_LONG = 132,
};

enum CliError : int {
  CLI_OK = 0,
  CLI_ERR_EOF = 1,            // premature end of file
  CLI_ERR_READ = 2,
  CLI_ERR_WRITE = 3,
  CLI_ERR_OPEN = 4,
  CLI_ERR_NAN = 5,            // a binary real is not a number
  CLI_ERR_NUMBER = 6,         // an ASCII number does not parse
  CLI_ERR_CHARACTER = 7,
  CLI_ERR_KEYWORD = 8,
  CLI_ERR_FORMAT = 9,
  CLI_ERR_LAYERS = 10,
  CLI_ERR_MEMORY = 11,        // no memory, or a size larger than the file
  CLI_ERR_CONTEXT = 12,       // no file, or the wrong mode for the call
  CLI_ERR_ARGUMENT = 13,
};

enum CliFormat : int {
  CLI_FORMAT_UNSET = 0,
  CLI_FORMAT_ASCII = 1,
  CLI_FORMAT_BINARY = 2,
};

enum CliMode : int {
  CLI_MODE_UNSET = 0,
  CLI_MODE_READ = 1,
  CLI_MODE_WRITE = 2,
};

// Option codes of cli_stream_set and cli_stream_get.
enum CliOption : int {
  CLI_OPT_FILE = 1,          // std::FILE*
  CLI_OPT_HEADER = 2,        // write: const CliHeader* (copied); get: CliHeader** (the stream's)
  CLI_OPT_FORMAT = 3,        // const int*
  CLI_OPT_ALIGN = 4,         // write: non-null on, null off
  CLI_OPT_UNIT_SCALING = 5,  // non-null on, null off
  CLI_OPT_SHORT = 6,         // write: non-null on, null off
  CLI_OPT_MODE = 7,          // const int*
  CLI_OPT_LAYER_Z = 8,       // write: const float*; get: float*
  CLI_OPT_CALLBACK = 11,     // read: const CliCallback*
  CLI_OPT_USER = 12,         // read: the callback's user pointer
  CLI_OPT_MILLIMETRES = 13,  // get: int*, 1 when delivered coordinates are millimetres
};

// Bits of CliStream::flags.
enum : std::uint8_t {
  CLI_FLAG_HEADER_WRITTEN = 0x01,
  CLI_FLAG_HEADER_READ = 0x02,
  CLI_FLAG_SHORT = 0x04,
  CLI_FLAG_ALIGN = 0x08,
  CLI_FLAG_BINARY_BODY = 0x10,
  CLI_FLAG_UNIT_SCALING = 0x40,
};

// The header values. range[axis][0] and range[axis][1] are the first and the
// second value of x, y, z; the DIMENSION line holds the three second values,
// then the three first values. cli_header_defaults gives units 0, date 0,
// first values the largest double, second values its negative, 0 layers.
struct CliHeader {
  float units = 0.0f;       // millimetres per file unit
  std::int32_t date = 0;    // day * 10000 + month * 100 + two-digit year
  double range[3][2] = {};
  std::int32_t layers = 0;
};
CliHeader cli_header_defaults();

// The record handed to the callback: LABEL (code 11) a CliLabel, USERDATA
// (code 16) a CliUserData. Texts and data live only during the call.
struct CliLabel {
  std::int32_t id = 0;
  const char* text = nullptr;
};
struct CliUserData {
  const char* id = nullptr;
  std::size_t length = 0;
  const unsigned char* data = nullptr;
};
using CliCallback = void (*)(void* user, int code, const void* record);

// One polyline (type 14) or hatch set (type 8), owned by the caller and
// reused between reads. n is the number of points announced (polyline points,
// or twice the number of hatches), count the number read; points holds
// (x, y) pairs and only grows.
struct CliEntity {
  std::int32_t type = 0;
  std::int32_t id = 0;
  std::int32_t dir = 0;    // polyline direction, passed through unchanged
  std::int64_t n = 0;
  std::int64_t count = 0;
  std::size_t allocated = 0;  // points the array holds room for
  float* points = nullptr;
};

// Sets n and count to 0 and keeps the array.
void cli_entity_clear(CliEntity* e);
// Frees the array and zeroes every field.
void cli_entity_free(CliEntity* e);
// Makes room for at least `points` points. 1, or 0 when memory runs out (the
// entity then stays as it was).
int cli_entity_reserve(CliEntity* e, std::size_t points);

struct CliStream {
  int error = 0;             // CliError of the first failure
  int saved_errno = 0;       // errno for errors 2, 3 and 4
  std::FILE* file = nullptr; // not owned
  std::int32_t version = 0;
  int format = CLI_FORMAT_UNSET;
  int mode = CLI_MODE_UNSET;
  float layer_z = 0.0f;
  CliHeader* header = nullptr;  // owned
  std::uint8_t flags = 0;
  int pushback[3] = {};
  int pushback_count = 0;
  std::size_t fill = 0;      // read: bytes in the buffer; write: bytes waiting
  std::size_t pos = 0;       // read position in the buffer
  unsigned char* buffer = nullptr;  // owned
  std::size_t buffer_size = 0;      // 0: 1 MiB
  std::int64_t byte_pos = 0;        // bytes read or written since the stream began
  std::int64_t file_bytes = -1;     // read: bytes the file held at the start, -1 unknown
  CliCallback callback = nullptr;
  void* user = nullptr;
  // Reading state.
  bool at_eof = false;              // the file delivered its last byte
  bool read_failed = false;         // the file reported a read error
  bool binary_announced = false;    // the header being read said BINARY
  bool geometry_ended = false;      // GEOMETRYEND was read
};

// A new stream with unit scaling on, or null when memory is short.
CliStream* cli_stream_new();

// Sets an option (CliOption). 1, or 0 with the error set when the code does
// not fit the mode or a needed value is null.
int cli_stream_set(CliStream* s, int code, const void* value);

// Writes a query result to out (CliOption). Unknown codes answer 1 and
// leave out untouched.
int cli_stream_get(const CliStream* s, int code, void* out);

// Reads the header on the first call, then up to the next entity: 2 when a
// LAYER came first in this call (the entity may then be empty), 1 for an
// entity, 0 at the end of the geometry, at the end of the file or on failure
// (the error tells which). Clear the entity before each call; after 2 the new
// height is option LAYER_Z.
int cli_stream_read_next(CliStream* s, CliEntity* e);

// Writes the header first when it has not been written, then the entity.
int cli_stream_write_entity(CliStream* s, const CliEntity* e);

// The text of the stored error, or null when there is none.
const char* cli_stream_error_text(const CliStream* s);
// The text of an error code ("<unknown>" above 13, "success" for 0).
const char* cli_error_code_text(int code);

// Writing: writes the header when no entity was written, "$$GEOMETRYEND"
// unless a binary body has begun, and the waiting bytes. Then frees the
// stream. 1, or 0 when the last bytes could not be written. A null stream
// answers 1. The file stays open.
int cli_stream_close(CliStream* s);

// 1 when the points (x, y pairs) differ by at most 2^-23 in x and in y.
int cli_points_equal(const float* a, const float* b);
