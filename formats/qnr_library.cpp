#include "formats/qnr_library.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <limits>
#include <new>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "core/file_io.h"
#include "util/byteorder.h"

namespace {

constexpr uint8_t kMagic[4] = {'Q', 'N', 'R', 0x1A};
constexpr std::size_t kBlockHeaderBytes = 16;
constexpr std::size_t kVertexBytes = 19;
constexpr std::size_t kMonoFaceBytes = 19;
constexpr std::size_t kColorFaceBytes = 25;
constexpr std::size_t kTexVertexBytes = 12;
constexpr std::size_t kTexFaceBytes = 28;
constexpr std::size_t kTransformBytes = 64;
// Bytes of a streamed block gathered before they go to the file.
constexpr std::size_t kStreamChunk = 1 << 20;
// Largest texture side a read accepts.
constexpr int32_t kMaxTextureSide = 65536;
// Bytes of the file a read holds at least at a time.
constexpr std::size_t kReadWindow = std::size_t{4} << 20;

void put_u8(std::vector<uint8_t>& b, uint8_t v) { b.push_back(v); }
void put_u32(std::vector<uint8_t>& b, uint32_t v) {
  unsigned char p[4];
  put_le32(p, v);
  b.insert(b.end(), p, p + 4);
}
void put_i32(std::vector<uint8_t>& b, int32_t v) { put_u32(b, static_cast<uint32_t>(v)); }
void put_f32(std::vector<uint8_t>& b, float f) { put_u32(b, std::bit_cast<uint32_t>(f)); }
void put_u64(std::vector<uint8_t>& b, uint64_t v) {
  unsigned char p[8];
  put_le64(p, v);
  b.insert(b.end(), p, p + 8);
}
void put_bytes(std::vector<uint8_t>& b, const uint8_t* p, std::size_t n) {
  if (n) b.insert(b.end(), p, p + n);
}

uint32_t get_u32(const uint8_t* p) { return get_le32(p); }
int32_t get_i32(const uint8_t* p) { return get_le_i32(p); }
float get_f32(const uint8_t* p) { return get_le_f32(p); }
uint64_t get_u64(const uint8_t* p) { return get_le64(p); }

// Smallest element of a block type (0: unknown type, nothing checked).
std::size_t min_element_bytes(uint32_t type) {
  switch (type) {
    case QNR_BLOCK_VERTICES: return kVertexBytes;
    case QNR_BLOCK_MONO_FACES: return kMonoFaceBytes;
    case QNR_BLOCK_COLOR_FACES: return kColorFaceBytes;
    case QNR_BLOCK_TEXTURES: return 14;
    case QNR_BLOCK_TEXTURES_ALPHA: return 26;
    case QNR_BLOCK_TEX_VERTICES: return kTexVertexBytes;
    case QNR_BLOCK_TEX_FACES: return kTexFaceBytes;
    case QNR_BLOCK_SCALE_COEF: return 4;
    case QNR_BLOCK_SCALE_MATRIX: return 48;
    case QNR_BLOCK_SCALE_TRANSFORMS: return 2 * kTransformBytes;
    case QNR_BLOCK_EDGE_LINES: return 4;
    case QNR_BLOCK_MEMOS: return 8;
    default: return 0;
  }
}

void put_transform(std::vector<uint8_t>& b, const CTransform& t) {
  for (float f : t.matrix) put_f32(b, f);
  for (float f : t.translation) put_f32(b, f);
  for (float f : t.scale) put_f32(b, f);
  put_i32(b, t.use_matrix);
}

CTransform get_transform(const uint8_t* p) {
  CTransform t;
  for (int i = 0; i < 9; ++i) t.matrix[i] = get_f32(p + 4 * i);
  for (int i = 0; i < 3; ++i) t.translation[i] = get_f32(p + 36 + 4 * i);
  for (int i = 0; i < 3; ++i) t.scale[i] = get_f32(p + 48 + 4 * i);
  t.use_matrix = get_i32(p + 60);
  return t;
}

}  // namespace

CQnr::CQnr() = default;
// An unclosed new file is removed with out_.
CQnr::~CQnr() {
  if (read_fd_ >= 0) ::close(read_fd_);
}

bool CQnr::fail() {
  failed_ = true;
  return false;
}

