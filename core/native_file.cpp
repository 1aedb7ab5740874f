#include "core/native_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/core_state.h"
#include "core/file_io.h"
#include "core/header_fields.h"
#include "core/msgcat.h"
#include "core/msgout.h"
#include "core/old_files.h"
#include "core/records.h"
#include "core/sealed_file.h"
#include "core/shell.h"
#include "util/byteorder.h"

using namespace hook;

// Words are written as the machine holds them: texts inside header words keep
// their byte order only on a little-endian machine. A big-endian port needs the
// text-aware swap of old_files before writing.
static_assert(std::endian::native == std::endian::little,
              "the native model writer assumes a little-endian machine");

SecretText& native_file_password = g_core_settings.native_file_password;
int& large_model_switch = g_core_settings.large_model_switch;

namespace {

constexpr std::size_t kChunkWords = 16384;
constexpr int32_t kMaxHeader = 99;

// datalen + headlen of the top record as stored (no byte swap).
int64_t native_total_length(const int32_t* image) {
  return int64_t{image[W_DATALEN]} + image[W_HEADLEN];
}

bool length_matches(const int32_t* image, std::size_t words) {
  const int64_t w = static_cast<int64_t>(words);
  return native_total_length(image) == w || swapped_total_length(image) == w;
}

// ---- Tree checks -----------------------------------------------------------------

bool valid_record(const int32_t* r, int64_t room, int depth) {
  if (depth > kMaxTreeDepth || room < 4) return false;
  const int64_t h = r[W_HEADLEN], d = r[W_DATALEN];
  if (h < 4 || h > kMaxHeader || d < 0 || h + d > room) return false;
  if (r[W_LISTTYPE] != NODE) return true;
  const int32_t* c = r + h;
  int64_t left = d;
  while (left > 0) {
    if (!valid_record(c, left, depth + 1)) return false;
    const int64_t n = int64_t{c[W_HEADLEN]} + c[W_DATALEN];
    c += n;
    left -= n;
  }
  return true;
}

void collect_handle_words(const int32_t* r, std::size_t at, std::vector<std::size_t>& out) {
  if (r[W_SUBTYPE] == ICKTXT && rec_headlen(r) > 26) out.push_back(at + 26);
  rec_for_each_child(r, [&](const int32_t* c) {
    collect_handle_words(c, at + static_cast<std::size_t>(c - r), out);
    return true;
  });
}

// ---- Reading ---------------------------------------------------------------------

// Grows the work buffer so that `words` fit; the model buffer is left alone.
bool make_work_room(std::size_t words) {
  if (work_buffer && words <= work_buffer_capacity) return true;
  return grow_work_buffer(&work_buffer, &work_buffer_capacity, words) &&
         work_buffer_capacity >= words;
}

// Grows the model buffer to at least `words`; the model list follows a move.
bool make_model_room(std::size_t words) {
  if (model_buffer && words <= model_buffer_capacity) return true;
  int32_t* old_base = model_buffer;
  if (!grow_model_buffer(nullptr, &model_buffer, words) || model_buffer_capacity < words)
    return false;
  if (old_base && old_base != model_buffer) model_list_relocate(old_base, model_buffer);
  return true;
}

// Checks, converts and cleans an image of `words` words read into `image`.
bool accept_image(int32_t* image, std::size_t words) {
  return length_matches(image, words) && convert_model_byte_order(image, words) &&
         model_tree_is_valid(image, words, true);
}

int fail_message(int32_t msg) {
  show_message(msg);
  return 0;
}

}  // namespace

// ---- Tree checks -------------------------------------------------------------------

bool model_tree_is_valid(const int32_t* image, std::size_t words, bool exact) {
  if (!image || words < 4) return false;
  const int64_t room = static_cast<int64_t>(std::min<std::size_t>(words, INT64_MAX / 8));
  if (!valid_record(image, room, 0)) return false;
  return !exact || native_total_length(image) == room;
}

void clear_mesh_context_handles(int32_t* tree) {
  if (!tree) return;
  if (tree[W_SUBTYPE] == ICKTXT && rec_headlen(tree) > 26) tree[26] = 0;
  rec_for_each_child(tree, [](int32_t* c) {
    clear_mesh_context_handles(c);
    return true;
  });
}

// ---- Reading -----------------------------------------------------------------------

