#include "model/mesh_model_file.h"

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
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/native_file.h"
#include "core/old_files.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "formats/mesh_sections.h"
#include "mesh/exchange.h"
#include "mesh/mesh_context.h"
#include "mesh/vecbox.h"

static_assert(std::endian::native == std::endian::little,
              "model images are kept in memory as little-endian words");

int undo_write_mode = 0;
int undo_read_mode = 0;

namespace {

// ---- Protected container (the layout of core/native_file.h) ------------------------

constexpr std::array<unsigned char, 8> kMagic = {'R', 'V', 'E', '-', 'G', 'C', 'M', '1'};
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kHeaderBytes = kMagic.size() + 4 + kSaltBytes + kNonceBytes;  // 40
constexpr uint32_t kIterations = 600000;
constexpr uint32_t kMinIterations = 1000;
constexpr uint32_t kMaxIterations = 10000000;
uint32_t g_write_iterations = kIterations;

constexpr int kStatusWritingUndo = 41620;
constexpr int kStatusReadingUndo = 41619;
constexpr int kTitleUndoData = 41618;
constexpr int32_t kFirstMeshFileVersion = 800;
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
constexpr int kMaxHeaderWords = 99;

struct Key {
  std::array<unsigned char, kKeyBytes> k{};
  ~Key() { OPENSSL_cleanse(k.data(), k.size()); }
};

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

uint32_t header_iterations(const unsigned char* h) {
  const unsigned char* p = h + kMagic.size();
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool derive_key(const std::string& password, const unsigned char* header, Key& key) {
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                           header + kMagic.size() + 4, static_cast<int>(kSaltBytes),
                           static_cast<int>(header_iterations(header)), EVP_sha256(),
                           static_cast<int>(kKeyBytes), key.k.data()) == 1;
}

bool start_gcm(EVP_CIPHER_CTX* ctx, bool encrypt, const Key& key, const unsigned char* header) {
  const unsigned char* nonce = header + kMagic.size() + 4 + kSaltBytes;
  int outl = 0;
  if (encrypt)
    return EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
           EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.k.data(), nonce) == 1 &&
           EVP_EncryptUpdate(ctx, nullptr, &outl, header, kHeaderBytes) == 1;
  return EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
         EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.k.data(), nonce) == 1 &&
         EVP_DecryptUpdate(ctx, nullptr, &outl, header, kHeaderBytes) == 1;
}

// ---- Files ---------------------------------------------------------------------------

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() {
    const int f = fd;
    fd = -1;
    return f;
  }
};