int CQnr::Open(int mode, const std::filesystem::path& path) { return open(mode, path, false); }

int CQnr::OpenHeader(const std::filesystem::path& path) { return open(1, path, true); }

int CQnr::open(int mode, const std::filesystem::path& path, bool header_only) {
  if (mode_ != -1) return 0;
  failed_ = false;
  error_ = 0;
  if (mode == 0) {
    try {
      out_ = std::make_unique<ReplacementFile>(path);
    } catch (const std::bad_alloc&) {
      return fail();
    }
    if (!out_->is_open()) {
      error_ = out_->error();
      out_.reset();
      return fail();
    }
    mode_ = 0;
    return 1;
  }
  if (mode != 1) return 0;
  uint64_t size = 0;
  UniqueFd fd = open_regular_file(path, &size, &error_);
  if (!fd.valid()) return fail();
  if (size > std::numeric_limits<std::size_t>::max() / 2) {
    error_ = EFBIG;
    return fail();
  }
  // The header is at most the magic, the version, the creator and 15 bytes.
  constexpr std::size_t kHeaderBytes = 8 + 4 + kQnrMaxText + 15;
  if (header_only) size = std::min<uint64_t>(size, kHeaderBytes);
  file_size_ = static_cast<std::size_t>(size);
  window_min_ = header_only ? kHeaderBytes : kReadWindow;
  window_at_ = window_len_ = 0;
  read_fd_ = fd.release();
  pos_ = 0;
  block_end_ = 0;
  mode_ = 1;
  return 1;
}

int CQnr::Close() {
  if (mode_ == 1) {
    ::close(read_fd_);
    read_fd_ = -1;
    decltype(window_)().swap(window_);
    window_at_ = window_len_ = file_size_ = 0;
    mode_ = -1;
    return 1;
  }
  if (mode_ != 0) return 0;
  mode_ = -1;
  const bool ok = !failed_ && flush_block() && out_->commit();
  if (!ok && error_ == 0) error_ = out_->error();
  out_.reset();  // removes the new file unless it was committed
  if (!ok) failed_ = true;
  return ok ? 1 : 0;
}

// ---- Writing ------------------------------------------------------------------------

// Bytes written since the last hand-over, at least, start going to the disk
// while the next ones are made, so that the flush of Close has little left.
constexpr uint64_t kWritebackBytes = 8u << 20;

bool CQnr::put(const void* data, std::size_t n) {
  if (!out_->write(data, n)) {
    error_ = out_->error();
    return false;
  }
  const uint64_t at = out_->written();
  if (at - flushed_to_ >= kWritebackBytes) {
    // Only a hint: the flush of Close checks that everything reached the disk.
    ::sync_file_range(out_->fd(), static_cast<off64_t>(flushed_to_),
                      static_cast<off64_t>(at - flushed_to_), SYNC_FILE_RANGE_WRITE);
    flushed_to_ = at;
  }
  return true;
}

// Writes the rest of a streamed block, or a buffered block whole.
bool CQnr::flush_block() {
  if (block_type_ == 0) return true;
  bool ok;
  if (streaming_) {
    ok = memo_bytes_due_ == 0 && (block_.empty() || put(block_.data(), block_.size())) &&
         block_count_ == stream_expected_ &&
         (block_type_ != QNR_BLOCK_MEMOS || stream_bytes_ == stream_bytes_expected_);
  } else {
    std::vector<uint8_t> head;
    put_u32(head, block_type_);
    put_u64(head, block_.size());
    put_u32(head, block_count_);
    ok = put(head.data(), head.size()) &&
         (block_.empty() || put(block_.data(), block_.size()));
  }
  block_type_ = 0;
  block_count_ = 0;
  streaming_ = false;
  block_.clear();
  return ok || fail();
}

// Hands a streamed block's buffered elements to the file.
bool CQnr::drain() {
  if (!streaming_ || block_.size() < kStreamChunk) return true;
  const bool ok = put(block_.data(), block_.size());
  block_.clear();
  return ok || fail();
}

