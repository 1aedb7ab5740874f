// Buffered byte stream of the exchange-format readers and writers: a
// standard-library file (or the caller's transfer callback) behind a
// transfer buffer, a push-back stack, a 64-bit byte counter and an optional
// progress callback that can cancel a read.
//
// A UtilStream is owned by the caller and starts zeroed; the caller may set
// file, mode, progress_interval, the callbacks, user_data and flag bit 2
// before first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>

struct UtilStream;

// Reading: refills the buffer and sets valid_bytes itself; answers the number
// of bytes, 0 or less at the end. Writing: empties the buffer (position bytes);
// answers 0 on failure.
using UtilStreamExchange = int (*)(UtilStream* stream);
// Answers 0 to cancel the read.
using UtilStreamProgress = int (*)(UtilStream* stream, void* user_data);
// Percent hook of util_stream_percent_progress: answers 1 to go on, 0 to stop.
using UtilPercentHook = int (*)(int percent);

enum : std::uint8_t {
  UTIL_STREAM_EOF = 0x01,       // end of file seen
  UTIL_STREAM_ERROR = 0x02,     // read error
  UTIL_STREAM_ONE_READ = 0x04,  // a refill ends after one successful read call
};

enum : int {
  UTIL_STREAM_READ = 1,
  UTIL_STREAM_WRITE = 2,
};

// Room of the push-back stack.
inline constexpr std::size_t UTIL_STREAM_PUSHBACK_MAX = 16;

struct UtilStream {
  std::FILE* file = nullptr;
  int last_error = 0;               // errno of the last failed open, read or write
  int mode = 0;                     // UTIL_STREAM_READ or UTIL_STREAM_WRITE
  std::uint64_t total_size = 0;     // file size, 0 when unknown
  std::uint64_t byte_counter = 0;   // bytes delivered by getc and block transfers
  unsigned char* buffer = nullptr;  // transfer buffer (mm_malloc)
  std::size_t buffer_size = 0;
  std::size_t valid_bytes = 0;      // reading: bytes holding data; writing: buffer_size
  std::size_t position = 0;         // next byte of the buffer to read or write
  std::uint64_t progress_interval = 0;  // bytes between progress calls, 0 none
  std::uint64_t next_progress = 0;      // counter value of the next progress call
  UtilStreamExchange exchange = nullptr;  // null: the file is used
  UtilStreamProgress progress = nullptr;
  void* user_data = nullptr;
  std::uint8_t flags = 0;
  std::size_t pushback_count = 0;
  unsigned char pushback[UTIL_STREAM_PUSHBACK_MAX] = {};
};

// Opens path with fopen unless the stream has a file already (failure: errno
// in last_error, answers 0); mode is write when mode_text begins with 'w';
// sets up the default buffer. Answers 1.
int util_stream_open(UtilStream* stream, const std::filesystem::path& path, const char* mode_text);

// Sets up (or resizes, when size differs) the buffer: 512 bytes for size 0,
// never more than a known file size. The file size is probed on first set-up,
// and a zero progress interval becomes a hundredth of a known size.
// Answers 1, or 0 when memory runs out.
int util_stream_set_buffer(UtilStream* stream, std::size_t size);

// Next byte (0 to 255), or -1 at the end of input, on a read error or when
// the progress callback cancels.
int util_stream_getc(UtilStream* stream);

// Pushes a byte (0 to 255) back; the last pushed is read first. Answers 1, or
// 0 (nothing pushed) for a value outside 0 to 255 or a full stack.
int util_stream_ungetc(int byte, UtilStream* stream);

// Reads up to length bytes into buffer; answers the number stored (fewer at
// the end of input).
std::size_t util_stream_read(UtilStream* stream, void* buffer, std::size_t length);

// util_stream_read of up to length bytes followed by a zero byte: buffer must
// hold length + 1 bytes. Answers the number of bytes read.
std::size_t util_stream_gets(UtilStream* stream, char* buffer, std::size_t length);

// Puts one byte, emptying a full buffer first. Answers 1, or 0 on failure.
int util_stream_putc(int byte, UtilStream* stream);

// Writes length bytes. Answers 1, or 0 when a byte cannot be written.
int util_stream_write(UtilStream* stream, const void* data, std::size_t length);

// Empties the buffer (exchange callback, or file write and fflush).
// Answers 1, or 0 on failure (errno in last_error).
int util_stream_flush(UtilStream* stream);

// With a file open: flushes a write stream, closes the file and frees the
// buffer. Answers 1, or 0 when the flush or the close failed (errno in
// last_error); the file is closed and the buffer freed either way.
int util_stream_close(UtilStream* stream);

// Frees the buffer (none, or a null stream, is ignored).
void util_stream_free_buffer(UtilStream* stream);

// True when the end of file was seen and every byte was delivered.
bool util_stream_at_end(const UtilStream* stream);

// Reading: passes over n bytes of input (pushed-back bytes first, refilling
// the buffer as needed); the counter advances by the bytes of the buffer
// passed over. Writing: advances over at most the free room of the buffer.
// Answers the number of bytes passed over.
std::uint64_t util_stream_skip(UtilStream* stream, std::uint64_t n);

// Ready-made progress callback: hands the percent of the file delivered to
// the installed percent hook and answers its result (1 without a hook).
int util_stream_percent_progress(UtilStream* stream, void* user_data);

// Installs the percent hook (the mesh tools' progress routine); null removes it.
void util_stream_set_percent_hook(UtilPercentHook hook);
