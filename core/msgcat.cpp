#include "core/msgcat.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/file_io.h"
#include "core/shell.h"
#include "util/byteorder.h"

int32_t msg_current_language = 2;

namespace {

constexpr int32_t kMaxMessage = 10000;
constexpr int32_t kLanguages = 10;
constexpr int32_t kEnglish = 2;
constexpr int64_t kRecordBytes = 80;
constexpr int64_t kMaxText = 511;

struct Catalogue {
  std::FILE* text = nullptr;
  std::FILE* index = nullptr;
  int64_t text_size = 0;
  int64_t index_size = 0;
  bool swap = false;
  std::array<std::array<char, kMaxText + 1>, 10> buffers{};
  int latest = 0;  // buffer filled by the latest lookup
};

Catalogue g_cat;

// Opens a regular file for binary reading and gives its size; a FIFO or a
// device is not opened for reading at all.
std::FILE* open_regular(const std::filesystem::path& p, int64_t& size) {
  uint64_t n = 0;
  std::FILE* f = open_regular_stream(p, &n);
  if (f) size = static_cast<int64_t>(n);
  return f;
}

std::FILE* open_either(const std::filesystem::path& dir, const char* first, const char* second,
                       int64_t& size) {
  std::FILE* f = open_regular(dir / first, size);
  return f ? f : open_regular(dir / second, size);
}

bool read_at(std::FILE* f, int64_t pos, void* dst, std::size_t n) {
  if (std::fseek(f, static_cast<long>(pos), SEEK_SET) != 0) return false;
  return std::fread(dst, 1, n, f) == n;
}

// Where message n's text in language lang lies; false when it has none or the
// index entry does not describe bytes of the text file.
bool find_text(int32_t n, int32_t lang, int64_t& offset, int64_t& length) {
  if (lang < 0 || lang >= kLanguages) return false;
  const int64_t pos = 4 + kRecordBytes * n + 8 * static_cast<int64_t>(lang);
  if (pos + 8 > g_cat.index_size) return false;
  unsigned char raw[8];
  if (!read_at(g_cat.index, pos, raw, sizeof raw)) return false;
  int32_t off = 0, len = 0;
  std::memcpy(&off, raw, 4);
  std::memcpy(&len, raw + 4, 4);
  if (off == -1 || len == -1) return false;
  if (g_cat.swap) {
    off = swap_int32_bytes(off);
    len = swap_int32_bytes(len);
  }
  if (off < 0 || len < 0 || len > kMaxText) return false;
  if (static_cast<int64_t>(off) + len > g_cat.text_size) return false;
  offset = off;
  length = len;
  return true;
}

}  // namespace

int32_t swap_int32_bytes(int32_t v) {
  return static_cast<int32_t>(swap_bytes32(static_cast<uint32_t>(v)));
}

int open_msg_catalogue(const char* program_folder) {
  close_msg_catalogue();
  const char* env = std::getenv("RV_MSGDIR");
  const char* folder = env ? env : program_folder;
  if (!folder) return 0;
  const std::filesystem::path dir(folder);

  g_cat.text = open_either(dir, "msg.str", "msg.strings", g_cat.text_size);
  if (!g_cat.text) return 0;
  g_cat.index = open_either(dir, "msg.inx", "msg.index", g_cat.index_size);
  if (!g_cat.index) return 0;

  int32_t mark = 0;
  if (!read_at(g_cat.index, 0, &mark, sizeof mark)) {
    // Too short to be an index: treat it as absent.
    std::fclose(g_cat.index);
    g_cat.index = nullptr;
    return 0;
  }
  g_cat.swap = mark != 1;
  return 1;
}

const char* get_msg(int32_t n, int32_t lang) {
  if (!g_cat.text || !g_cat.index || n < 0 || n > kMaxMessage) return nullptr;
  int64_t offset = 0, length = 0;
  if (!find_text(n, lang, offset, length) && !find_text(n, kEnglish, offset, length)) {
    std::fprintf(stderr, "get_msg: Couldn't find indices for msg: %d in english.\n", n);
    return nullptr;
  }
  const int next = g_cat.latest == 9 ? 0 : g_cat.latest + 1;
  char* buf = g_cat.buffers[static_cast<std::size_t>(next)].data();
  if (length > 0 && !read_at(g_cat.text, offset, buf, static_cast<std::size_t>(length))) {
    return nullptr;
  }
  buf[length] = '\0';
  g_cat.latest = next;
  return buf;
}

int close_msg_catalogue() {
  if (g_cat.index) std::fclose(g_cat.index);
  if (g_cat.text) std::fclose(g_cat.text);
  g_cat.index = nullptr;
  g_cat.text = nullptr;
  g_cat.text_size = 0;
  g_cat.index_size = 0;
  g_cat.swap = false;
  return 1;
}

int select_msg_language() {
  const auto id_of = shell_services().interface_language_id;
  const int id = id_of ? id_of() : 1033;
  static constexpr struct {
    int id;
    int32_t lang;
  } kTable[] = {{1035, 1}, {1033, 2}, {1031, 3}, {1053, 4}, {1036, 5},
                {1034, 6}, {1046, 7}, {1051, 8}, {1029, 9}};
  for (const auto& e : kTable) {
    if (e.id == id) {
      msg_current_language = e.lang;
      return 1;
    }
  }
  msg_current_language = kEnglish;
  return 0;
}

const char* get_msg_current(int32_t n) {
  const char* text = get_msg(n, msg_current_language);
  if (text && text[0] == '\0' && msg_current_language != kEnglish) {
    if (const char* english = get_msg(n, kEnglish)) text = english;
  }
  return text ? text : "";
}

void msg_catalogue_reset() {
  close_msg_catalogue();
  msg_current_language = kEnglish;
  g_cat.latest = 0;
  for (auto& b : g_cat.buffers) b.fill('\0');
}