bool write_full(int fd, const unsigned char* p, std::size_t n) {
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

bool pread_full(int fd, unsigned char* p, std::size_t n, uint64_t offset) {
  while (n > 0) {
    const ssize_t got =
        ::pread(fd, p, std::min<std::size_t>(n, std::size_t{1} << 30), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

// The file being saved: buffered, optionally through the cipher.
class ModelFileSink final : public ByteSink {
 public:
  explicit ModelFileSink(int fd) : fd_(fd) { buf_.reserve(kBufferBytes); }

  bool start_protected(const std::string& password) {
    std::array<unsigned char, kHeaderBytes> h{};
    std::copy(kMagic.begin(), kMagic.end(), h.begin());
    for (int i = 0; i < 4; ++i)
      h[kMagic.size() + i] = static_cast<unsigned char>(g_write_iterations >> (8 * i));
    if (RAND_bytes(h.data() + kMagic.size() + 4, static_cast<int>(kSaltBytes + kNonceBytes)) != 1)
      return cipher_failed();
    Key key;
    ctx_.reset(EVP_CIPHER_CTX_new());
    if (!ctx_ || !derive_key(password, h.data(), key) || !start_gcm(ctx_.get(), true, key, h.data()))
      return cipher_failed();
    return put(h.data(), h.size());
  }

  bool write(const void* data, std::size_t n) override {
    if (failed_) return false;
    const auto* p = static_cast<const unsigned char*>(data);
    while (n > 0) {
      const std::size_t take = std::min(n, kBufferBytes - buf_.size());
      buf_.insert(buf_.end(), p, p + take);
      p += take;
      n -= take;
      if (buf_.size() == kBufferBytes && !flush()) return false;
    }
    return true;
  }

  bool finish() {
    if (failed_ || !flush()) return false;
    if (!ctx_) return true;
    unsigned char tail[32];
    unsigned char tag[kTagBytes];
    int outl = 0;
    if (EVP_EncryptFinal_ex(ctx_.get(), tail, &outl) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) != 1)
      return cipher_failed();
    return put(tail, static_cast<std::size_t>(outl)) && put(tag, kTagBytes);
  }

  // errno of the failure; 0 when the cipher failed.
  int error() const { return error_; }
  bool failed() const { return failed_; }

 private:
  bool flush() {
    if (buf_.empty()) return true;
    bool ok;
    if (ctx_) {
      cipher_.resize(buf_.size() + 16);
      int outl = 0;
      if (EVP_EncryptUpdate(ctx_.get(), cipher_.data(), &outl, buf_.data(),
                            static_cast<int>(buf_.size())) != 1)
        return cipher_failed();
      ok = put(cipher_.data(), static_cast<std::size_t>(outl));
    } else {
      ok = put(buf_.data(), buf_.size());
    }
    buf_.clear();
    return ok;
  }
  bool put(const unsigned char* p, std::size_t n) {
    if (!write_full(fd_, p, n)) {
      error_ = errno;
      failed_ = true;
      return false;
    }
    return true;
  }
  bool cipher_failed() {
    error_ = 0;
    failed_ = true;
    return false;
  }

  int fd_;
  CipherCtx ctx_{nullptr, &EVP_CIPHER_CTX_free};
  std::vector<unsigned char> buf_;
  std::vector<unsigned char> cipher_;
  bool failed_ = false;
  int error_ = 0;
};

// ---- Progress ------------------------------------------------------------------------

// Main progress window with Stop, or in undo mode the file progress window.
class Progress final : public SectionProgress {
 public:
  explicit Progress(bool undo) : undo_(undo) {}
  ~Progress() override { hide(); }

  void show_window(const char* title) {
    file_progress_set_title(title);
    file_progress_set_label("");
    file_progress_reset();
    file_progress_show();
    shown_ = true;
  }
  void hide() {
    if (shown_) file_progress_hide();
    shown_ = false;
  }
  // Shows the percentage; false once the user stopped (never in undo mode).
  bool set(int percent) {
    if (undo_) {
      if (shown_) file_progress_set_percent(percent);
      return true;
    }
    progress_set_percent(percent);
    // Once stopped, every later poll fails at once.
    if (!progress_stop_flag && progress_poll() != 0 && !progress_stop_flag) return true;
    stopped_ = true;
    return false;
  }
  bool stopped() const { return stopped_; }
  bool set_if_changed(int percent) {
    if (percent == last_) return true;
    last_ = percent;
    return set(percent);
  }

  // Saving: the share of group g.
  void begin_group(int g, double share) {
    group_ = g;
    share_ = share;
  }
  bool write_step(int pass, uint64_t i, uint64_t t) override {
    if (t == 0) return true;
    const double base = group_ * share_;
    const double p = base + (pass - 1) * share_ / 3 + static_cast<double>(i) / t * share_ / 3;
    const int cap = 10 + static_cast<int>(base + pass * share_ / 3);
    return set_if_changed(std::min(10 + static_cast<int>(p), cap));
  }

  // Loading: bytes consumed of the file's length.
  void watch(const ByteSource* src, uint64_t length) {
    src_ = src;
    length_ = length;
  }
  bool read_step() override {
    if (!src_ || length_ == 0) return true;
    return set_if_changed(static_cast<int>(std::min<uint64_t>(100, src_->consumed() * 100 / length_)));
  }

 private:
  bool undo_;
  bool shown_ = false;
  bool stopped_ = false;
  int last_ = -1;
  int group_ = 0;
  double share_ = 90;
  const ByteSource* src_ = nullptr;
  uint64_t length_ = 0;
};

// ---- Saving --------------------------------------------------------------------------

void store_le32(unsigned char* p, int32_t w) {
  const auto v = static_cast<uint32_t>(w);
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

void collect_handle_words(const int32_t* r, std::size_t at, std::vector<std::size_t>& out) {
  if (rec_subtype(r) == ICKTXT && rec_headlen(r) > 26) out.push_back(at + 26);
  rec_for_each_child(r, [&](const int32_t* c) {
    collect_handle_words(c, at + static_cast<std::size_t>(c - r), out);
    return true;
  });
}

// The image, little-endian word by word, with 0 in every handle word.
bool write_image(ByteSink& out, const int32_t* rec, std::size_t words) {
  std::vector<std::size_t> zero_at;
  collect_handle_words(rec, 0, zero_at);
  std::sort(zero_at.begin(), zero_at.end());
  constexpr std::size_t kChunk = 16384;
  std::vector<unsigned char> buf(kChunk * 4);
  auto z = zero_at.begin();
  for (std::size_t off = 0; off < words; off += kChunk) {
    const std::size_t n = std::min(kChunk, words - off);
    for (std::size_t i = 0; i < n; ++i) store_le32(buf.data() + 4 * i, rec[off + i]);
    for (; z != zero_at.end() && *z < off + n; ++z) store_le32(buf.data() + 4 * (*z - off), 0);
    if (!out.write(buf.data(), 4 * n)) return false;
  }
  return true;
}

// The groups whose meshes the file carries, in order.
std::vector<int32_t*> mesh_groups(int32_t* rec) {
  std::vector<int32_t*> out;
  auto has_context = [](const int32_t* g) {
    return mesh_context_from_handle(get_record_word26_ptr(g)) != nullptr;
  };
  if (rec_subtype(rec) != ROOT && rec_subtype(rec) == ICKTXT && has_context(rec))
    out.push_back(rec);
  rec_for_each_child(rec, [&](int32_t* g) {
    if (rec_subtype(g) == ICKTXT && get_record_word28(g) != 0 && has_context(g))
      out.push_back(g);
    return true;
  });
  return out;
}

int count_icktxt_children(const int32_t* rec) {
  int n = 0;
  rec_for_each_child(rec, [&](const int32_t* g) {
    if (rec_subtype(g) == ICKTXT) ++n;
    return true;
  });
  return n;
}

enum class SectionWrite { kOk, kWriteFailed, kTooLarge, kNoMemory, kStopped };

SectionWrite write_group_section(ModelFileSink& out, int32_t* group, Progress& progress) {
  MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(group));
  TriCell* list = nullptr;
  if (ctx->tree) {
    ++ctx->visit_stamp;
    if (!tree_collect_all(ctx->tree, &list, nullptr, ctx)) {
      trilist_free(&list, ctx);
      return SectionWrite::kNoMemory;
    }
  }
  trilist_check_neighbours(list, ctx);
  const int no_neighbours = get_record_word57_bit0(group);
  const int r = exchange_write_section(out, list, get_record_word28(group), no_neighbours,
                                       &progress);
  trilist_free(&list, ctx);
  if (r) return SectionWrite::kOk;
  if (out.failed()) return SectionWrite::kWriteFailed;
  return progress.stopped() ? SectionWrite::kStopped : SectionWrite::kTooLarge;
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
  std::filesystem::path dir = path.parent_path();
  return dir.empty() ? std::filesystem::path(".") : dir;
}

// ---- Loading -------------------------------------------------------------------------

constexpr const char* kMismatchA = "Data mismatch in backup file, a.";
constexpr const char* kMismatchB = "Data mismatch in backup file, b.";

// Deciphers a protected file whole. 1 done; 0 not authentic; -1 unreadable.
int decipher_file(int fd, uint64_t size, std::vector<unsigned char>& plain) {
  unsigned char header[kHeaderBytes];
  if (size < kHeaderBytes + kTagBytes || !pread_full(fd, header, kHeaderBytes, 0)) return 0;
  if (!std::equal(kMagic.begin(), kMagic.end(), header)) return 0;
  const uint32_t iterations = header_iterations(header);
  if (iterations < kMinIterations || iterations > kMaxIterations) return 0;
  const uint64_t body = size - kHeaderBytes - kTagBytes;
  if (body > std::numeric_limits<std::size_t>::max() / 2) return 0;
  plain.resize(static_cast<std::size_t>(body));
  Key key;
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx || !derive_key(*native_file_password, header, key) ||
      !start_gcm(ctx.get(), false, key, header))
    return 0;
  std::vector<unsigned char> in(kBufferBytes);
  uint64_t done = 0;
  while (done < body) {
    const auto n = static_cast<std::size_t>(std::min<uint64_t>(in.size(), body - done));
    if (!pread_full(fd, in.data(), n, kHeaderBytes + done)) return -1;
    int outl = 0;
    if (EVP_DecryptUpdate(ctx.get(), plain.data() + done, &outl, in.data(),
                          static_cast<int>(n)) != 1 ||
        static_cast<std::size_t>(outl) != n)
      return 0;
    done += n;
  }
  unsigned char tag[kTagBytes];
  if (!pread_full(fd, tag, kTagBytes, kHeaderBytes + body)) return -1;
  unsigned char tail[32];
  int outl = 0;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), tail, &outl) <= 0)
    return 0;
  return 1;
}

