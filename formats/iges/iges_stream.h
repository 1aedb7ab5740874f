// Section streams of IGES files: tokens (integers, reals, Hollerith strings,
// characters, 8-column fields) become the 80-column lines of the fixed ASCII
// form, numbered per section; P lines carry the directory pointer of the
// entity being written. Lines end with "\r\n"; numbers are printed in the C
// locale whatever the program's locale. Writing side only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Error codes of a stream.
enum IgesStreamError : int {
  IGS_S_OK = 0,
  IGS_S_TOOLONG = 2048,
  IGS_S_NOMEM = 2049,
  IGS_S_PREMEOF = 2050,
  IGS_S_SYNTAX = 2051,
  IGS_S_EOF = 2052,
  IGS_S_READ = 2053,
  IGS_S_OPEN = 2054,
  IGS_S_WRITE = 2055,
  IGS_S_ILLOP = 2056,
  IGS_S_ABORT = 2057,
  IGS_S_DELIM = 2058,
  IGS_S_SECTION = 2059,
};

// Flag bits of a stream.
enum : uint32_t {
  IGS_F_FINISHING = 1u << 0,  // a line is being finished
  IGS_F_FIXED = 1u << 1,      // 8-column fields without delimiters (D, T)
  IGS_F_OWNED = 1u << 2,      // the file was opened by the stream
  IGS_F_COMPACT = 1u << 7,    // trailing zeros and zero exponents of reals dropped
};

struct IgesStream {
  std::FILE* file = nullptr;
  std::string path;          // when opened by name
  std::string line;          // content of the line being built (at most `width`)
  int kind = 2;              // 1 reader, 2 writer
  int error = 0;
  int sys_error = 0;         // errno saved with 2053-2055
  unsigned sequence = 1;     // of the line being built
  unsigned previous = 0;     // last sequence number of the previous section
  int width = 72;            // 64 in P
  char section = 'S';
  unsigned dir_pointer = 0;  // columns 65-72 of P lines
  char delimiter = ',';
  uint32_t flags = 0;
  std::string float_format = "%.9G";
  std::string double_format = "%.15G";
};

// A tagged value of the property interface.
enum class IgesTag { kInteger = 1, kText = 3, kPointer = 7, kCharacter = 8, kFunction = 10 };
struct IgesTagged {
  IgesTag tag = IgesTag::kInteger;
  long integer = 0;
  std::string text;
  void* pointer = nullptr;
  char character = 0;
};

// A stream of kind 1 (reader) or 2 (writer); none for other kinds.
IgesStream* iges_stream_create(int kind);
// Opens the stream's file: an existing handle is used (not owned), else the
// path is opened with the mode (owned); failure records 2054. 1 or 0.
int iges_stream_open(IgesStream* s, const char* path, const char* mode);
// Writes the pending line and flushes the file. 1 or 0.
int iges_stream_flush(IgesStream* s);
// Flushes and closes an owned file, then frees the stream. 1 or 0 (a write failed).
int iges_stream_close(IgesStream* s);

// Text and severity of the stream's error code: -1 "success", 1 with a saved
// system error, 2 other codes of the table, 0 "<unknown error code>" (and for no stream).
const char* iges_stream_error_text(const IgesStream* s, int* severity);
// Clears 2048, 2051, 2058 and 2059; the other codes stay (0).
int iges_stream_clear_error(IgesStream* s);
// Records the first error of the stream (later ones are ignored); returns 0.
int iges_stream_fail(IgesStream* s, int code, int sys_error = 0);

int iges_stream_set(IgesStream* s, int property, const IgesTagged& value);
int iges_stream_get(const IgesStream* s, int property, IgesTagged* value);

// Switches to section 'S', 'G', 'D', 'P' or 'T' (a pending line is finished
// first); other letters fail with 2059.
int iges_stream_section(IgesStream* s, char section);
// Finishes the line being built (an empty line only in S).
int iges_stream_finish_line(IgesStream* s);

// Token writers; 0 when the token could not be written.
int iges_put_unsigned(IgesStream* s, unsigned v);
int iges_put_signed(IgesStream* s, int v);
int iges_put_status(IgesStream* s, unsigned v, bool blank);  // "%02u" or two blanks
int iges_put_count(IgesStream* s, unsigned v);                // "%7u"
int iges_put_char(IgesStream* s, char c);
int iges_put_real(IgesStream* s, double v, bool single);
int iges_put_number_text(IgesStream* s, const std::string& text);
// In S the text flows without prefix; in G and P a Hollerith string ("" is
// an omitted parameter); in fixed mode the first 8 characters, blank-padded.
int iges_put_string(IgesStream* s, const std::string& text);
// Eight blanks (fixed mode).
int iges_put_blank_field(IgesStream* s);

// The text of a real as written: the exponent letter 'E' (single) or 'D',
// a decimal point ensured. Empty when the value cannot be printed.
std::string iges_real_text(double v, bool single, const std::string& format, bool compact);
