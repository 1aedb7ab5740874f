#include "core/native_file.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/old_files.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/model_list.h"

// Words are written as the machine holds them: texts inside header words keep
// their byte order only on a little-endian machine. A big-endian port needs the
// text-aware swap of old_files before writing.
static_assert(std::endian::native == std::endian::little,
              "the native model writer assumes a little-endian machine");

std::optional<std::string> native_file_password;
int large_model_switch = 0;

namespace {

// ---- Protected file layout -------------------------------------------------------

constexpr std::array<unsigned char, 8> kMagic = {'R', 'V', 'E', '-', 'G', 'C', 'M', '1'};
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kHeaderBytes = kMagic.size() + 4 + kSaltBytes + kNonceBytes;  // 40
constexpr uint32_t kIterations = 600000;
// Counts a reader accepts: files of other writers may choose their own.
constexpr uint32_t kMinIterations = 1000;
constexpr uint32_t kMaxIterations = 10000000;
uint32_t g_write_iterations = kIterations;

constexpr std::size_t kChunkWords = 16384;
constexpr int32_t kMaxHeader = 99;

struct ProtectedHeader {
  std::array<unsigned char, kHeaderBytes> bytes{};
  uint32_t iterations() const {
    const unsigned char* p = bytes.data() + kMagic.size();
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }
  const unsigned char* salt() const { return bytes.data() + kMagic.size() + 4; }
  const unsigned char* nonce() const { return salt() + kSaltBytes; }
};

struct Key {
  std::array<unsigned char, kKeyBytes> k{};
  ~Key() { OPENSSL_cleanse(k.data(), k.size()); }
};

bool derive_key(const std::string& password, const ProtectedHeader& h, Key& key) {
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), h.salt(),
                           static_cast<int>(kSaltBytes), static_cast<int>(h.iterations()),
                           EVP_sha256(), static_cast<int>(kKeyBytes), key.k.data()) == 1;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx new_ctx() { return CipherCtx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

// Starts AES-256-GCM for the header's nonce and authenticates the header.
bool start_gcm(EVP_CIPHER_CTX* ctx, bool encrypt, const Key& key, const ProtectedHeader& h) {
  int outl = 0;
  if (encrypt) {
    return EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
           EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.k.data(), h.nonce()) == 1 &&
           EVP_EncryptUpdate(ctx, nullptr, &outl, h.bytes.data(), kHeaderBytes) == 1;
  }
  return EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
         EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.k.data(), h.nonce()) == 1 &&
         EVP_DecryptUpdate(ctx, nullptr, &outl, h.bytes.data(), kHeaderBytes) == 1;
}

// ---- File descriptors ------------------------------------------------------------

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