// Starts an element of a block of the type, flushing a block of another type.
bool CQnr::begin_element(uint32_t type) {
  if (mode_ != 0 || failed_) return false;
  if (memo_bytes_due_ != 0) return fail();
  if (block_type_ != type) {
    if (!flush_block()) return false;
    block_type_ = type;
  }
  if (block_count_ == std::numeric_limits<uint32_t>::max() ||
      (streaming_ && block_count_ == stream_expected_))
    return fail();
  ++block_count_;
  return true;
}

int CQnr::BeginBlock(uint32_t type, uint32_t count) {
  if (mode_ != 0 || failed_) return 0;
  std::size_t elem = 0;
  switch (type) {
    case QNR_BLOCK_VERTICES: elem = kVertexBytes; break;
    case QNR_BLOCK_COLOR_FACES: elem = kColorFaceBytes; break;
    case QNR_BLOCK_TEX_FACES: elem = kTexFaceBytes; break;
    default: return 0;
  }
  if (!flush_block()) return 0;
  std::vector<uint8_t> head;
  put_u32(head, type);
  put_u64(head, uint64_t(count) * elem);
  put_u32(head, count);
  if (!put(head.data(), head.size())) return fail();
  block_type_ = type;
  block_count_ = 0;
  streaming_ = true;
  stream_expected_ = count;
  block_.reserve(kStreamChunk + 64);
  return 1;
}

int CQnr::WriteFileHeader(const char* creator, int32_t colour_mode, int32_t texture_mode,
                          int32_t units, const uint8_t colour[3]) {
  if (mode_ != 0 || failed_ || block_type_ != 0 || out_->written() != 0) return 0;
  const std::size_t n = creator ? std::strlen(creator) : 0;
  std::vector<uint8_t> b;
  try {
    put_bytes(b, kMagic, 4);
    put_u32(b, write_version_);
    put_u32(b, static_cast<uint32_t>(n));
    put_bytes(b, reinterpret_cast<const uint8_t*>(creator), n);
    put_i32(b, colour_mode);
    put_i32(b, texture_mode);
    put_i32(b, units);
    put_bytes(b, colour, 3);
  } catch (const std::bad_alloc&) {
    return fail();
  }
  return put(b.data(), b.size()) ? 1 : fail();
}

#define QNR_WRITE(type, body)         \
  do {                                \
    if (!begin_element(type)) return 0; \
    try {                             \
      body;                           \
    } catch (const std::bad_alloc&) { \
      return fail();                  \
    }                                 \
    return drain() ? 1 : 0;           \
  } while (0)

int CQnr::WriteVertex(const float xyz[3], const uint8_t rgb[3], int32_t texvertex) {
  unsigned char b[kVertexBytes];
  qnr_encode_vertex(b, xyz, rgb, texvertex);
  QNR_WRITE(QNR_BLOCK_VERTICES, put_bytes(block_, b, sizeof b));
}

int CQnr::WriteColorFace(const int32_t v[3], const uint8_t rgb[9], int32_t texface) {
  unsigned char b[kColorFaceBytes];
  qnr_encode_face(b, v, rgb, texface);
  QNR_WRITE(QNR_BLOCK_COLOR_FACES, put_bytes(block_, b, sizeof b));
}

int CQnr::WriteElements(const uint8_t* bytes, uint32_t n) {
  if (mode_ != 0 || failed_ || !streaming_) return 0;
  const std::size_t elem = qnr_element_bytes(block_type_);
  if (elem == 0 || (n && !bytes) || n > stream_expected_ - block_count_) return fail();
  if (n == 0) return 1;
  const bool ok = (block_.empty() || put(block_.data(), block_.size())) &&
                  put(bytes, std::size_t(n) * elem);
  block_.clear();
  block_count_ += n;
  return ok ? 1 : fail();
}

int CQnr::SetTextureOutputMode(int32_t, int32_t, int32_t, int32_t) {
  // Textures always go with alpha and key colour (block 31).
  return mode_ == 0 && !failed_ ? 1 : 0;
}

