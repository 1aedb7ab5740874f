#include "texture/texture_cache.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <system_error>
#include <utility>

#include "core/file_io.h"
#include "core/shell.h"
#include "formats/qnr_collect.h"
#include "formats/qnr_reader.h"
#include "platform/folders.h"
#include "texture/texture_files.h"
#include "texture/texture_images.h"
#include "texture/texture_projection.h"
#include "texture/texture_space.h"
#include "texture/image_files.h"
#include "model/io/file_upgrades.h"
#include "vrml/vrml_import.h"
#include "vrml/vrml_pixtex.h"

namespace fs = std::filesystem;

std::vector<TextureFileRef> (*texture_file_refs)() = model_texture_file_refs;

namespace {

fs::path g_dir_override;
fs::path g_dir;
bool g_chosen = false;
int g_output_flag = 1;
// Files this run put into the cache: the only ones the clear deletes.
std::set<fs::path> g_made;

bool plain_base_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32 || c == 127) return false;
  return true;
}

std::string base_name(const std::string& name) {
  const std::size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::string in_quotes(const fs::path& p) { return "\"" + p.string() + "\""; }

// Makes the private folder when missing: 1 made, 0 there, -1 unusable.
int make_private_dir(const fs::path& p) {
  std::error_code ec;
  const bool there = fs::exists(fs::symlink_status(p, ec));
  if (!make_private_folder(p, nullptr)) return -1;
  return there ? 0 : 1;
}

bool encode_png(const uint8_t* rgba, int width, int height, std::vector<uint8_t>* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr) || size == 0)
    return false;
  out->resize(size);
  if (!png_image_write_to_memory(&image, out->data(), &size, 0, rgba, 0, nullptr)) return false;
  out->resize(size);
  return true;
}

// 1 written, 0 the name is taken, -1 failure.
int write_new_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
  UniqueFd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return errno == EEXIST ? 0 : -1;
  if (!write_full(fd.get(), bytes.data(), bytes.size()) || ::fsync(fd.get()) != 0 ||
      fd.close() != 0) {
    ::unlink(p.c_str());
    return -1;
  }
  g_made.insert(p);
  return 1;
}

bool is_regular_no_link(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool same_contents(const fs::path& p, const std::vector<uint8_t>& bytes) {
  if (!is_regular_no_link(p)) return false;
  uint64_t size = 0;
  UniqueFd fd = open_regular_file(p, &size);
  if (!fd.valid() || size != bytes.size()) return false;
  std::vector<uint8_t> have(bytes.size());
  return read_full_at(fd.get(), have.data(), have.size(), 0) && have == bytes;
}

// Both exist with the same size and modification time.
bool same_file(const fs::path& a, const fs::path& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) && sa.st_size == sb.st_size &&
         sa.st_mtim.tv_sec == sb.st_mtim.tv_sec && sa.st_mtim.tv_nsec == sb.st_mtim.tv_nsec;
}

// Reads size bytes of the file in chunks into sink; false on any failure.
template <class Sink>
bool copy_chunks(int in, uint64_t size, Sink sink) {
  std::vector<uint8_t> buf(1 << 16);
  for (uint64_t at = 0; at < size;) {
    const std::size_t n = std::size_t(std::min<uint64_t>(buf.size(), size - at));
    if (!read_full_at(in, buf.data(), n, at) || !sink(buf.data(), n)) return false;
    at += n;
  }
  return true;
}

// Replaces dst whole by a copy of src with src's modification time.
bool copy_replacing(const fs::path& src, const fs::path& dst) {
  uint64_t size = 0;
  UniqueFd in = open_regular_file(src, &size);
  struct stat st;
  if (!in.valid() || ::fstat(in.get(), &st) != 0) return false;
  ReplacementFile out(dst);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  return out.is_open() &&
         copy_chunks(in.get(), size, [&](const uint8_t* b, std::size_t n) { return out.write(b, n); }) &&
         ::futimens(out.fd(), times) == 0 && out.commit();
}