// Reads exactly n bytes at offset; false on an error or an early end.
bool pread_full(int fd, void* buf, std::size_t n, uint64_t offset) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    const std::size_t ask = std::min<std::size_t>(n, std::size_t{1} << 30);
    const ssize_t got = ::pread(fd, p, ask, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

// Writes all n bytes; false (errno set) on any failure.
bool write_full(int fd, const void* buf, std::size_t n) {
  auto* p = static_cast<const unsigned char*>(buf);
  while (n > 0) {
    const ssize_t put = ::write(fd, p, std::min<std::size_t>(n, std::size_t{1} << 30));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = EIO;
      return false;
    }
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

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

// ---- Writing ---------------------------------------------------------------------

// Output of the writer: a file, optionally through the cipher.
class ImageSink {
 public:
  explicit ImageSink(int fd) : fd_(fd) {}

  // Starts the protected form: writes the header. False when the cipher fails.
  bool start_protected(const std::string& password) {
    ProtectedHeader h;
    std::copy(kMagic.begin(), kMagic.end(), h.bytes.begin());
    unsigned char* p = h.bytes.data() + kMagic.size();
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(g_write_iterations >> (8 * i));
    if (RAND_bytes(p + 4, static_cast<int>(kSaltBytes + kNonceBytes)) != 1) return false;
    Key key;
    ctx_ = new_ctx();
    if (!ctx_ || !derive_key(password, h, key) || !start_gcm(ctx_.get(), true, key, h))
      return false;
    return put(h.bytes.data(), h.bytes.size());
  }

  bool write(const unsigned char* data, std::size_t n) {
    if (!ctx_) return put(data, n);
    cipher_.resize(n + 16);
    int outl = 0;
    if (EVP_EncryptUpdate(ctx_.get(), cipher_.data(), &outl, data, static_cast<int>(n)) != 1)
      return cipher_failed();
    return put(cipher_.data(), static_cast<std::size_t>(outl));
  }

  bool finish() {
    if (!ctx_) return true;
    unsigned char tail[32];
    unsigned char tag[kTagBytes];
    int outl = 0;
    if (EVP_EncryptFinal_ex(ctx_.get(), tail, &outl) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) != 1)
      return cipher_failed();
    return put(tail, static_cast<std::size_t>(outl)) && put(tag, kTagBytes);
  }

  uint64_t written() const { return written_; }
  // errno of the failure; 0 when the cipher failed.
  int error() const { return error_; }

 private:
  bool put(const unsigned char* data, std::size_t n) {
    if (!write_full(fd_, data, n)) {
      error_ = errno;
      return false;
    }
    written_ += n;
    return true;
  }
  bool cipher_failed() {
    error_ = 0;
    return false;
  }

  int fd_;
  CipherCtx ctx_{nullptr, &EVP_CIPHER_CTX_free};
  std::vector<unsigned char> cipher_;
  uint64_t written_ = 0;
  int error_ = 0;
};

void store_le32(unsigned char* p, int32_t w) {
  const auto v = static_cast<uint32_t>(w);
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// Writes the words of the tree, little-endian, with 0 in every handle word.
bool write_image(ImageSink& sink, const int32_t* rec, std::size_t words,
                 const std::vector<std::size_t>& zero_at) {
  std::vector<unsigned char> buf(kChunkWords * 4);
  auto z = zero_at.begin();
  for (std::size_t off = 0; off < words; off += kChunkWords) {
    const std::size_t n = std::min(kChunkWords, words - off);
    for (std::size_t i = 0; i < n; ++i) store_le32(buf.data() + 4 * i, rec[off + i]);
    for (; z != zero_at.end() && *z < off + n; ++z) store_le32(buf.data() + 4 * (*z - off), 0);
    if (!sink.write(buf.data(), 4 * n)) return false;
  }
  return sink.finish();
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
  std::filesystem::path dir = path.parent_path();
  return dir.empty() ? std::filesystem::path(".") : dir;
}

void sync_folder(const std::filesystem::path& dir) {
  Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.fd >= 0) ::fsync(d.fd);  // the rename is done; a failure here loses nothing
}

// ---- Reading ---------------------------------------------------------------------

// Grows the work buffer (and the model buffer along) so that `words` fit.
bool make_room_for(std::size_t words) {
  if (!work_buffer || words > work_buffer_capacity) {
    if (!grow_work_buffer(&work_buffer, &work_buffer_capacity, words) ||
        work_buffer_capacity < words)
      return false;
    int32_t* old_base = model_buffer;
    const std::size_t want = std::max(model_buffer_capacity, 2 * work_buffer_capacity);
    if (!grow_model_buffer(nullptr, &model_buffer, want)) return false;
    if (old_base && old_base != model_buffer) model_list_relocate(old_base, model_buffer);
  }
  return true;
}

// Deciphers a protected file into out (room for the image). 1 done, 0 not
// authentic (wrong password or damaged), -1 the file could not be read.
int decipher_file(int fd, const ProtectedHeader& h, uint64_t cipher_bytes, unsigned char* out) {
  Key key;
  CipherCtx ctx = new_ctx();
  if (!ctx || !derive_key(*native_file_password, h, key) || !start_gcm(ctx.get(), false, key, h))
    return 0;
  std::vector<unsigned char> in(kChunkWords * 4);
  uint64_t done = 0;
  while (done < cipher_bytes) {
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(in.size(), cipher_bytes - done));
    if (!pread_full(fd, in.data(), n, kHeaderBytes + done)) return -1;
    int outl = 0;
    if (EVP_DecryptUpdate(ctx.get(), out + done, &outl, in.data(), static_cast<int>(n)) != 1 ||
        static_cast<std::size_t>(outl) != n)
      return 0;
    done += n;
  }
  unsigned char tag[kTagBytes];
  if (!pread_full(fd, tag, kTagBytes, kHeaderBytes + cipher_bytes)) return -1;
  unsigned char tail[32];
  int outl = 0;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), tail, &outl) <= 0)
    return 0;
  return 1;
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
  // Non-blocking so that a FIFO cannot hold the open; only regular files are read.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    report_error_code(313);
    return 0;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  constexpr uint64_t kMaxImageBytes = uint64_t{std::numeric_limits<int32_t>::max()} * 4;
  const bool protect = native_file_password.has_value();

  ProtectedHeader header;
  uint64_t image_bytes = 0;
  if (protect) {
    if (native_file_password->empty() || size < kHeaderBytes + kTagBytes ||
        !pread_full(fd.fd, header.bytes.data(), kHeaderBytes, 0) ||
        !std::equal(kMagic.begin(), kMagic.end(), header.bytes.begin()) ||
        header.iterations() < kMinIterations || header.iterations() > kMaxIterations)
      return fail_message(3434);
    image_bytes = size - kHeaderBytes - kTagBytes;
    if (image_bytes % 4 != 0 || image_bytes < 16 || image_bytes > kMaxImageBytes)
      return fail_message(3434);
  } else {
    // Only whole words, and a top record whose length says the file's.
    if (size % 4 != 0 || size < 16 || size > kMaxImageBytes) return fail_message(3301);
    int32_t head[4];
    if (!pread_full(fd.fd, head, sizeof head, 0)) {
      report_error_code(313);
      return 0;
    }
    if (!length_matches(head, size / 4)) return fail_message(3301);
    image_bytes = size;
  }
  const std::size_t words = static_cast<std::size_t>(image_bytes / 4);

  if (!make_room_for(words)) return fail_message(276);
  auto* bytes = reinterpret_cast<unsigned char*>(work_buffer);
  if (protect) {
    const int r = decipher_file(fd.fd, header, image_bytes, bytes);
    if (r <= 0) {
      OPENSSL_cleanse(bytes, static_cast<std::size_t>(image_bytes));
      if (r < 0) {
        report_error_code(313);
        return 0;
      }
      return fail_message(3434);
    }
  } else if (!pread_full(fd.fd, bytes, static_cast<std::size_t>(image_bytes), 0)) {
    report_error_code(313);
    return 0;
  }
  if (!accept_image(work_buffer, words)) return fail_message(3301);
  clear_mesh_context_handles(work_buffer);

  if (large_model_switch) {
    // The image takes the model buffer's place only once it is known good.
    if (!model_buffer || model_buffer_capacity < words) {
      int32_t* old_base = model_buffer;
      if (!grow_model_buffer(nullptr, &model_buffer, words) || model_buffer_capacity < words)
        return fail_message(276);
      if (old_base && old_base != model_buffer) model_list_relocate(old_base, model_buffer);
    }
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
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    report_error_code(313);
    return 0;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size % 4 != 0 || size < 16 || size / 4 > capacity) return fail_message(3301);
  const std::size_t words = static_cast<std::size_t>(size / 4);
  if (!pread_full(fd.fd, target, static_cast<std::size_t>(size), 0)) {
    report_error_code(313);
    return 0;
  }
  if (!accept_image(target, words)) return fail_message(3301);
  clear_mesh_context_handles(target);
  normalise_display_states(target);
  return words;
}