// Contexts made by one load: freed unless the load succeeds.
class LoadedContexts {
 public:
  ~LoadedContexts() {
    if (kept_) return;
    for (MeshContext* c : made_) mesh_context_free(c);
    if (image_) clear_mesh_context_handles(image_);
  }
  void add(MeshContext* c) { made_.push_back(c); }
  void set_image(int32_t* image) { image_ = image; }
  void keep() { kept_ = true; }

 private:
  std::vector<MeshContext*> made_;
  int32_t* image_ = nullptr;
  bool kept_ = false;
};

// Gives a triangle model its context; false when it cannot take it.
bool give_context(int32_t* group, MeshContext* ctx) {
  if (rec_subtype(group) != ICKTXT || rec_headlen(group) <= 26 ||
      get_record_word26_ptr(group) != 0)
    return false;
  const int32_t h = mesh_context_handle(ctx);
  set_record_word26_ptr(group, h);
  if (get_record_word26_ptr(group) != h) return false;
  ctx->mesh_number = 0;
  if (ctx->tri_count == 0 && ctx->tree) {
    float box[6];
    if (get_record_bbox3d(group, box, 0)) std::copy(box, box + 6, ctx->tree->box);
  }
  return true;
}

// Attaches a section's context to its group of the image. False (and the
// mismatch reported) when it finds none; the caller frees the context then.
bool attach_context(int32_t* image, MeshContext* ctx) {
  if (rec_subtype(image) != ROOT) {
    if (give_context(image, ctx)) return true;
    const bool taken = rec_subtype(image) == ICKTXT && get_record_word26_ptr(image) != 0;
    MsgBoxOk(taken ? kMismatchA : kMismatchB);
    return false;
  }
  int32_t* target = nullptr;
  int matches = 0;
  rec_for_each_child(image, [&](int32_t* g) {
    const int32_t n = get_record_word28(g);
    if (rec_subtype(g) == ICKTXT && n != 0 && n == ctx->mesh_number) {
      ++matches;
      if (!target) target = g;
    }
    return true;
  });
  if (!target) {
    MsgBoxOk(kMismatchB);
    return false;
  }
  if (!give_context(target, ctx)) {
    MsgBoxOk(kMismatchA);
    return false;
  }
  if (matches > 1) MsgBoxOk(kMismatchA);
  return true;
}