int CQnr::WriteTexture(int32_t id, const char* name, int32_t width, int32_t height,
                       int32_t flag_a, int32_t flag_b, int32_t has_alpha, int32_t use_key,
                       const uint8_t key[3], int32_t bytes_per_pixel, const uint8_t* pixels) {
  if (width < 0 || height < 0 || (bytes_per_pixel != 3 && bytes_per_pixel != 4) ||
      (!pixels && width && height))
    return fail();
  const std::size_t n = name ? std::strlen(name) : 0;
  const std::size_t bytes = std::size_t(width) * std::size_t(height) * std::size_t(bytes_per_pixel);
  QNR_WRITE(QNR_BLOCK_TEXTURES_ALPHA, {
    put_i32(block_, id);
    put_u32(block_, static_cast<uint32_t>(n));
    put_bytes(block_, reinterpret_cast<const uint8_t*>(name), n);
    put_i32(block_, width);
    put_i32(block_, height);
    put_u8(block_, static_cast<uint8_t>(flag_a));
    put_u8(block_, static_cast<uint8_t>(flag_b));
    put_u8(block_, has_alpha ? 1 : 0);
    put_u8(block_, use_key ? 1 : 0);
    put_bytes(block_, key, 3);
    put_u8(block_, static_cast<uint8_t>(bytes_per_pixel));
    put_bytes(block_, pixels, bytes);
  });
}

int CQnr::WriteTexFace(int32_t texture, const float s[3], const float t[3]) {
  QNR_WRITE(QNR_BLOCK_TEX_FACES, {
    put_i32(block_, texture);
    for (int i = 0; i < 3; ++i) put_f32(block_, s[i]);
    for (int i = 0; i < 3; ++i) put_f32(block_, t[i]);
  });
}

int CQnr::WriteScaleCoef(float f) {
  QNR_WRITE(QNR_BLOCK_SCALE_COEF, put_f32(block_, f));
}

int CQnr::WriteScaleMatrix(const float m[12]) {
  QNR_WRITE(QNR_BLOCK_SCALE_MATRIX, {
    for (int i = 0; i < 12; ++i) put_f32(block_, m[i]);
  });
}

int CQnr::WriteScaleTransform(const CTransform& a, const CTransform& b) {
  QNR_WRITE(QNR_BLOCK_SCALE_TRANSFORMS, {
    put_transform(block_, a);
    put_transform(block_, b);
  });
}

int CQnr::WriteMemo(int32_t code, uint32_t size, const uint8_t* bytes) {
  if (size && !bytes) return fail();
  if (streaming_ && block_type_ == QNR_BLOCK_MEMOS) {
    // An announced block: large memos go to the file without a copy.
    if (!BeginMemo(code, size)) return 0;
    if (size >= kStreamChunk) return WriteMemoBytes(bytes, size);
    memo_bytes_due_ = 0;
    try {
      put_bytes(block_, bytes, size);
    } catch (const std::bad_alloc&) {
      return fail();
    }
    return drain() ? 1 : 0;
  }
  QNR_WRITE(QNR_BLOCK_MEMOS, {
    put_i32(block_, code);
    put_u32(block_, size);
    put_bytes(block_, bytes, size);
  });
}

int CQnr::BeginMemo(int32_t code, uint32_t size) {
  if (!streaming_ || block_type_ != QNR_BLOCK_MEMOS) return 0;
  if (!begin_element(QNR_BLOCK_MEMOS)) return 0;
  stream_bytes_ += 8 + uint64_t(size);
  unsigned char head[8];
  put_le_i32(head, code);
  put_le32(head + 4, size);
  try {
    block_.insert(block_.end(), head, head + 8);
  } catch (const std::bad_alloc&) {
    return fail();
  }
  memo_bytes_due_ = size;
  return 1;
}

int CQnr::WriteMemoBytes(const uint8_t* bytes, std::size_t n) {
  if (mode_ != 0 || failed_) return 0;
  if (n > memo_bytes_due_ || (n && !bytes)) return fail();
  if (n == 0) return 1;
  memo_bytes_due_ -= n;
  const bool ok = (block_.empty() || put(block_.data(), block_.size())) && put(bytes, n);
  block_.clear();
  return ok ? 1 : fail();
}

int CQnr::BeginMemoBlock(uint32_t count, uint64_t payload_bytes) {
  if (mode_ != 0 || failed_ || !flush_block()) return 0;
  std::vector<uint8_t> head;
  put_u32(head, QNR_BLOCK_MEMOS);
  put_u64(head, payload_bytes);
  put_u32(head, count);
  if (!put(head.data(), head.size())) return fail();
  block_type_ = QNR_BLOCK_MEMOS;
  block_count_ = 0;
  streaming_ = true;
  stream_expected_ = count;
  stream_bytes_ = 0;
  stream_bytes_expected_ = payload_bytes;
  return 1;
}

