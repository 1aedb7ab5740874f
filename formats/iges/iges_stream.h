// Section streams of IGES files: tokens (integers, reals, Hollerith strings,
// characters, 8-column fields) become the 80-column lines of the fixed ASCII
// form, numbered per section; P lines carry the directory pointer of the
// entity being written. Lines end with "\r\n"; numbers are printed in the C
// locale whatever the program's locale.
//
// A reader stream (kind 1) reads the same lines back one 80-column record at
// a time through a buffered byte stream: the Global section's delimiters,
// free-format parameters (Hollerith strings taken whole, across records) and
// 8-column fields of the D and T sections. It tracks the section and, on P
// records, the directory pointer; a reader over a caller's text reads that
// text alone and never refills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "util/stream.h"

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
  IGS_F_POINTER_CHANGED = 1u << 3,  // reader: this P record has another directory pointer
  IGS_F_TEXT = 1u << 4,             // reader over a caller's text: no refill
  IGS_F_SECTION_CHANGED = 1u << 5,  // reader: this record began another section
  IGS_F_COMPACT = 1u << 7,    // trailing zeros and zero exponents of reals dropped
};

struct IgesStream;
// Reader hook of P records: non-zero replaces columns 66-72 ("%7d").
using IgesLineHook = long (*)(IgesStream* stream);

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

  // Reading side.
  UtilStream input;          // the bytes under a file reader
  std::string record;        // the current record, or the caller's text
  std::size_t position = 0;  // next readable column of `record`
  int pushed = -1;           // a character pushed back
  bool input_done = false;   // T reached: no more records
  char parameter_delimiter = 0;  // from the Global section (0 until read)
  char record_delimiter = 0;
  std::string pointer_text;      // columns 66-72 of the latest P record
  IgesLineHook line_hook = nullptr;
};

// A tagged value of the property interface.
enum class IgesTag { kInteger = 1, kText = 3, kPointer = 7, kCharacter = 8, kFunction = 10 };
struct IgesTagged {
  IgesTag tag = IgesTag::kInteger;
  long integer = 0;
  std::string text;
  void* pointer = nullptr;
  char character = 0;
  IgesLineHook line_hook = nullptr;       // property 15
  UtilStreamProgress progress = nullptr;  // property 16
};

// A stream of kind 1 (reader) or 2 (writer); none for other kinds.
IgesStream* iges_stream_create(int kind);
// A reader stream on `length` characters of `text` (all of it when 0) in the
// section named by the first character of `section`; it never refills.
IgesStream* iges_stream_open_text(const char* text, std::size_t length, const char* section);
// Back to the start of a text reader's text; 0 for other streams.
int iges_stream_rewind(IgesStream* s);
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

// ---- Reading -------------------------------------------------------------------

// Reads the next record of a file reader (lines breaks inside it drop the text
// before them; records of no section are skipped) and tracks the section, its
// sequence number and the P records' directory pointer. 1, or 0 at the end of
// input (2050 when fewer than 80 characters are left, 2052 after T).
int iges_stream_refill(IgesStream* s);
// The next readable character (refilling when the record is used up), or -1
// at the end of input.
int iges_stream_getc(IgesStream* s);
// Pushes one character back (one at most). 1 or 0.
int iges_stream_ungetc(IgesStream* s, int c);
// The Global section's two delimiters, before its first parameter. 1, or 0
// with 2051 (a form other than empty or "1H"), 2050 (end of input) or 2058
// (an invalid delimiter).
int iges_read_delimiters(IgesStream* s);
// The next free-format parameter into *text (a Hollerith one with its "nH"
// prefix): its length, or -1 (2052 at the end of input, 2051 on a bad
// Hollerith count, 2050 on a short string). A record delimiter that ends it
// is pushed back. In S, the rest of the record.
int iges_read_param(IgesStream* s, std::string* text);
// True when the record delimiter ended the parameter just read (it is the
// character pushed back).
bool iges_param_ends_record(const IgesStream* s);
// The next field: 8 columns in fixed-field mode (D, T), else a free-format
// parameter. Its length or -1.
int iges_read_field(IgesStream* s, std::string* text);
// A decimal integer field ending at its end or a blank. 1 or 0.
int iges_field_integer(const std::string& text, int32_t* value);
// A real field (exponent letter E or D); one non-blank character or none
// reads as 0. 1 or 0.
int iges_field_real(const std::string& text, double* value);
// Does nothing; 1.
int iges_no_op(IgesStream* s);