enum class LoadFail { kNone, kBadFile, kNoMemory };

// Builds the context of one section read and attaches it.
LoadFail load_section(SectionTriangles& s, int32_t number, int32_t* image,
                      LoadedContexts& made) {
  load_link_neighbours(s);
  MeshContext* ctx = mesh_context_new();
  if (!ctx) return LoadFail::kNoMemory;
  ctx->mesh_number = number;
  TriCell* list = nullptr;
  int count = 0;
  if (!load_append_triangles(s, &list, &count, ctx)) {
    trilist_free(&list, ctx);
    mesh_context_free(ctx);
    return LoadFail::kNoMemory;
  }
  float box[6];
  trilist_box(list, box);
  int err = 0;
  const int built = mesh_tree_build(list, static_cast<uint32_t>(count), box, &err, ctx);
  if (built) trilist_check_neighbours(list, ctx);
  trilist_free(&list, ctx);
  if (!built) {
    mesh_context_free(ctx);
    return LoadFail::kNoMemory;
  }
  if (attach_context(image, ctx))
    made.add(ctx);
  else
    mesh_context_free(ctx);
  return LoadFail::kNone;
}

int fail_load(LoadFail f) {
  if (f == LoadFail::kBadFile) show_message(3301);
  if (f == LoadFail::kNoMemory) show_message(276);
  return 0;
}

int load_through_native_reader(const std::filesystem::path& path) {
  return read_native_model_file(path) != 0 ? 1 : 0;
}

}  // namespace

int count_model_objects(int* objects, int* triangles) {
  if (!objects || !triangles) return 0;
  *objects = 0;
  *triangles = 0;
  if (!model_buffer) return 1;
  rec_for_each_child(model_buffer, [&](const int32_t* g) {
    if (listdepth_of_subtype(rec_subtype(g)) != LEVEL_GROUP) return true;
    *objects += count_child_records(g);
    if (rec_subtype(g) == ICKTXT)
      if (MeshContext* c = mesh_context_from_handle(get_record_word26_ptr(g)))
        *triangles += static_cast<int>(std::min<uint32_t>(c->tri_count, INT32_MAX));
    return true;
  });
  return 1;
}