#undef QNR_WRITE

// ---- Reading ------------------------------------------------------------------------

namespace {

// n bytes at offset into buf; a long run is read in parts on all cores (the
// copies out of the page cache go side by side). False when any part fails.
bool read_window(int fd, uint8_t* buf, std::size_t n, uint64_t offset) {
  constexpr std::size_t kPart = std::size_t{256} << 10;
  if (n <= 2 * kPart) return read_full_at(fd, buf, n, offset);
  std::atomic<bool> ok{true};
  const std::size_t parts = (n + kPart - 1) / kPart;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, parts, 1), [&](const auto& r) {
    for (std::size_t i = r.begin(); i < r.end(); ++i) {
      const std::size_t at = i * kPart, len = std::min(kPart, n - at);
      if (!read_full_at(fd, buf + at, len, offset + at)) ok.store(false, std::memory_order_relaxed);
    }
  });
  return ok.load();
}

}  // namespace

// Bytes [at, at + n) of the file in memory, valid until the next call; the
// window moves to at and holds at least window_min_ bytes from there when the
// file has them. Null (the read failed) when the file has fewer or the read
// fails.
const uint8_t* CQnr::bytes_at(std::size_t at, std::size_t n) {
  if (at > file_size_ || n > file_size_ - at) {
    fail();
    return nullptr;
  }
  static const uint8_t kNone = 0;
  if (n == 0) return &kNone;
  if (at >= window_at_ && n <= window_len_ && at - window_at_ <= window_len_ - n)
    return window_.data() + (at - window_at_);
  const std::size_t len = std::min(std::max(n, window_min_), file_size_ - at);
  try {
    if (window_.size() < len) {
      decltype(window_)().swap(window_);
      window_.resize(len);
    }
  } catch (const std::bad_alloc&) {
    window_len_ = 0;
    fail();
    return nullptr;
  }
  window_len_ = 0;
  errno = 0;
  if (len > 0 && !read_window(read_fd_, window_.data(), len, at)) {
    error_ = errno != 0 ? errno : EIO;  // a file that shrank reads short
    fail();
    return nullptr;
  }
  window_at_ = at;
  window_len_ = len;
  return window_.data();
}

// n bytes from pos_ on to out, a window at a time.
bool CQnr::copy_out(uint8_t* out, std::size_t n) {
  while (n > 0) {
    const std::size_t part = std::min(n, window_min_);
    const uint8_t* p = bytes_at(pos_, part);
    if (!p) return false;
    std::memcpy(out, p, part);
    out += part;
    pos_ += part;
    n -= part;
  }
  return true;
}

// The next n bytes of the current block (of the header before the first block).
bool CQnr::take(void* out, std::size_t n) {
  if (mode_ != 1 || failed_) return false;
  const std::size_t end = block_end_ ? block_end_ : file_size_;
  if (pos_ > end || n > end - pos_) return fail();
  if (n == 0) return true;
  const uint8_t* p = bytes_at(pos_, n);
  if (!p) return false;
  std::memcpy(out, p, n);
  pos_ += n;
  return true;
}

// A texture name of n bytes at the read position, within the block.
bool CQnr::take_text(uint32_t n, std::string* out) {
  if (n > kQnrMaxText || n > block_end_ - pos_) return fail();
  if (n == 0) {
    out->clear();
    return true;
  }
  const uint8_t* p = bytes_at(pos_, n);
  if (!p) return false;
  out->assign(reinterpret_cast<const char*>(p), n);
  pos_ += n;
  return true;
}

int CQnr::ReadFileHeader(int32_t* version, std::string* creator, int32_t* colour_mode,
                         int32_t* texture_mode, int32_t* units, uint8_t colour[3]) {
  if (mode_ != 1 || pos_ != 0) return 0;
  uint8_t head[12];
  if (!take(head, 12) || std::memcmp(head, kMagic, 4) != 0) return fail();
  *version = get_i32(head + 4);
  const uint32_t n = get_u32(head + 8);
  if (n > kQnrMaxText || n > file_size_ - pos_) return fail();
  const uint8_t* text = bytes_at(pos_, n);
  if (!text) return 0;
  creator->assign(reinterpret_cast<const char*>(text), n);
  pos_ += n;
  uint8_t rest[15];
  if (!take(rest, 15)) return fail();
  *colour_mode = get_i32(rest);
  *texture_mode = get_i32(rest + 4);
  *units = get_i32(rest + 8);
  std::memcpy(colour, rest + 12, 3);
  block_end_ = pos_;
  return 1;
}

