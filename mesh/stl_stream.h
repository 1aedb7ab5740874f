// STL stream: reads and writes STL facets one at a time, in text and binary
// form, on a file the caller has opened. Reading detects the form, reads
// several solids one after the other, can drop facets that are too large and
// keeps a running box of what it delivered. One error code with a fixed text
// tells what went wrong.
//
// Reading:  stl_stream_new; options FILE, FORMAT (0 or 3 detects),
//           DIRECTION (1), and as needed PROGRESS, ATTRIBUTE, SIZE_LIMIT,
//           RUNNING_BOX, TOO_LARGE; stl_stream_read_facet until it answers 0;
//           query ERROR to tell an error from the end; stl_stream_close.
// Writing:  options FILE, NAME, FORMAT (1 text, 2 or 0 binary), DIRECTION (2),
//           optionally HEADER_COUNT; stl_stream_write_facet per facet;
//           stl_stream_close (writes the end line or patches the count).
// The caller opens and closes the file itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "util/stream.h"

// The caller's facet record: normal, then three corners (12 floats); the
// attribute word carries the binary 16-bit attribute (its low 16 bits) when
// the attribute switch is on.
struct StlFacet {
  float v[12] = {};
  std::int32_t attribute = 0;
};

enum StlError : int {
  STL_OK = 0,
  STL_ERR_EOF = 1,          // premature end of input
  STL_ERR_READ = 2,
  STL_ERR_WRITE = 3,
  STL_ERR_NAN = 4,
  STL_ERR_NUMBER = 5,
  STL_ERR_CHARACTER = 6,
  STL_ERR_KEYWORD = 7,
  STL_ERR_FORMAT = 8,
  STL_ERR_TOO_FEW = 9,
  STL_ERR_MEMORY = 10,
};

enum StlFormat : int {
  STL_FORMAT_UNSET = 0,
  STL_FORMAT_TEXT = 1,
  STL_FORMAT_BINARY = 2,
  STL_FORMAT_DETECT = 3,
};

enum StlDirection : int {
  STL_READING = 1,
  STL_WRITING = 2,
};

// Flag bits of StlStream::flags.
enum : std::uint8_t {
  STL_FLAG_HEADER_WRITTEN = 0x01,
  STL_FLAG_SOLID_OPEN = 0x02,      // header read
  STL_FLAG_LINE_END = 0x04,        // the last character read was a line feed
  STL_FLAG_READ_AFTER_ERROR = 0x10,
  STL_FLAG_ENDSOLID = 0x20,        // "endsolid" closed the solid
  STL_FLAG_ATTR_NOT_COUNT = 0x40,  // the binary attribute word is no byte count
  STL_FLAG_DIRECT = 0x80,          // bytes go straight to the file
};

// Option codes of stl_stream_set.
enum StlOption : int {
  STL_OPT_FILE = 1,          // std::FILE*
  STL_OPT_NAME = 2,          // const char* (copied)
  STL_OPT_FORMAT = 3,        // const int*
  STL_OPT_HEADER_COUNT = 4,  // const int*: facet count announced for writing
  STL_OPT_DIRECTION = 5,     // const int*: 1 reading, other values writing
  STL_OPT_ATTR_NOT_COUNT = 10,  // non-null sets flag bit 6, null clears it
  STL_OPT_SIZE_LIMIT = 11,   // const float[3], or null for no limit
  STL_OPT_RUNNING_BOX = 13,  // float[6] in the interleaved order, or null
  STL_OPT_STORED_POINTER = 15,
  STL_OPT_PROGRESS = 16,     // UtilStreamProgress; called with the stream as user data
  STL_OPT_TOO_LARGE = 17,    // StlTooLargeCallback
  STL_OPT_ATTRIBUTE = 18,    // const int*: attribute switch
  STL_OPT_STORED_INT = 19,   // const int*
  STL_OPT_NAN_PASSES = 20,   // const int*: nonzero delivers facets with NaN values (no error)
};

// Query codes of stl_stream_get.
enum StlQuery : int {
  STL_Q_FILE = 1,          // std::FILE**
  STL_Q_NAME = 2,          // char[80]: the name, zero-padded, unterminated at 80 chars
  STL_Q_HEADER_COUNT = 4,  // std::int64_t*
  STL_Q_FACETS_DONE = 6,   // std::int64_t*
  STL_Q_ERROR = 7,         // int*
  STL_Q_LAST_ERROR = 8,    // int*: errno of the byte stream
  STL_Q_ERROR_TEXT = 9,    // const char**
  STL_Q_DROPPED = 12,      // std::int64_t*
};