int save_model_with_meshes(int32_t* rec, const std::filesystem::path& path) {
  if (!rec || path.empty()) return 0;
  const bool undo = undo_write_mode != 0;
  const int g_count = count_icktxt_children(rec);
  Progress progress(undo);
  struct StatusClear {
    bool on;
    ~StatusClear() {
      if (on) SetStatusText("");
    }
  } status_clear{undo};
  if (undo) {
    int objects = 0, triangles = 0;
    count_model_objects(&objects, &triangles);
    SetStatusText(GetLangText(kStatusWritingUndo).c_str());
    if (objects > 1000 || triangles > 100000) progress.show_window(GetLangText(kTitleUndoData).c_str());
  }
  if (!progress.set(0)) return 0;

  const int64_t total = int64_t{rec[W_DATALEN]} + rec[W_HEADLEN];
  if (total == 0) return 1;
  if (total < 4 || !model_tree_is_valid(rec, static_cast<std::size_t>(total), true)) {
    show_message(2773);
    return 0;
  }
  const bool protect = native_file_password.has_value() && rec == model_buffer;
  if (protect && native_file_password->empty()) {
    show_message(2773);
    return 0;
  }
  number_mesh_groups(rec);
  const std::vector<int32_t*> groups = mesh_groups(rec);

  // Everything goes to a new file beside the old one, renamed over it at the end.
  const std::filesystem::path dir = folder_of(path);
  std::string tmp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  Fd fd(::mkostemp(tmp.data(), O_CLOEXEC));
  if (fd.fd < 0) {
    report_error_code(315);
    return 0;
  }
  auto discard = [&]() {
    if (fd.fd >= 0) ::close(fd.release());
    ::unlink(tmp.c_str());
    return 0;
  };
  auto write_failed = [&](int err) {
    discard();
    report_write_error(err);
    return 0;
  };

  ModelFileSink sink(fd.fd);
  if (protect && !sink.start_protected(*native_file_password)) return write_failed(sink.error());
  if (!write_image(sink, rec, static_cast<std::size_t>(total))) return write_failed(sink.error());
  if (g_count > 0 && !progress.set_if_changed(10)) return discard();

  const double share = g_count <= 1 ? 90.0 : 90.0 / g_count;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    progress.begin_group(static_cast<int>(g), share);
    switch (write_group_section(sink, groups[g], progress)) {
      case SectionWrite::kOk:
        break;
      case SectionWrite::kWriteFailed:
        return write_failed(sink.error());
      case SectionWrite::kTooLarge:
        discard();
        show_message(2773);
        return 0;
      case SectionWrite::kNoMemory:
        discard();
        show_message(276);
        return 0;
      case SectionWrite::kStopped:
        return discard();
    }
  }
  if (!progress.set_if_changed(100)) return discard();
  if (!sink.finish()) return write_failed(sink.error());
  if (::fsync(fd.fd) != 0) return write_failed(errno);
  if (::close(fd.release()) != 0) return write_failed(errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return write_failed(errno);
  Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.fd >= 0) ::fsync(d.fd);  // the rename is done; a failure here loses nothing
  return 1;
}

