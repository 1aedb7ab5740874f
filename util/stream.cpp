// Buffered byte streams with push-back, byte counter and progress callback.
#include "util/stream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "util/utilmem.h"

namespace {

constexpr std::size_t kDefaultBufferSize = 512;

// The mesh tools' progress routine, installed by the program.
UtilPercentHook percent_hook = nullptr;

bool writing(const UtilStream* s) { return s->mode == UTIL_STREAM_WRITE; }

// Size of the stream's file, 0 when unknown (standard input, failed probe).
std::uint64_t probe_file_size(std::FILE* f) {
  int fd = fileno(f);
  if (fd < 0 || fd == STDIN_FILENO) return 0;
  struct stat st{};
  if (fstat(fd, &st) != 0 || st.st_size < 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

// Bytes of the buffer not yet delivered (reading) or still free (writing).
std::size_t buffered(const UtilStream* s) {
  std::size_t end = std::min(s->valid_bytes, s->buffer_size);
  return s->position < end ? end - s->position : 0;
}

// Refills the buffer from the file. Answers the number of bytes, 0 at the
// end of file, -1 on a read error.
long fill_from_file(UtilStream* s) {
  if (s->buffer == nullptr && !util_stream_set_buffer(s, 0)) return -1;
  if (s->file == nullptr || s->buffer == nullptr) return -1;
  std::size_t count = 0;
  while (count < s->buffer_size) {
    std::size_t got = std::fread(s->buffer + count, 1, s->buffer_size - count, s->file);
    if (got == 0) {
      if (std::feof(s->file)) {
        s->flags |= UTIL_STREAM_EOF;
        break;
      }
      if (std::ferror(s->file)) {
        s->flags |= UTIL_STREAM_ERROR;
        s->last_error = errno;
        return -1;
      }
      continue;
    }
    count += got;
    if (s->flags & UTIL_STREAM_ONE_READ) break;
  }
  s->valid_bytes = count;
  s->position = 0;
  return static_cast<long>(count);
}

// Refills an exhausted read buffer. Answers false at the end of input.
bool refill(UtilStream* s) {
  if (s->exchange != nullptr) {
    if (s->exchange(s) <= 0) return false;
    s->position = 0;
    return s->buffer != nullptr && buffered(s) > 0;
  }
  return fill_from_file(s) > 0;
}

// Writes the buffered bytes to the file.
int write_buffer_to_file(UtilStream* s) {
  if (s->position == 0) return 1;
  if (s->file == nullptr || std::ferror(s->file)) return 0;
  std::size_t n = std::min(s->position, s->buffer_size);
  std::size_t put = std::fwrite(s->buffer, 1, n, s->file);
  if (put != n || std::ferror(s->file)) {
    s->last_error = errno;
    return 0;
  }
  s->position = 0;
  return 1;
}

// Empties a full write buffer.
int empty_buffer(UtilStream* s) {
  if (s->exchange != nullptr) {
    if (s->exchange(s) == 0) return 0;
  } else if (!write_buffer_to_file(s)) {
    return 0;
  }
  s->position = 0;
  return 1;
}

}  // namespace

int util_stream_open(UtilStream* s, const std::filesystem::path& path, const char* mode_text) {
  if (s->file == nullptr) {
    s->file = std::fopen(path.c_str(), mode_text != nullptr ? mode_text : "r");
    if (s->file == nullptr) {
      s->last_error = errno;
      return 0;
    }
  }
  s->mode = (mode_text != nullptr && mode_text[0] == 'w') ? UTIL_STREAM_WRITE : UTIL_STREAM_READ;
  util_stream_set_buffer(s, 0);
  return 1;
}

int util_stream_set_buffer(UtilStream* s, std::size_t size) {
  if (s->buffer != nullptr) {
    if (size != 0 && size != s->buffer_size) {
      void* grown = mm_realloc(s->buffer, s->buffer_size, size);
      if (grown == nullptr) return 0;
      s->buffer = static_cast<unsigned char*>(grown);
      s->buffer_size = size;
    }
  } else {
    if (s->file != nullptr) {
      s->total_size = probe_file_size(s->file);
      if (s->progress_interval == 0 && s->total_size != 0) s->progress_interval = s->total_size / 100;
    }
    std::size_t want = size != 0 ? size : kDefaultBufferSize;
    if (s->total_size != 0 && s->total_size <= want) want = static_cast<std::size_t>(s->total_size);
    s->buffer = static_cast<unsigned char*>(mm_malloc(want));
    if (s->buffer == nullptr) {
      s->buffer_size = 0;
      return 0;
    }
    s->buffer_size = want;
  }
  s->valid_bytes = writing(s) ? s->buffer_size : 0;
  s->position = 0;
  s->pushback_count = 0;
  return 1;
}

int util_stream_getc(UtilStream* s) {
  if (s->pushback_count != 0) return s->pushback[--s->pushback_count];
  if (buffered(s) == 0 && !refill(s)) return -1;

  ++s->byte_counter;
  int byte = s->buffer[s->position++];

  if (s->progress != nullptr && s->progress_interval != 0) {
    bool due = s->progress_interval == 1;
    if (!due && s->byte_counter >= s->next_progress) {
      due = true;
      s->next_progress += s->progress_interval;
      if (s->total_size != 0 && s->next_progress > s->total_size) s->next_progress = s->total_size;
    }
    if (due && s->progress(s, s->user_data) == 0) return -1;
  }
  return byte;
}

int util_stream_ungetc(int byte, UtilStream* s) {
  if (byte < 0 || byte > 255 || s->pushback_count >= UTIL_STREAM_PUSHBACK_MAX) return 0;
  s->pushback[s->pushback_count++] = static_cast<unsigned char>(byte);
  return 1;
}

std::size_t util_stream_read(UtilStream* s, void* buffer, std::size_t length) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t n = 0;
  while (n < length && s->pushback_count != 0) out[n++] = s->pushback[--s->pushback_count];
  while (n < length) {
    std::size_t rest = length - n;
    if (s->buffer != nullptr && buffered(s) >= rest) {
      std::memcpy(out + n, s->buffer + s->position, rest);
      s->position += rest;
      s->byte_counter += rest;
      n += rest;
      break;
    }
    int c = util_stream_getc(s);
    if (c < 0) break;
    out[n++] = static_cast<unsigned char>(c);
  }
  return n;
}

std::size_t util_stream_gets(UtilStream* s, char* buffer, std::size_t length) {
  std::size_t n = util_stream_read(s, buffer, length);
  buffer[n] = '\0';
  return n;
}

int util_stream_putc(int byte, UtilStream* s) {
  if (s->buffer == nullptr && !util_stream_set_buffer(s, 0)) return 0;
  if (buffered(s) == 0 && !empty_buffer(s)) return 0;
  if (s->position >= s->buffer_size) return 0;
  s->buffer[s->position++] = static_cast<unsigned char>(byte);
  return 1;
}

int util_stream_write(UtilStream* s, const void* data, std::size_t length) {
  const auto* in = static_cast<const unsigned char*>(data);
  std::size_t n = 0;
  while (n < length) {
    std::size_t rest = length - n;
    if (s->buffer != nullptr && buffered(s) >= rest) {
      std::memcpy(s->buffer + s->position, in + n, rest);
      s->position += rest;
      s->byte_counter += rest;
      break;
    }
    if (!util_stream_putc(in[n], s)) return 0;
    ++n;
  }
  return 1;
}

int util_stream_flush(UtilStream* s) {
  if (s->exchange != nullptr) {
    if (s->exchange(s) == 0) return 0;
  } else {
    if (!write_buffer_to_file(s)) return 0;
    if (s->file != nullptr) {
      if (std::fflush(s->file) != 0) {
        s->last_error = errno;
        return 0;
      }
      if (std::ferror(s->file)) return 0;  // an earlier write failed
    }
  }
  s->position = 0;
  return 1;
}

int util_stream_close(UtilStream* s) {
  if (s->file == nullptr) return 1;
  int ok = 1;
  if (writing(s) && !util_stream_flush(s)) ok = 0;
  if (std::ferror(s->file)) ok = 0;
  if (std::fclose(s->file) != 0) {
    if (ok) s->last_error = errno;
    ok = 0;
  }
  s->file = nullptr;
  util_stream_free_buffer(s);
  return ok;
}

void util_stream_free_buffer(UtilStream* s) {
  if (s == nullptr || s->buffer == nullptr) return;
  mm_free(s->buffer, s->buffer_size);
  s->buffer = nullptr;
  s->buffer_size = 0;
  s->valid_bytes = 0;
  s->position = 0;
}

bool util_stream_at_end(const UtilStream* s) {
  return (s->flags & UTIL_STREAM_EOF) != 0 && s->pushback_count == 0 && s->position >= s->valid_bytes;
}

std::uint64_t util_stream_skip(UtilStream* s, std::uint64_t n) {
  std::uint64_t done = 0;
  if (writing(s)) {
    std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(n, buffered(s)));
    s->position += step;
    s->byte_counter += step;
    return step;
  }
  while (done < n && s->pushback_count != 0) {
    --s->pushback_count;
    ++done;
  }
  while (done < n) {
    if (buffered(s) == 0 && !refill(s)) break;
    std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, buffered(s)));
    s->position += step;
    s->byte_counter += step;
    done += step;
  }
  return done;
}

int util_stream_percent_progress(UtilStream* s, void*) {
  int percent = 0;
  if (s->total_size != 0) {
    double p = static_cast<double>(s->byte_counter) / static_cast<double>(s->total_size) * 100.0 + 0.5;
    percent = p < static_cast<double>(INT_MAX) ? static_cast<int>(p) : INT_MAX;
  }
  return percent_hook != nullptr ? percent_hook(percent) : 1;
}

void util_stream_set_percent_hook(UtilPercentHook hook) { percent_hook = hook; }