int CQnr::ReadBlockHeader(uint32_t* type, uint64_t* size) {
  if (mode_ != 1 || failed_ || block_end_ == 0) return 0;
  pos_ = block_end_;
  if (pos_ == file_size_) return 0;
  if (file_size_ - pos_ < kBlockHeaderBytes) return fail();
  const uint8_t* p = bytes_at(pos_, kBlockHeaderBytes);
  if (!p) return 0;
  const uint64_t n = get_u64(p + 4);
  const uint32_t count = get_u32(p + 12);
  pos_ += kBlockHeaderBytes;
  if (n > file_size_ - pos_) return fail();
  const std::size_t elem = min_element_bytes(get_u32(p));
  if (elem && uint64_t(count) * elem > n) return fail();
  read_type_ = get_u32(p);
  read_count_ = count;
  block_end_ = pos_ + static_cast<std::size_t>(n);
  memo_pending_ = edge_pending_ = false;
  tex_width_ = tex_height_ = -1;
  *type = read_type_;
  *size = n;
  return 1;
}

int CQnr::GetNumberOfElements(uint32_t* n) {
  if (mode_ != 1 || failed_) return 0;
  *n = read_count_;
  return 1;
}

int CQnr::SkipBlockData() {
  if (mode_ != 1 || failed_) return 0;
  pos_ = block_end_;
  return 1;
}

std::size_t qnr_element_bytes(uint32_t type) {
  switch (type) {
    case QNR_BLOCK_VERTICES: return kVertexBytes;
    case QNR_BLOCK_MONO_FACES: return kMonoFaceBytes;
    case QNR_BLOCK_COLOR_FACES: return kColorFaceBytes;
    case QNR_BLOCK_TEX_VERTICES: return kTexVertexBytes;
    case QNR_BLOCK_TEX_FACES: return kTexFaceBytes;
    default: return 0;
  }
}

void qnr_decode_vertex(const uint8_t* b, float xyz[3], uint8_t rgb[3], int32_t* texvertex) {
  for (int i = 0; i < 3; ++i) xyz[i] = get_f32(b + 4 * i);
  std::memcpy(rgb, b + 12, 3);
  *texvertex = get_i32(b + 15);
}

void qnr_decode_face(const uint8_t* b, bool mono, int32_t v[3], uint8_t rgb[9], int32_t* texface) {
  for (int i = 0; i < 3; ++i) v[i] = get_i32(b + 4 * i);
  std::memcpy(rgb, b + 12, mono ? 3 : 9);
  *texface = get_i32(b + (mono ? 15 : 21));
}

void qnr_encode_vertex(uint8_t* b, const float xyz[3], const uint8_t rgb[3], int32_t texvertex) {
  for (int i = 0; i < 3; ++i) put_le_f32(b + 4 * i, xyz[i]);
  std::memcpy(b + 12, rgb, 3);
  put_le_i32(b + 15, texvertex);
}

void qnr_encode_face(uint8_t* b, const int32_t v[3], const uint8_t rgb[9], int32_t texface) {
  for (int i = 0; i < 3; ++i) put_le_i32(b + 4 * i, v[i]);
  std::memcpy(b + 12, rgb, 9);
  put_le_i32(b + 21, texface);
}

const uint8_t* CQnr::ReadElementsView(uint32_t n) {
  const std::size_t elem = qnr_element_bytes(read_type_);
  if (mode_ != 1 || failed_ || elem == 0) return nullptr;
  const uint64_t bytes = uint64_t(n) * elem;
  if (pos_ > block_end_ || bytes > block_end_ - pos_) {
    fail();
    return nullptr;
  }
  const uint8_t* p = bytes_at(pos_, static_cast<std::size_t>(bytes));
  if (p) pos_ += static_cast<std::size_t>(bytes);
  return p;
}