// ---- Writing -----------------------------------------------------------------------

std::size_t write_native_model_file(const int32_t* rec, const std::filesystem::path& path,
                                    int ask) {
  if (!rec || path.empty()) return 0;
  if (ask && !confirm_overwrite(path)) return 0;
  const int64_t total = native_total_length(rec);
  if (total < 4 || !model_tree_is_valid(rec, static_cast<std::size_t>(total), true)) {
    show_message(2773);
    return 0;
  }
  const bool protect = native_file_password.has_value() && rec == model_buffer;
  if (protect && native_file_password->empty()) {
    show_message(2773);
    return 0;
  }
  std::vector<std::size_t> zero_at;
  collect_handle_words(rec, 0, zero_at);

  // A new file beside the old one, renamed over it when complete.
  const std::filesystem::path dir = folder_of(path);
  std::string tmp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  Fd fd(::mkostemp(tmp.data(), O_CLOEXEC));
  if (fd.fd < 0) {
    report_error_code(315);
    return 0;
  }
  auto fail = [&](int err) -> std::size_t {
    if (fd.fd >= 0) ::close(fd.release());
    ::unlink(tmp.c_str());
    report_write_error(err);
    return 0;
  };

  ImageSink sink(fd.fd);
  if (protect && !sink.start_protected(*native_file_password)) return fail(sink.error());
  if (!write_image(sink, rec, static_cast<std::size_t>(total), zero_at))
    return fail(sink.error());
  if (::fsync(fd.fd) != 0) return fail(errno);
  if (::close(fd.release()) != 0) return fail(errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(errno);
  sync_folder(dir);
  return static_cast<std::size_t>(sink.written() / 4);
}

int confirm_overwrite(const std::filesystem::path& path) {
  if (!file_exists(path)) return 1;
  int answer = 1;  // the first choice is preselected
  que_prepare_messagef(1657, 2, &answer);
  if (!que_wait_answer("", "CANCEL")) return 0;
  return answer == 1 ? 1 : 0;
}

void report_write_error(int err) {
  if (err == EFBIG)
    show_message(2772);
  else if (err == ENOSPC || err == EDQUOT)
    show_message(2771);
  else
    show_message(2773);
}

void show_write_error(int err) {
  if (err == ENOSPC || err == EDQUOT)
    show_message(3020);
  else if (err == EFBIG)
    show_message(3021);
  else
    show_message(3022);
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

void native_file_set_kdf_iterations(uint32_t n) {
  g_write_iterations = n == 0 ? kIterations : std::clamp(n, kMinIterations, kMaxIterations);
}

void native_file_reset() {
  native_file_password.reset();
  large_model_switch = 0;
  g_write_iterations = kIterations;
}