int load_model_with_meshes(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    report_error_code(313);
    return 0;
  }
  const auto size = static_cast<uint64_t>(st.st_size);
  if (size == 0) return fail_load(LoadFail::kBadFile);
  const bool undo = undo_read_mode != 0;
  Progress progress(undo);
  if (undo) {
    SetStatusText(GetLangText(kStatusReadingUndo).c_str());
    if (size > 1048576) progress.show_window(GetLangText(kTitleUndoData).c_str());
  }
  struct StatusClear {
    bool on;
    ~StatusClear() {
      if (on) SetStatusText("");
    }
  } status_clear{undo};

  // The bytes of the image and sections: the file itself, or its plain text.
  std::vector<unsigned char> plain;
  std::unique_ptr<ByteSource> src;
  std::FILE* file = nullptr;
  struct FileCloser {
    std::FILE** f;
    ~FileCloser() {
      if (*f) std::fclose(*f);
    }
  } closer{&file};
  if (native_file_password.has_value()) {
    int r = 0;
    try {
      r = native_file_password->empty() ? 0 : decipher_file(fd.fd, size, plain);
    } catch (const std::bad_alloc&) {
      return fail_load(LoadFail::kNoMemory);
    }
    if (r <= 0) {
      OPENSSL_cleanse(plain.data(), plain.size());
      if (r < 0) {
        report_error_code(313);
        return 0;
      }
      show_message(3434);
      return 0;
    }
    src = std::make_unique<MemoryByteSource>(plain.data(), plain.size());
  } else {
    file = ::fdopen(fd.fd, "rb");
    if (!file) {
      report_error_code(313);
      return 0;
    }
    fd.release();
    src = std::make_unique<FileByteSource>(file, size);
  }
  struct Cleanse {
    std::vector<unsigned char>& p;
    ~Cleanse() { OPENSSL_cleanse(p.data(), p.size()); }
  } cleanse{plain};

  // The top record's header decides the path.
  int32_t head[kMaxHeaderWords] = {};
  if (!src->read(head, 16)) return fail_load(LoadFail::kBadFile);
  const int32_t hl = head[W_HEADLEN], dl = head[W_DATALEN];
  if (hl < 4 || hl > kMaxHeaderWords || dl < 0 || !image_is_native_order(head, 4))
    return load_through_native_reader(path);  // the other byte order, or no model at all
  const auto words = static_cast<uint64_t>(hl) + static_cast<uint64_t>(dl);
  if (words * 4 > src->remaining() + 16) return fail_load(LoadFail::kBadFile);
  if (!src->read(head + 4, static_cast<std::size_t>(hl - 4) * 4))
    return fail_load(LoadFail::kBadFile);
  if (rec_subtype(head) == ROOT && get_root_file_version(head) < kFirstMeshFileVersion)
    return load_through_native_reader(path);

  const auto n = static_cast<std::size_t>(words);
  if (!work_buffer || n >= work_buffer_capacity) {
    const auto want = static_cast<std::size_t>(std::ceil(1.2 * static_cast<double>(n)));
    grow_work_buffer_or_exit(&work_buffer, &work_buffer_capacity, std::max(want, n + 1));
  }
  std::memcpy(work_buffer, head, static_cast<std::size_t>(hl) * 4);
  if (!src->read(work_buffer + hl, (n - static_cast<std::size_t>(hl)) * 4))
    return fail_load(LoadFail::kBadFile);
  if (!model_tree_is_valid(work_buffer, n, true)) return fail_load(LoadFail::kBadFile);
  clear_mesh_context_handles(work_buffer);

  LoadedContexts made;
  made.set_image(work_buffer);
  progress.watch(src.get(), src->remaining() + src->consumed());
  if (!progress.read_step()) return 0;
  while (src->remaining() > 0) {
    unsigned char buf[SECTION_HEADER_BYTES];
    if (!src->read(buf, sizeof buf)) return fail_load(LoadFail::kBadFile);
    const SectionHeader h = decode_section_header(buf);
    if (h.kind == SECTION_KIND_MESH) {
      SectionTriangles s;
      switch (exchange_read_section(*src, h, s, &progress)) {
        case SECTION_READ_OK:
          break;
        case SECTION_READ_BAD:
          return fail_load(LoadFail::kBadFile);
        case SECTION_READ_NO_MEMORY:
          return fail_load(LoadFail::kNoMemory);
        case SECTION_READ_STOPPED:
          return 0;
      }
      const LoadFail f = load_section(s, h.number, work_buffer, made);
      section_triangles_release(s);
      if (f != LoadFail::kNone) return fail_load(f);
    } else if (h.kind == SECTION_KIND_SKIPPED) {
      if (h.length < static_cast<int32_t>(SECTION_HEADER_BYTES) ||
          !src->skip(static_cast<uint64_t>(h.length) - SECTION_HEADER_BYTES))
        return fail_load(LoadFail::kBadFile);
    }
    if (!progress.read_step()) return 0;
  }
  if (!progress.set(100)) return 0;
  made.keep();
  return 1;
}

void mesh_model_file_set_kdf_iterations(uint32_t n) {
  g_write_iterations = n == 0 ? kIterations : std::clamp(n, kMinIterations, kMaxIterations);
}

void mesh_model_file_reset() {
  undo_write_mode = 0;
  undo_read_mode = 0;
  g_write_iterations = kIterations;
}