int CQnr::ReadVertex(float xyz[3], uint8_t rgb[3], int32_t* texvertex) {
  uint8_t b[kVertexBytes];
  if (read_type_ != QNR_BLOCK_VERTICES || !take(b, sizeof b)) return 0;
  qnr_decode_vertex(b, xyz, rgb, texvertex);
  return 1;
}

int CQnr::ReadColorFace(int32_t v[3], uint8_t rgb[9], int32_t* texface) {
  uint8_t b[kColorFaceBytes];
  if (read_type_ != QNR_BLOCK_COLOR_FACES || !take(b, sizeof b)) return 0;
  qnr_decode_face(b, false, v, rgb, texface);
  return 1;
}

int CQnr::ReadMonoFace(int32_t v[3], uint8_t rgb[3], int32_t* texface) {
  uint8_t b[kMonoFaceBytes];
  if (read_type_ != QNR_BLOCK_MONO_FACES || !take(b, sizeof b)) return 0;
  uint8_t all[9];
  qnr_decode_face(b, true, v, all, texface);
  std::memcpy(rgb, all, 3);
  return 1;
}

namespace {

bool side_ok(int32_t s) { return s >= 0 && s <= kMaxTextureSide; }

}  // namespace

int CQnr::ReadTextureHeader(std::string* name, int32_t* width, int32_t* height, int32_t* flag_a,
                            int32_t* flag_b) {
  uint8_t n4[4];
  if (read_type_ != QNR_BLOCK_TEXTURES || !take(n4, 4)) return 0;
  const uint32_t n = get_u32(n4);
  if (!take_text(n, name)) return 0;
  uint8_t b[10];
  if (!take(b, sizeof b)) return 0;
  *width = get_i32(b);
  *height = get_i32(b + 4);
  *flag_a = b[8];
  *flag_b = b[9];
  if (!side_ok(*width) || !side_ok(*height)) return fail();
  tex_width_ = *width;
  tex_height_ = *height;
  tex_bpp_ = 3;
  return 1;
}

int CQnr::ReadTextureHeader(int32_t* id, std::string* name, int32_t* width, int32_t* height,
                            int32_t* flag_a, int32_t* flag_b, int32_t* has_alpha,
                            int32_t* use_key, uint8_t key[3]) {
  uint8_t h[8];
  if (read_type_ != QNR_BLOCK_TEXTURES_ALPHA || !take(h, 8)) return 0;
  *id = get_i32(h);
  const uint32_t n = get_u32(h + 4);
  if (!take_text(n, name)) return 0;
  uint8_t b[16];
  if (!take(b, sizeof b)) return 0;
  *width = get_i32(b);
  *height = get_i32(b + 4);
  *flag_a = b[8];
  *flag_b = b[9];
  *has_alpha = b[10];
  *use_key = b[11];
  std::memcpy(key, b + 12, 3);
  const int bpp = b[15];
  if (!side_ok(*width) || !side_ok(*height) || (bpp != 3 && bpp != 4) ||
      (bpp == 4) != (*has_alpha != 0))
    return fail();
  tex_width_ = *width;
  tex_height_ = *height;
  tex_bpp_ = bpp;
  return 1;
}