// Longest word or number of text STL, in characters.
inline constexpr std::size_t kStlTokenMax = 83;

struct StlStream;
using StlTooLargeCallback = int (*)(StlStream* stream, const StlFacet* facet);

struct StlStream {
  UtilStream io;                       // the byte stream; io.file is the caller's file
  int error_code = 0;                  // StlError
  int format = STL_FORMAT_UNSET;
  int direction = 0;
  std::uint64_t facets_done = 0;       // facets read or written in the current solid
  std::uint64_t facets_before = 0;     // facets read in the solids before the current one
  std::uint32_t header_count = 0;      // binary header count / count announced for writing
  bool has_name = false;
  std::string name;                    // name after "solid", or the binary header
  std::uint8_t flags = STL_FLAG_ATTR_NOT_COUNT;
  StlTooLargeCallback too_large = nullptr;
  bool has_size_limit = false;
  float size_limit[3] = {};
  std::uint64_t dropped = 0;
  int attribute_switch = 0;
  float* running_box = nullptr;        // min x, max x, min y, max y, min z, max z
  void* stored_pointer = nullptr;
  int stored_int = 0;
  bool nan_passes = false;             // facets with NaN values are delivered

  // The caller's progress callback; it is called only when the percentage
  // changes.
  UtilStreamProgress user_progress = nullptr;
  int last_percent = -1;
  std::int64_t header_pos = -1;        // file offset of a written binary header
  int last_raw = -1;                   // raw byte of the last text character read
  std::uint64_t line_feeds = 0;        // line feeds read by the text reader
  std::uint64_t long_token_line = 0;   // line of a word or number beyond kStlTokenMax (0: none)
};

// A new reading/writing stream, or null when memory runs out.
StlStream* stl_stream_new();

// Sets an option (see StlOption). Answers 1, or 0 for an unknown code or when
// the name cannot be copied (error 10).
int stl_stream_set(StlStream* stream, int option, const void* value);

// Writes a query result to target (see StlQuery). Answers 1, or 0 for an
// unknown code. A null stream answers 1 and writes nothing.
int stl_stream_get(const StlStream* stream, int query, void* target);

// Opens the next solid for reading. Answers 1 when a solid was opened; 0 when
// one is open already, at the end of input or on an error.
int stl_read_header(StlStream* stream);

// Reads one facet. Answers 1 for a facet, 2 for a facet that opens a new solid
// of the file, 0 at the end or on an error (see the error code).
int stl_stream_read_facet(StlStream* stream, StlFacet* facet);

// Reads the rest of an open text solid at once, on all cores, when it is
// plain (keywords and numbers between blanks, one solid to the end of a
// regular file) and the stream has no size limit or too-large callback: the
// corners of every facet (9 floats each) go to *corners and the stream is
// left as facet-by-facet reading would leave it at the end. The progress
// callback is called after each chunk of the file; a cancel there ends the
// input early (error 1) with the facets parsed so far. Answers 0 and leaves
// the stream as it was otherwise.
int stl_stream_read_text_bulk(StlStream* stream, std::vector<float>* corners);

// Reads up to max facets of the open binary solid at once, decoded on all
// cores (a regular file read straight into them by the threads that decode), when the stream is plain (no size limit or too-large callback, no
// running box, the attribute word no byte count): the corners
// (9 floats) of facet i go to corners + 9 i and, when attrs is given, its
// attribute word to attrs[i]. Answers the facets delivered and leaves the
// stream (count, error code) as reading them one by one would, but for the
// progress callback: it is called once after the block, and a cancel there
// drops the block's last facet; 0 also when
// the stream is not plain or the solid's announced facets are all read (the
// next facet-by-facet read opens the next solid).
std::size_t stl_stream_read_binary_block(StlStream* stream, float* corners, std::uint16_t* attrs,
                                         std::size_t max);

// What stl_stream_read_binary_block_checked does to the facets it delivers as
// it decodes them: coordinates of magnitude below snap become +0; a facet
// with a coordinate whose magnitude is not within limit (not-a-number is
// beyond) is counted in beyond, the others grow box (min x, y, z, max x, y, z).
struct StlBlockCheck {
  float snap = 0.0f;
  double limit = 0.0;
  float box[6];
  std::size_t beyond = 0;
};
// The same read; check's box and beyond grow by the facets delivered.
std::size_t stl_stream_read_binary_block_checked(StlStream* stream, float* corners, std::uint16_t* attrs,
                                                 std::size_t max, StlBlockCheck* check);