std::size_t read_native_model_file(const std::filesystem::path& path) {
  set_status_message(3046);
  uint64_t size = 0;
  const UniqueFd fd = open_regular_file(path, &size);
  if (!fd.valid()) {
    report_error_code(313);
    return 0;
  }
  constexpr uint64_t kMaxImageBytes = uint64_t{std::numeric_limits<int32_t>::max()} * 4;
  const bool protect = native_file_password.has_value();

  SealedHeader header;
  uint64_t image_bytes = 0;
  if (protect) {
    if (native_file_password->empty() || !read_sealed_header(fd.get(), size, header, &image_bytes))
      return fail_message(3434);
    if (image_bytes % 4 != 0 || image_bytes < 16 || image_bytes > kMaxImageBytes)
      return fail_message(3434);
  } else {
    // Only whole words, and a top record whose length says the file's.
    if (size % 4 != 0 || size < 16 || size > kMaxImageBytes) return fail_message(3301);
    int32_t head[4];
    if (!read_full_at(fd.get(), head, sizeof head, 0)) {
      report_error_code(313);
      return 0;
    }
    if (!length_matches(head, size / 4)) return fail_message(3301);
    image_bytes = size;
  }
  const std::size_t words = static_cast<std::size_t>(image_bytes / 4);

  // One buffer of the image's size until the image is known good: the model
  // buffer grows only afterwards.
  const bool grew = !work_buffer || words > work_buffer_capacity;
  if (!make_work_room(words)) return fail_message(276);
  auto* bytes = reinterpret_cast<unsigned char*>(work_buffer);
  if (protect) {
    const UnsealResult r =
        unseal_file_body(fd.get(), header, image_bytes, *native_file_password, bytes);
    if (r != UnsealResult::kOk) {
      wipe_bytes(bytes, static_cast<std::size_t>(image_bytes));
      if (r == UnsealResult::kUnreadable) {
        report_error_code(313);
        return 0;
      }
      return fail_message(3434);
    }
  } else if (!read_full_at(fd.get(), bytes, static_cast<std::size_t>(image_bytes), 0)) {
    report_error_code(313);
    return 0;
  }
  if (!accept_image(work_buffer, words)) return fail_message(3301);
  clear_mesh_context_handles(work_buffer);

  // A grown work buffer takes the model buffer along to twice its size; under
  // the large-model switch the image takes the model buffer's place.
  if (grew && !make_model_room(std::max(words, 2 * work_buffer_capacity)))
    return fail_message(276);
  if (large_model_switch) {
    if (!make_model_room(words)) return fail_message(276);
    std::memcpy(model_buffer, work_buffer, words * 4);
  }
  return words;
}

std::size_t read_model_file_by_name(int32_t* target, std::size_t capacity,
                                    const std::filesystem::path& folder,
                                    const std::string& stem, const std::string& name) {
  if (!target) return 0;
  const std::string file = stem + "_" + name;
  const std::filesystem::path path = folder.empty() ? std::filesystem::path(file) : folder / file;
  uint64_t size = 0;
  const UniqueFd fd = open_regular_file(path, &size);
  if (!fd.valid()) {
    report_error_code(313);
    return 0;
  }
  if (size % 4 != 0 || size < 16 || size / 4 > capacity) return fail_message(3301);
  const std::size_t words = static_cast<std::size_t>(size / 4);
  if (!read_full_at(fd.get(), target, static_cast<std::size_t>(size), 0)) {
    report_error_code(313);
    return 0;
  }
  if (!accept_image(target, words)) return fail_message(3301);
  clear_mesh_context_handles(target);
  normalise_display_states(target);
  return words;
}

// ---- Writing -----------------------------------------------------------------------

std::size_t checked_save_length(const int32_t* rec, bool* seal) {
  const int64_t total = rec ? native_total_length(rec) : 0;
  const bool protect = rec && native_file_password.has_value() && rec == model_buffer;
  if (total < 4 || !model_tree_is_valid(rec, static_cast<std::size_t>(total), true) ||
      (protect && native_file_password->empty())) {
    show_message(2773);
    return 0;
  }
  if (seal) *seal = protect;
  return static_cast<std::size_t>(total);
}

bool write_model_image(SealingWriter& out, const int32_t* rec, std::size_t words, bool seal) {
  if (seal && (!native_file_password || !out.seal_with(*native_file_password))) return false;
  std::vector<std::size_t> zero_at;
  collect_handle_words(rec, 0, zero_at);
  std::sort(zero_at.begin(), zero_at.end());
  std::vector<unsigned char> buf(kChunkWords * 4);
  auto z = zero_at.begin();
  for (std::size_t off = 0; off < words; off += kChunkWords) {
    const std::size_t n = std::min(kChunkWords, words - off);
    for (std::size_t i = 0; i < n; ++i) put_le_i32(buf.data() + 4 * i, rec[off + i]);
    for (; z != zero_at.end() && *z < off + n; ++z) put_le_i32(buf.data() + 4 * (*z - off), 0);
    if (!out.write(buf.data(), 4 * n)) return false;
  }
  return true;
}