int CQnr::ReadTextureImage(int32_t width, int32_t height, int32_t bytes_per_pixel,
                           std::vector<uint8_t>* pixels) {
  if (mode_ != 1 || failed_ || width != tex_width_ || height != tex_height_ ||
      bytes_per_pixel != tex_bpp_)
    return 0;
  const uint64_t n = uint64_t(width) * uint64_t(height) * uint64_t(bytes_per_pixel);
  if (n > block_end_ - pos_) return fail();
  try {
    pixels->resize(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    return fail();
  }
  if (!copy_out(pixels->data(), static_cast<std::size_t>(n))) return 0;
  tex_width_ = tex_height_ = -1;
  return 1;
}

int CQnr::ReadTexVertex(int32_t* texture, float* u, float* v) {
  uint8_t b[kTexVertexBytes];
  if (read_type_ != QNR_BLOCK_TEX_VERTICES || !take(b, sizeof b)) return 0;
  *texture = get_i32(b);
  *u = get_f32(b + 4);
  *v = get_f32(b + 8);
  return 1;
}

int CQnr::ReadTexFace(int32_t* texture, float s[3], float t[3]) {
  uint8_t b[kTexFaceBytes];
  if (read_type_ != QNR_BLOCK_TEX_FACES || !take(b, sizeof b)) return 0;
  *texture = get_i32(b);
  for (int i = 0; i < 3; ++i) s[i] = get_f32(b + 4 + 4 * i);
  for (int i = 0; i < 3; ++i) t[i] = get_f32(b + 16 + 4 * i);
  return 1;
}

int CQnr::ReadScaleCoef(float* f) {
  uint8_t b[4];
  if (read_type_ != QNR_BLOCK_SCALE_COEF || !take(b, 4)) return 0;
  *f = get_f32(b);
  return 1;
}

int CQnr::ReadScaleMatrix(float m[12]) {
  uint8_t b[48];
  if (read_type_ != QNR_BLOCK_SCALE_MATRIX || !take(b, sizeof b)) return 0;
  for (int i = 0; i < 12; ++i) m[i] = get_f32(b + 4 * i);
  return 1;
}

int CQnr::ReadScaleTransform(CTransform* a, CTransform* b) {
  uint8_t buf[2 * kTransformBytes];
  if (read_type_ != QNR_BLOCK_SCALE_TRANSFORMS || !take(buf, sizeof buf)) return 0;
  *a = get_transform(buf);
  *b = get_transform(buf + kTransformBytes);
  return 1;
}

int CQnr::ReadEdgeLineHeader(uint32_t* count) {
  uint8_t b[4];
  if (read_type_ != QNR_BLOCK_EDGE_LINES || edge_pending_ || !take(b, 4)) return 0;
  edge_count_ = get_u32(b);
  if (uint64_t(edge_count_) * 4 > block_end_ - pos_) return fail();
  edge_pending_ = true;
  *count = edge_count_;
  return 1;
}

int CQnr::ReadEdgeLineSegs(uint32_t count, std::vector<int32_t>* segs) {
  if (!edge_pending_ || count != edge_count_) return 0;
  edge_pending_ = false;
  try {
    segs->resize(count);
  } catch (const std::bad_alloc&) {
    return fail();
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t b[4];
    if (!take(b, 4)) return 0;
    (*segs)[i] = get_i32(b);
  }
  return 1;
}

int CQnr::ReadMemoHeader(int32_t* code, uint32_t* size) {
  uint8_t b[8];
  if (read_type_ != QNR_BLOCK_MEMOS || memo_pending_ || !take(b, 8)) return 0;
  *code = get_i32(b);
  memo_size_ = get_u32(b + 4);
  // The size may not reach past the bytes the block has left.
  if (memo_size_ > block_end_ - pos_) return fail();
  memo_pending_ = true;
  memo_left_ = memo_size_;
  *size = memo_size_;
  return 1;
}

const uint8_t* CQnr::ReadMemoView(uint32_t size) {
  if (!memo_pending_ || size != memo_size_ || memo_left_ != size) return nullptr;
  const uint8_t* p = bytes_at(pos_, size);
  if (!p) return nullptr;
  memo_pending_ = false;
  memo_left_ = 0;
  pos_ += size;
  return p;
}

const uint8_t* CQnr::ReadMemoPart(uint32_t most, uint32_t* n) {
  *n = 0;
  if (!memo_pending_ || memo_left_ == 0 || most == 0) return nullptr;
  const uint32_t part = std::min(memo_left_, most);
  const uint8_t* p = bytes_at(pos_, part);
  if (!p) return nullptr;
  pos_ += part;
  memo_left_ -= part;
  if (memo_left_ == 0) memo_pending_ = false;
  *n = part;
  return p;
}

int CQnr::SkipMemoData() {
  if (!memo_pending_) return 0;
  pos_ += memo_left_;
  memo_left_ = 0;
  memo_pending_ = false;
  return 1;
}

int CQnr::ReadMemoData(uint32_t size, std::vector<uint8_t>* bytes) {
  if (!memo_pending_ || size != memo_size_ || memo_left_ != size) return 0;
  try {
    bytes->resize(size);
  } catch (const std::bad_alloc&) {
    return fail();
  }
  if (!copy_out(bytes->data(), size)) return 0;
  memo_pending_ = false;
  memo_left_ = 0;
  return 1;
}