// Writes one facet (the header goes first). Answers 1, or 0 on failure or
// when the announced count of facets has been written.
int stl_stream_write_facet(StlStream* stream, const StlFacet* facet);

// Finishes a written solid (text: the end line; binary: the facet count at
// byte 80 of the header when none was announced) and releases the stream.
// Answers 1, or 0 when finishing failed. A null stream answers 1.
int stl_stream_close(StlStream* stream);

// The text of the stream's error code, or null for code 0.
const char* stl_stream_error_text(const StlStream* stream);
// The text of an error code ("<unknown>" above 10).
const char* stl_error_code_text(int code);
// What the tools say of a failed read: the error code's text, with the
// system's text of a read error and, for a word or number beyond
// kStlTokenMax, its line and the limit ("illegal number in line 7, 83
// characters at most").
std::string stl_stream_error_detail(const StlStream* stream);

// Percent done, rounded: bytes delivered of a known input size, else facets
// done of a known header count, else 0.
int stl_progress_percent(const StlStream* stream);

// Probe of the first bytes of a file: 1 text STL ("solid" and "facet" in the
// first 255 bytes, or "solid" at the start of a file too short for a binary
// header), -1 not text STL, 0 when the file is empty, or does not open or
// read or is no regular file (error 313 is reported).
int is_ascii_stl_file(const std::filesystem::path& path);
// The same probe of an open file from its position, which it keeps; 0 when
// nothing could be read (nothing reported).
int stl_text_probe(std::FILE* file);

// What a read found wrong with its file.
enum StlFault : int {
  STL_FAULT_NONE = 0,
  STL_FAULT_SYSTEM = 1,     // the system's error number in err (open or read)
  STL_FAULT_EMPTY = 2,      // the file holds no facet
  STL_FAULT_NOT_STL = 3,    // nothing in it reads as a facet
  STL_FAULT_TRUNCATED = 4,  // the input ends after facet number `facet`
  STL_FAULT_BAD_FACET = 5,  // facet number `facet` cannot be read
  STL_FAULT_LONG_TOKEN = 6, // a word or number in line `line` is longer than kStlTokenMax
};
struct StlReadFault {
  int fault = STL_FAULT_NONE;
  int err = 0;
  std::uint64_t facet = 0;
  std::uint64_t line = 0;
  // Facets left out for a corner beyond the coordinate limit or not a number.
  std::uint64_t dropped = 0;
};
// The fault of a read that has ended on the stream: kept is the number of
// facets the reader kept of those delivered, first_kept whether the first
// one is among them. A read that ended in an error after a first facet that
// was not kept, or before any facet, found no STL file; one without an error
// that kept nothing found an empty file (nothing delivered) or no STL file.
StlReadFault stl_read_fault(const StlStream* stream, std::uint64_t kept, bool first_kept);

// ---- growable arrays ------------------------------------------------------
// A count, a capacity and an element block; members differ in the element
// size and in the default growth step, kept per table index:
//   0: 4-byte elements, step 8      1: 36-byte facets, step 64
//   2: (no array), step 128         3: 4-byte elements, step 1
//   4: 12-byte elements, step 1
struct GrowArray {
  std::size_t count = 0;
  std::size_t capacity = 0;
  void* block = nullptr;
};

// Allocates capacity elements (the default step for 0); the count stays as
// the caller set it. Answers 1, or 0 when memory runs out.
int grow_array_init(GrowArray* array, std::size_t capacity, std::size_t element_size, int table_index);
// Frees the block; count and capacity become 0.
void grow_array_free(GrowArray* array);
// n > 0: room for n more elements (n == 1 grows by the default step); n <= 0:
// shrinks the block to the count when the capacity is at least twice the
// count, releasing it when the count is 0. Answers 1, or 0 when memory runs out.
int grow_array_resize(GrowArray* array, std::ptrdiff_t n, std::size_t element_size, int table_index);
// Replaces a default step (index 0 to 4, value above 0). Answers 1, else 0.
int set_array_growth(int table_index, int value);
// Restores the default steps.
void reset_array_growth();

// Facet array: three corners of three floats per facet.
struct FacetCorners {
  float c[9] = {};
};
struct FacetArray {
  std::size_t count = 0;
  std::size_t capacity = 0;
  FacetCorners* facets = nullptr;
};
int facet_array_init(FacetArray* array, std::size_t capacity);
void facet_array_free(FacetArray* array);
int facet_array_resize(FacetArray* array, std::ptrdiff_t n);