// Copies src to a new file dst (never through a link), keeping the source's
// modification time: 1 copied, 0 the name is taken, -1 failure (nothing left).
int copy_new_file(const fs::path& src, const fs::path& dst, mode_t mode) {
  uint64_t size = 0;
  UniqueFd in = open_regular_file(src, &size);
  struct stat st;
  if (!in.valid() || ::fstat(in.get(), &st) != 0) return -1;
  UniqueFd out(::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
  if (!out.valid()) return errno == EEXIST ? 0 : -1;
  const bool ok = copy_chunks(in.get(), size, [&](const uint8_t* b, std::size_t n) {
    return write_full(out.get(), b, n);
  });
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (!ok || ::futimens(out.get(), times) != 0 || ::fsync(out.get()) != 0 || out.close() != 0) {
    ::unlink(dst.c_str());
    return -1;
  }
  return 1;
}

// Copies src into dst_dir as target, or reuses the same file under target or
// a numbered name; logs the step. Empty on failure.
fs::path copy_into(const fs::path& src, const fs::path& dst_dir, const std::string& target,
                   mode_t mode, bool into_cache) {
  const fs::path dst = dst_dir.empty() ? fs::path(target) : dst_dir / target;
  if (same_file(src, dst)) {
    append_txcopy_log(kTxcopyFound, in_quotes(dst));
    return dst;
  }
  const bool has_ext = target.find('.') != std::string::npos;
  for (int k = has_ext ? -1 : 0;; ++k) {
    const fs::path cand = k < 0 ? dst : dst.parent_path() / numbered_texture_name(target, k);
    struct stat st;
    if (::lstat(cand.c_str(), &st) == 0) {
      if (S_ISREG(st.st_mode) && same_file(src, cand)) {
        append_txcopy_log(kTxcopyFound, in_quotes(cand));
        return cand;
      }
      continue;
    }
    const int r = copy_new_file(src, cand, mode);
    if (r == 0) continue;
    if (r < 0) return {};
    if (into_cache) g_made.insert(cand);
    append_txcopy_log(kTxcopyCopied, in_quotes(src) + " " + in_quotes(cand));
    return cand;
  }
}

bool load_for_qnr(const std::string& name, int32_t* width, int32_t* height,
                  std::vector<uint8_t>* rgba) {
  TextureImage image;
  if (find_texture_file_dir(name, {}, &image).empty()) return false;
  *width = image.width;
  *height = image.height;
  *rgba = std::move(image.rgba);
  return true;
}

std::string store_for_qnr(const uint8_t* rgba, int width, int height, const std::string& name) {
  return write_texture_pixels_to_cache(rgba, width, height, name).string();
}

}  // namespace

int init_texture_cache_dir() {
  g_chosen = true;
  g_dir.clear();
  fs::path p;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') {
    p = xdg;
  } else {
    const std::string home = get_home_dir();
    if (home.empty()) return 0;
    p = fs::path(home) / ".cache";
  }
  std::error_code ec;
  fs::create_directories(p, ec);
  int made = 0;
  for (const char* part : {"Tarvolund", "texcache"}) {
    p /= part;
    made = make_private_dir(p);
    if (made < 0) return 0;
  }
  g_dir = p;
  return made;
}

fs::path get_texture_cache_dir() {
  if (!g_dir_override.empty()) {
    if (make_private_dir(g_dir_override) < 0) return {};
    return g_dir_override;
  }
  if (!g_chosen) init_texture_cache_dir();
  return g_dir;
}

void texture_cache_set_dir(const fs::path& dir) {
  g_dir_override = dir;
  if (dir.empty()) g_chosen = false;
}