std::size_t write_native_model_file(const int32_t* rec, const std::filesystem::path& path,
                                    int ask) {
  if (!rec || path.empty()) return 0;
  if (ask && !confirm_overwrite(path)) return 0;
  bool seal = false;
  const std::size_t total = checked_save_length(rec, &seal);
  if (total == 0) return 0;

  ReplacementFile file(path);
  if (!file.is_open()) {
    report_create_error(file.error());
    return 0;
  }
  auto fail = [&](int err) -> std::size_t {
    file.discard();
    report_write_error(err);
    return 0;
  };
  SealingWriter out(file);
  if (!write_model_image(out, rec, total, seal) || !out.finish()) return fail(out.error());
  if (!file.commit()) return fail(file.error());
  return static_cast<std::size_t>(file.written() / 4);
}

int confirm_overwrite(const std::filesystem::path& path) {
  if (!file_exists(path)) return 1;
  int answer = 1;  // the first choice is preselected
  que_prepare_messagef(1657, 2, &answer);
  if (!que_wait_answer("", "CANCEL")) return 0;
  return answer == 1 ? 1 : 0;
}

namespace {
// The system's text for err (file_error_text's for a file that is no regular
// file); empty for 0 or a number it does not know.
std::string system_text(int err) {
  if (err < 0) return file_error_text(err);
  const char* text = err > 0 ? ::strerrordesc_np(err) : nullptr;
  return text ? text : "";
}
}  // namespace

namespace {
thread_local FileErrorCatch* g_file_error_catch = nullptr;
}  // namespace

FileErrorCatch::FileErrorCatch() : outer_(g_file_error_catch) { g_file_error_catch = this; }
FileErrorCatch::~FileErrorCatch() { g_file_error_catch = outer_; }

int caught_file_error() { return g_file_error_catch ? g_file_error_catch->error() : 0; }

std::string file_write_reason(int err) {
  const char* text = err == EFBIG                      ? get_msg_current(2772)
                     : err == ENOSPC || err == EDQUOT ? get_msg_current(2771)
                                                      : nullptr;
  if (!text || !*text) return system_text(err);
  std::string reason = text;
  if (!reason.empty() && reason.back() == '.') reason.pop_back();
  return reason;
}

void report_write_error(int err) {
  if (g_file_error_catch) {
    g_file_error_catch->keep(err);
    return;
  }
  if (err == EFBIG)
    show_message(2772);
  else if (err == ENOSPC || err == EDQUOT)
    show_message(2771);
  else
    show_message_with_text(2773, system_text(err).c_str());
}

void report_create_error(int err) {
  if (g_file_error_catch) {
    g_file_error_catch->keep(err);
    return;
  }
  show_message_with_text(315, system_text(err).c_str());
}

void show_write_error(int err) {
  if (err == ENOSPC || err == EDQUOT)
    show_message(3020);
  else if (err == EFBIG)
    show_message(3021);
  else
    show_message_with_text(3022, system_text(err).c_str());
}

// ---- Paths -------------------------------------------------------------------------

std::uint64_t file_size_of(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

std::uint64_t file_size_of(std::FILE* f) { return f ? file_size_of(::fileno(f)) : 0; }

int file_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec) ? 1 : 0;
}

std::filesystem::path complete_model_path(const std::filesystem::path& name) { return name; }

int model_file_exists(const std::filesystem::path& name) {
  return file_exists(complete_model_path(name));
}

int completed_path_exists(const std::filesystem::path& name) {
  const std::filesystem::path p = complete_model_path(name);
  if (file_exists(p)) return 1;
  message_begin_hook(1157);
  message_text_hook(p.c_str());
  message_end_hook();
  return 0;
}

std::string path_with_extension(const char* name, const char* ext) {
  if (!name) return {};
  std::string out = complete_model_path(name).string();
  if (!ext || !*ext) return out;
  const std::size_t dot = out.rfind('.');
  const std::string_view e(ext);
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
  const bool ends_in_it =
      dot != std::string::npos && out.size() - dot == e.size() &&
      std::equal(e.begin(), e.end(), out.begin() + static_cast<std::ptrdiff_t>(dot),
                 [&](char a, char b) { return lower(a) == lower(b); });
  if (!ends_in_it) out += ext;
  return out;
}

namespace {
std::string join_path(const std::string& a, const std::string& b) {
  return a.empty() ? b : a + "/" + b;
}
void announce_path(const std::string& p) {
  message_begin_hook(674);
  message_text_hook(p.c_str());
  message_end_hook();
}
}  // namespace

std::string data_file_path(const std::string& sub, const std::string& name,
                           const std::string& ext, int report) {
  std::string p = join_path(sub, name) + "." + ext;
  if (report) announce_path(p);
  return p;
}

std::string data_folder_path(const std::string& sub, const std::string& name, int report) {
  std::string p = join_path(sub, name);
  if (report) announce_path(p);
  return p;
}

void native_file_set_kdf_iterations(uint32_t n) { sealed_file_set_kdf_iterations(n); }

void native_file_reset() {
  native_file_password.reset();
  large_model_switch = 0;
  sealed_file_set_kdf_iterations(0);
}