int append_txcopy_log(int code, const std::string& text) {
  const fs::path dir = get_texture_cache_dir();
  if (dir.empty()) return 1;
  UniqueFd fd(::open((dir / "txcopy.log").c_str(),
                     O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return 1;
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  ::localtime_r(&now, &t);
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d %02d:%02d:%02d ", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  const char* word = code == kTxcopyFound    ? "FND "
                     : code == kTxcopyCopied ? "CPY "
                     : code == kTxcopyMissing ? "ERR "
                                              : "NOP ";
  const std::string line =
      std::string(stamp) + word + (text.empty() ? std::string("-") : text) + " \r\n";
  (void)write_full(fd.get(), line.data(), line.size());
  return 1;
}

std::string numbered_texture_name(const std::string& name, int counter) {
  const std::size_t dot = name.find_last_of('.');
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  if (stem.size() + ext.size() > 13) stem.resize(ext.size() < 13 ? 13 - ext.size() : 0);
  char num[16];
  std::snprintf(num, sizeof num, "%02d", counter);
  return stem + num + ext;
}

fs::path copy_texture_to_cache(int direction, const fs::path* folder, const std::string& name,
                               const std::string& target_name) {
  const std::string file = base_name(name);
  const std::string target = target_name.empty() ? file : base_name(target_name);
  if (!plain_base_name(file) || !plain_base_name(target)) return {};
  const fs::path cache = get_texture_cache_dir();
  if (cache.empty()) return {};
  const fs::path other = folder ? *folder : fs::path();
  const fs::path src_dir = direction == 1 ? other : cache;
  const fs::path src = src_dir.empty() ? fs::path(file) : src_dir / file;
  if (direction == 1) return copy_into(src, cache, target, 0600, true);
  return copy_into(src, other, target, new_file_mode(), false);
}

std::string copy_file_into_cache(const fs::path& path) {
  const std::string s = path.string();
  const std::size_t cut = s.find_last_of("/\\");
  if (cut == std::string::npos) return {};
  const std::string file = s.substr(cut + 1);
  const fs::path cache = get_texture_cache_dir();
  if (!plain_base_name(file) || cache.empty()) return {};
  const fs::path dst = cache / file;
  if (copy_new_file(path, dst, 0600) != 1) return {};
  g_made.insert(dst);
  return file;
}

fs::path write_texture_pixels_to_cache(const uint8_t* rgba, int width, int height,
                                       const std::string& name) {
  if (!rgba || width <= 0 || height <= 0 || !plain_base_name(name)) return {};
  const fs::path dir = get_texture_cache_dir();
  if (dir.empty()) return {};
  std::vector<uint8_t> png;
  if (!encode_png(rgba, width, height, &png)) return {};
  for (int k = -1;; ++k) {
    const fs::path p = dir / (k < 0 ? name : numbered_texture_name(name, k));
    const int r = write_new_file(p, png);
    if (r < 0) return {};
    if (r == 0) {
      if (!same_contents(p, png)) continue;
      append_txcopy_log(kTxcopyFound, in_quotes(p));
      return p;
    }
    append_txcopy_log(kTxcopyCopied, in_quotes(k < 0 ? "none" : name) + " " + in_quotes(p));
    return p;
  }
}

int clear_texture_cache() {
  if (g_made.empty()) return 1;
  const fs::path dir = get_texture_cache_dir();
  for (auto it = g_made.begin(); it != g_made.end();) {
    const fs::path& p = *it;
    const std::string n = p.filename().string();
    const std::size_t dot = n.find_last_of('.');
    if (p.parent_path() != dir || n == "txcopy.log" ||
        (dot != std::string::npos && n.substr(dot) == ".dat")) {
      ++it;
      continue;
    }
    if (is_regular_no_link(p)) ::unlink(p.c_str());
    it = g_made.erase(it);
  }
  return 1;
}

int swap_texture_output_flag(int value) {
  std::swap(g_output_flag, value);
  return value;
}

int collect_texture_files(const fs::path* document_path, const fs::path& document_dir) {
  if (!texture_file_refs) return 0;
  std::vector<TextureFileRef> refs = texture_file_refs();
  fs::path target_dir;
  if (document_path) {
    const std::string s = document_path->string();
    const std::size_t cut = s.find_last_of("/\\");
    target_dir = cut == std::string::npos ? fs::path() : fs::path(s.substr(0, cut));
  }
  std::set<std::pair<fs::path, std::string>> handled;
  std::vector<std::string> missed;
  int count = 0;
  for (TextureFileRef& ref : refs) {
    if (ref.file_name.empty()) continue;
    int found = 0;
    fs::path full;
    const fs::path dir = find_texture_file_dir(ref.file_name, document_dir, &found, &full);
    if (!found) {
      // A file missing at saving keeps its record's name; nothing is copied.
      if (!document_path && std::find(missed.begin(), missed.end(), ref.file_name) == missed.end()) {
        append_txcopy_log(kTxcopyMissing, ref.file_name);
        missed.push_back(ref.file_name);
      }
      continue;
    }
    if (document_path && dir == target_dir) continue;
    const std::string file = full.filename().string();
    if (!handled.insert({dir, file}).second) continue;
    const fs::path copy = document_path
                              ? copy_into(full, target_dir, file, new_file_mode(), false)
                              : copy_texture_to_cache(1, &dir, file);
    if (copy.empty()) continue;
    if (ref.rename) ref.rename(copy.filename().string());
    ++count;
  }
  if (!missed.empty()) {
    std::string text = "Warning: " + std::to_string(missed.size()) + " texture image" +
                       (missed.size() == 1 ? " was" : "s were") + " not found.";
    constexpr std::size_t kListed = 20;
    for (std::size_t i = 0; i < missed.size() && i < kListed; ++i) text += "\r\n\t" + missed[i];
    if (missed.size() > kListed) text += "\r\n\t...";
    MsgBoxOk(text.c_str());
  }
  return count;
}

int copy_texture_images_to_folder(const fs::path& folder) {
  for (const TextureImage* image : listed_texture_images()) {
    if (image->folder.empty() || image->file_name.empty() || image->folder == "dynamic" ||
        image->file_name == "dynamic")
      continue;
    const std::string file = base_name(image->file_name);
    if (!plain_base_name(file)) continue;
    const fs::path src = fs::path(image->folder) / image->file_name, dst = folder / file;
    struct stat s_src, s_dst;
    if (::stat(src.c_str(), &s_src) != 0 || !S_ISREG(s_src.st_mode)) {
      const std::string text = "Texture file copy: file " + file + " not found in " + image->folder;
      MsgBoxOk(text.c_str());
      continue;
    }
    if (::stat(dst.c_str(), &s_dst) != 0) {
      copy_new_file(src, dst, new_file_mode());
      continue;
    }
    if (same_file(src, dst) || !S_ISREG(s_dst.st_mode)) continue;
    const std::string question = "Texture file copy: file " + file + " exists in target folder " +
                                 folder.string() + ".\r\n\tModified: " +
                                 std::to_string(int64_t(s_dst.st_mtim.tv_sec)) + "\r\n\tSize: " +
                                 std::to_string(int64_t(s_dst.st_size)) + "\r\nOverwrite?";
    if (MsgBoxYesNo(question.c_str()) == 1) copy_replacing(src, dst);
  }
  return 1;
}

namespace {

bool image_file_readable(const fs::path& path) {
  std::vector<uint8_t> bytes;
  ImagePixels pixels;
  return read_image_bytes(path, &bytes) && decode_image_any(bytes, &pixels) != 0;
}

}  // namespace

void texture_cache_install() {
  qnr_texture_store = store_for_qnr;
  qnr_texture_load = load_for_qnr;
  vrml_texture_cache_dir = get_texture_cache_dir;
  VrmlImportHooks& vrml = vrml_import_hooks();
  vrml.attach_texture_space = attach_texture_space;
  vrml.next_texture_id = [] { return texture_space_counter; };
  vrml.image_file_readable = image_file_readable;
}
