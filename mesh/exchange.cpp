#include "mesh/exchange.h"

#include <sys/stat.h>
#include <unistd.h>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "core/file_io.h"
#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "mesh/pool.h"
#include "mesh/tolerance.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"

namespace {

constexpr int kStatusWriting = 41623;
constexpr int kStatusReading = 41622;
constexpr int kTitleDataPrepare = 41621;
constexpr uint32_t kMaxCount = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());

void put32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}
void put_i32(unsigned char* p, int32_t v) { put32(p, static_cast<uint32_t>(v)); }
void put_f32(unsigned char* p, float v) { put32(p, std::bit_cast<uint32_t>(v)); }

uint32_t get32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
int32_t get_i32(const unsigned char* p) { return static_cast<int32_t>(get32(p)); }
float get_f32(const unsigned char* p) { return std::bit_cast<float>(get32(p)); }

void encode_header(int32_t tag, uint64_t length, int32_t kind, uint32_t number,
                   unsigned char b[SECTION_HEADER_BYTES]) {
  SectionHeader h;
  h.tag = tag;
  // Lengths of very large meshes do not fit the field: they are kept modulo
  // 2^32, and readers of mesh sections do not use them.
  h.length = static_cast<int32_t>(static_cast<uint32_t>(length));
  h.kind = kind;
  h.number = static_cast<int32_t>(number);
  encode_section_header(h, b);
}

int write_header(ByteSink& out, int32_t tag, uint64_t length, int32_t kind, uint32_t number) {
  unsigned char b[SECTION_HEADER_BYTES];
  encode_header(tag, length, kind, number, b);
  return out.write(b, sizeof b) ? 1 : 0;
}

TopoTriangle* topo_of(const TriCell* c) { return c->tri ? c->tri->topo : nullptr; }

// The file progress window of the exchange file, shown only for large jobs.
class FileWindow {
 public:
  void show() {
    file_progress_set_title(GetLangText(kTitleDataPrepare).c_str());
    file_progress_set_label("");
    file_progress_reset();
    file_progress_show();
    shown_ = true;
    last_ = 0;
  }
  void set(int percent) {
    if (!shown_ || percent == last_) return;
    last_ = percent;
    file_progress_set_percent(percent);
  }
  void hide() {
    if (shown_) file_progress_hide();
    shown_ = false;
  }
  ~FileWindow() { hide(); }

 private:
  bool shown_ = false;
  int last_ = -1;
};

class WriteProgress final : public SectionProgress {
 public:
  explicit WriteProgress(FileWindow& w) : w_(w) {}
  bool write_step(int pass, uint64_t i, uint64_t t) override {
    if (t == 0) return true;
    const double p = 30.0 * (pass - 1) + 30.0 * static_cast<double>(i) / static_cast<double>(t);
    w_.set(std::min(10 + static_cast<int>(p), 10 + 30 * pass));
    return true;
  }

 private:
  FileWindow& w_;
};

class ReadProgress final : public SectionProgress {
 public:
  ReadProgress(FileWindow& w, const ByteSource& src, uint64_t length)
      : w_(w), src_(src), length_(length) {}
  bool read_step() override {
    if (length_ > 0)
      w_.set(static_cast<int>(std::min<uint64_t>(100, src_.consumed() * 100 / length_)));
    return true;
  }

 private:
  FileWindow& w_;
  const ByteSource& src_;
  uint64_t length_;
};

bool step_read(SectionProgress* p) { return !p || p->read_step(); }

}  // namespace

// ---- Byte streams ----------------------------------------------------------------

bool FileByteSink::write(const void* data, std::size_t n) {
  return f_ && (n == 0 || std::fwrite(data, 1, n, f_) == n);
}

bool FileByteSource::read(void* data, std::size_t n) {
  if (!f_ || n > remaining()) return false;
  if (n > 0 && std::fread(data, 1, n, f_) != n) return false;
  done_ += n;
  return true;
}

bool FileByteSource::skip(uint64_t n) {
  if (!f_ || n > remaining()) return false;
  if (n > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
  if (n > 0 && ::fseeko(f_, static_cast<off_t>(n), SEEK_CUR) != 0) return false;
  done_ += n;
  return true;
}

bool MemoryByteSource::read(void* data, std::size_t n) {
  if (n > remaining()) return false;
  if (n > 0) std::memcpy(data, p_ + done_, n);
  done_ += n;
  return true;
}

const unsigned char* MemoryByteSource::view(std::size_t n) {
  if (n > remaining()) return nullptr;
  const unsigned char* at = p_ + done_;
  done_ += n;
  return at;
}

bool MemoryByteSource::skip(uint64_t n) {
  if (n > remaining()) return false;
  done_ += static_cast<std::size_t>(n);
  return true;
}

// ---- Records -----------------------------------------------------------------------

void encode_section_header(const SectionHeader& h, unsigned char out[SECTION_HEADER_BYTES]) {
  std::memset(out, 0, SECTION_HEADER_BYTES);
  put_i32(out, h.tag);
  put_i32(out + 4, h.length);
  put_i32(out + 8, h.kind);
  put_i32(out + 12, h.number);
}

SectionHeader decode_section_header(const unsigned char in[SECTION_HEADER_BYTES]) {
  SectionHeader h;
  h.tag = get_i32(in);
  h.length = get_i32(in + 4);
  h.kind = get_i32(in + 8);
  h.number = get_i32(in + 12);
  return h;
}

ExchangeTriangleRecord exchange_record_of(const TopoTriangle* t, int no_neighbours) {
  ExchangeTriangleRecord r;
  r.id = t->id;
  for (int i = 0; i < 3; ++i) {
    r.corner[i] = t->v[i] ? t->v[i]->out_index : -1;
    r.neighbour[i] = (!no_neighbours && t->nb[i]) ? toptri_out_index(t->nb[i]) : -1;
    r.rgb[i] = toptri_rgb(t)[i];
  }
  if (toptri_tex(t)) {
    r.texture = toptri_tex(t)->texture;
    std::copy(toptri_tex(t)->uv, toptri_tex(t)->uv + 6, r.uv);
  }
  r.shell = t->shell;
  std::copy(t->status, t->status + 8, r.status);
  return r;
}

void encode_exchange_triangle(const ExchangeTriangleRecord& r,
                              unsigned char out[EXCHANGE_TRIANGLE_BYTES]) {
  put_i32(out, r.id);
  for (int i = 0; i < 3; ++i) {
    put_i32(out + 4 + 4 * i, r.corner[i]);
    put_i32(out + 16 + 4 * i, r.neighbour[i]);
    put32(out + 56 + 4 * i, r.rgb[i]);
  }
  put_i32(out + 28, r.texture);
  for (int i = 0; i < 6; ++i) put_f32(out + 32 + 4 * i, r.uv[i]);
  put_i32(out + 68, r.shell);
  std::memcpy(out + 72, r.status, 8);
}

ExchangeTriangleRecord decode_exchange_triangle(const unsigned char in[EXCHANGE_TRIANGLE_BYTES]) {
  ExchangeTriangleRecord r;
  r.id = get_i32(in);
  for (int i = 0; i < 3; ++i) {
    r.corner[i] = get_i32(in + 4 + 4 * i);
    r.neighbour[i] = get_i32(in + 16 + 4 * i);
    r.rgb[i] = get32(in + 56 + 4 * i);
  }
  r.texture = get_i32(in + 28);
  for (int i = 0; i < 6; ++i) r.uv[i] = get_f32(in + 32 + 4 * i);
  r.shell = get_i32(in + 68);
  std::memcpy(r.status, in + 72, 8);
  return r;
}

namespace {

// Records of a block handled together: read in one piece, then decoded and
// turned into kernel objects on all cores.
constexpr std::size_t kChunkRecords = std::size_t{1} << 16;
// Records a section read takes at a time from a source not in memory: few
// enough that a chunk's bytes are still in the cache when they are decoded.
constexpr std::size_t kReadChunkRecords = std::size_t{1} << 14;

// Reads n records of `size` bytes, keeping the first `keep` bytes of each,
// packed: where they lie in a source in memory, else in buf. Null on a
// failure or an early end.
const unsigned char* read_records(ByteSource& in, std::size_t n, std::size_t size,
                                  std::size_t keep, std::vector<unsigned char>& buf) {
  if (size == keep)
    if (const unsigned char* at = in.view(n * keep)) return at;
  buf.resize(n * keep);
  if (size == keep) return in.read(buf.data(), buf.size()) ? buf.data() : nullptr;
  for (std::size_t k = 0; k < n; ++k)
    if (!in.read(buf.data() + k * keep, keep) || !in.skip(size - keep)) return nullptr;
  return buf.data();
}

// Triangles per block of the running count of new vertices.
constexpr std::size_t kScanBlock = std::size_t{1} << 14;

template <class Fn>
void for_each_index(std::size_t n, Fn fn) {
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 2048),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t i = r.begin(); i != r.end(); ++i) fn(i);
                    });
}

}  // namespace

// ---- Writing -------------------------------------------------------------------------

int write_mesh_section_header(ByteSink& out, uint32_t v, uint32_t t, int32_t number) {
  const uint64_t length = 300 + uint64_t{EXCHANGE_VERTEX_BYTES} * v +
                          uint64_t{EXCHANGE_TRIANGLE_BYTES} * t;
  return write_header(out, MESH_SECTION_TAG, length, SECTION_KIND_MESH,
                      static_cast<uint32_t>(number));
}

int write_vertex_block_header(ByteSink& out, uint32_t v) {
  return write_header(out, VERTEX_BLOCK_TAG, 100 + uint64_t{EXCHANGE_VERTEX_BYTES} * v,
                      static_cast<int32_t>(EXCHANGE_VERTEX_BYTES), v);
}

int write_triangle_block_header(ByteSink& out, uint32_t t) {
  return write_header(out, TRIANGLE_BLOCK_TAG, 100 + uint64_t{EXCHANGE_TRIANGLE_BYTES} * t,
                      static_cast<int32_t>(EXCHANGE_TRIANGLE_BYTES), t);
}

int write_exchange_vertex(ByteSink& out, const MeshVertex* v) {
  unsigned char b[EXCHANGE_VERTEX_BYTES];
  put_f32(b, v->x);
  put_f32(b + 4, v->y);
  put_f32(b + 8, v->z);
  return out.write(b, sizeof b) ? 1 : 0;
}

int write_exchange_triangle(ByteSink& out, const TopoTriangle* t, int no_neighbours) {
  unsigned char b[EXCHANGE_TRIANGLE_BYTES];
  encode_exchange_triangle(exchange_record_of(t, no_neighbours), b);
  return out.write(b, sizeof b) ? 1 : 0;
}

namespace {

// Hands finished buffers to the sink on a thread of its own, one at a time
// and in order, so that the next buffer is encoded while the last is written.
// A small buffer is written at once: a thread costs more than it saves there
// (a model of many small groups writes a few buffers for each).
class WriteBehind {
 public:
  explicit WriteBehind(ByteSink& out) : out_(out) {}
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  ~WriteBehind() { wait(); }

  // Waits for the write under way; false when any write failed.
  bool wait() {
    if (pending_.valid()) ok_ = pending_.get() && ok_;
    return ok_;
  }
  // Starts writing n bytes at data, which must stay as they are until the
  // next call; written at once when no thread can be had.
  bool start(const unsigned char* data, std::size_t n) {
    if (n < kBehindBytes) return write_now(data, n);
    if (!wait()) return false;
    try {
      pending_ = std::async(std::launch::async, [this, data, n] { return out_.write(data, n); });
      return true;
    } catch (const std::system_error&) {
      return ok_ = out_.write(data, n);
    }
  }
  // Writes n bytes after the earlier ones, waiting for them.
  bool write_now(const void* data, std::size_t n) { return wait() && (ok_ = out_.write(data, n)); }
  // The sink's room for the next n bytes, after the earlier ones: the bytes
  // are encoded where the sink keeps them, without a buffer and its copy.
  // Null when the sink has none to give (or a write failed).
  unsigned char* place(std::size_t n) { return wait() ? out_.place(n) : nullptr; }
  std::size_t room() { return wait() ? out_.room() : 0; }

 private:
  static constexpr std::size_t kBehindBytes = std::size_t{1} << 16;
  ByteSink& out_;
  std::future<bool> pending_;
  bool ok_ = true;
};

// A buffer for n bytes that are all overwritten (not zeroed first).
bool ensure_buffer(std::unique_ptr<unsigned char[]>& buf, std::size_t& size, std::size_t n) {
  if (size >= n) return true;
  try {
    buf = std::make_unique_for_overwrite<unsigned char[]>(n);
  } catch (const std::bad_alloc&) {
    return false;
  }
  size = n;
  return true;
}

}  // namespace

int exchange_write_section(ByteSink& out, TriCell* list, int32_t number, int no_neighbours,
                           SectionProgress* progress) {
  std::vector<TopoTriangle*> tris;
  try {
    for (TriCell* c = list; c; c = c->next)
      if (TopoTriangle* t = topo_of(c)) tris.push_back(t);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return exchange_write_triangles(out, tris.data(), tris.size(), number, no_neighbours, progress);
}

int exchange_write_triangles(ByteSink& out, TopoTriangle* const* tris, std::size_t T,
                             int32_t number, int no_neighbours, SectionProgress* progress) {
  // A corner's key (3 x triangle + corner) must fit a vertex's out_index.
  if (T > kMaxCount / 3) return 0;
  auto step = [&](int pass, uint64_t i) {
    return !progress || progress->write_step(pass, i, T);
  };
  auto index_of = [](MeshVertex* v) { return std::atomic_ref<int32_t>(v->out_index); };

  // Each vertex is numbered by its first use in list order, as writing the
  // triangles' corners one by one would number it: its key becomes the
  // smallest corner key that uses it. A neighbour outside the list keeps -1
  // and is written as none. A vertex of one corner (one reference) has that
  // corner's key at once.
  constexpr int32_t kUnseen = std::numeric_limits<int32_t>::max();
  for_each_index(T, [&](std::size_t k) {
    for (int i = 0; i < 3; ++i) {
      if (MeshVertex* v = tris[k]->v[i])
        index_of(v).store(v->refs == 1 ? static_cast<int32_t>(3 * k + static_cast<std::size_t>(i))
                                       : kUnseen,
                          std::memory_order_relaxed);
      if (TopoTriangle* nb = tris[k]->nb[i]) toptri_set_out_index(nb, -1);
    }
  });
  for_each_index(T, [&](std::size_t k) {
    for (int i = 0; i < 3; ++i)
      if (MeshVertex* v = tris[k]->v[i]; v && v->refs != 1) {
        const auto key = static_cast<int32_t>(3 * k + static_cast<std::size_t>(i));
        auto a = index_of(v);
        int32_t seen = a.load(std::memory_order_relaxed);
        while (key < seen && !a.compare_exchange_weak(seen, key, std::memory_order_relaxed)) {
        }
      }
  });
  // Which corners use their vertex first (bit i of the triangle's flags) and
  // where each triangle's new vertices start: both written whole below, so
  // not zeroed first. The starts are counted block by block on all cores,
  // then each block moved up by the blocks before it.
  std::unique_ptr<uint32_t[]> first_vertex;
  std::unique_ptr<unsigned char[]> first_flags;
  const std::size_t blocks = (T + kScanBlock - 1) / kScanBlock;
  std::vector<uint32_t> block_start;
  try {
    first_vertex = std::make_unique_for_overwrite<uint32_t[]>(T + 1);
    first_flags = std::make_unique_for_overwrite<unsigned char[]>(T);
    block_start.resize(blocks + 1);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  first_vertex[0] = 0;
  auto block_range = [T](std::size_t b) {
    return std::pair<std::size_t, std::size_t>{b * kScanBlock, std::min(T, (b + 1) * kScanBlock)};
  };
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks, 1),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t b = r.begin(); b != r.end(); ++b) {
                        const auto [from, to] = block_range(b);
                        uint32_t sum = 0;
                        for (std::size_t k = from; k < to; ++k) {
                          unsigned char flags = 0;
                          for (int i = 0; i < 3; ++i) {
                            const MeshVertex* v = tris[k]->v[i];
                            if (v && v->out_index ==
                                         static_cast<int32_t>(3 * k + static_cast<std::size_t>(i))) {
                              flags = static_cast<unsigned char>(flags | 1u << i);
                              ++sum;
                            }
                          }
                          first_flags[k] = flags;
                          first_vertex[k + 1] = sum;
                        }
                        block_start[b + 1] = sum;
                      }
                    });
  block_start[0] = 0;
  for (std::size_t b = 0; b < blocks; ++b) block_start[b + 1] += block_start[b];
  if (blocks > 1)
    tbb::parallel_for(tbb::blocked_range<std::size_t>(1, blocks, 1),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                        for (std::size_t b = r.begin(); b != r.end(); ++b) {
                          const auto [from, to] = block_range(b);
                          for (std::size_t k = from; k < to; ++k) first_vertex[k + 1] += block_start[b];
                        }
                      });
  const uint32_t V = first_vertex[T];
  if (!step(1, T)) return 0;
  if (!write_mesh_section_header(out, V, static_cast<uint32_t>(T), number) ||
      !write_vertex_block_header(out, V))
    return 0;

  // The vertices in that order, then the triangles, a chunk at a time, each
  // buffer written while the next is encoded: the new vertices of a run of
  // triangles are a run of the vertex block. The numbers replace the keys
  // once every first use was found.
  std::unique_ptr<unsigned char[]> buf[2];
  std::size_t size[2] = {0, 0};
  WriteBehind writer(out);  // after the buffers: it ends before they go
  int which = 0;
  // This buffer's last write ended when the other one's began.
  auto next_buffer = [&](std::size_t bytes) -> unsigned char* {
    which ^= 1;
    return ensure_buffer(buf[which], size[which], bytes) ? buf[which].get() : nullptr;
  };
  constexpr std::size_t kVertexChunkTriangles = 4 * kChunkRecords;
  constexpr std::size_t kTriangleChunk = 2 * kChunkRecords;
  for (std::size_t first = 0; first < T; first += kVertexChunkTriangles) {
    const std::size_t n = std::min(kVertexChunkTriangles, T - first);
    const uint32_t v0 = first_vertex[first];
    const std::size_t bytes = std::size_t{first_vertex[first + n] - v0} * EXCHANGE_VERTEX_BYTES;
    // A run without new vertices has no buffer and nothing to write.
    unsigned char* direct = bytes > 0 ? writer.place(bytes) : nullptr;
    unsigned char* b = direct ? direct : bytes > 0 ? next_buffer(bytes) : nullptr;
    if (bytes > 0 && !b) return 0;
    for_each_index(n, [&](std::size_t j) {
      const std::size_t k = first + j;
      uint32_t at = first_vertex[k];
      for (int i = 0; i < 3; ++i) {
        if (!(first_flags[k] >> i & 1u)) continue;
        MeshVertex* v = tris[k]->v[i];
        unsigned char* p = b + std::size_t{at - v0} * EXCHANGE_VERTEX_BYTES;
        put_f32(p, v->x);
        put_f32(p + 4, v->y);
        put_f32(p + 8, v->z);
        v->out_index = static_cast<int32_t>(at++);
      }
      toptri_set_out_index(tris[k], static_cast<int32_t>(k));
    });
    if (bytes > 0 && !direct && !writer.start(b, bytes)) return 0;
  }
  if (!step(2, T)) return 0;

  unsigned char head[SECTION_HEADER_BYTES];
  encode_header(TRIANGLE_BLOCK_TAG, 100 + uint64_t{EXCHANGE_TRIANGLE_BYTES} * T,
                static_cast<int32_t>(EXCHANGE_TRIANGLE_BYTES), static_cast<uint32_t>(T), head);
  if (!writer.write_now(head, sizeof head)) return 0;
  for (std::size_t first = 0, n = 0; first < T; first += n) {
    n = std::min(kTriangleChunk, T - first);
    // A chunk is cut to the sink's room when that is not much smaller: the
    // room is filled instead of new room taken beside it.
    const std::size_t fit = writer.room() / EXCHANGE_TRIANGLE_BYTES;
    if (fit < n && fit >= kTriangleChunk / 8) n = fit;
    unsigned char* direct = writer.place(n * EXCHANGE_TRIANGLE_BYTES);
    unsigned char* b = direct ? direct : next_buffer(n * EXCHANGE_TRIANGLE_BYTES);
    if (!b) return 0;
    for_each_index(n, [&](std::size_t k) {
      encode_exchange_triangle(exchange_record_of(tris[first + k], no_neighbours),
                               b + k * EXCHANGE_TRIANGLE_BYTES);
    });
    if (!direct && !writer.start(b, n * EXCHANGE_TRIANGLE_BYTES)) return 0;
    if (!step(3, first + n)) return 0;
  }
  return writer.wait() ? 1 : 0;
}

int tri_exchange_write(TriCell* list, const std::filesystem::path& path, int flip,
                       int no_neighbours) {
  struct Reverser {
    TriCell* list;
    bool on;
    ~Reverser() {
      if (on) trilist_reverse(list);
    }
  } reverser{list, flip != 0};
  if (flip) trilist_reverse(list);

  std::FILE* f = std::fopen(path.c_str(), "a+b");
  if (!f) return 0;
  struct stat st {};
  const off_t start = ::fstat(::fileno(f), &st) == 0 ? st.st_size : -1;

  uint64_t t_count = 0;
  for (TriCell* c = list; c; c = c->next)
    if (topo_of(c)) ++t_count;
  SetStatusText(GetLangText(kStatusWriting).c_str());
  FileWindow window;
  if (t_count > 10000) {
    window.show();
    window.set(10);
  }

  FileByteSink sink(f);
  WriteProgress progress(window);
  bool ok = exchange_write_section(sink, list, 1, no_neighbours, &progress) == 1 &&
            std::fflush(f) == 0;
  if (!ok && start >= 0) {
    // A partial section would spoil the sections before it.
    std::fflush(f);
    [[maybe_unused]] const int r = ::ftruncate(::fileno(f), start);
  }
  if (ok) window.set(100);
  if (std::fclose(f) != 0) ok = false;
  window.hide();
  SetStatusText("");
  return ok ? 1 : 0;
}

// ---- Reading -------------------------------------------------------------------------

int fill_triangle_from_record(const ExchangeTriangleRecord& r, TopoTriangle* t,
                              MeshVertex* const* vertices, std::size_t count) {
  for (int32_t n : r.corner)
    if (n < 0 || static_cast<std::size_t>(n) >= count || !vertices[n]) return 0;
  if (r.texture != -1 && !toptri_tex(t)) {
    toptri_set_tex(t, pool_new<TexCorners>(POOL_TEX));
    if (!toptri_tex(t)) return 0;
    toptri_tex(t)->texture = r.texture;
  }
  toptri_set_out_index(t, -1);
  t->id = r.id;
  for (int i = 0; i < 3; ++i) {
    MeshVertex* v = vertices[r.corner[i]];
    if (t->v[i]) vertex_release(t->v[i]);
    t->v[i] = vertex_addref(v);
    toptri_set_rgb(t, i, r.rgb[i]);
  }
  if (toptri_tex(t)) std::copy(r.uv, r.uv + 6, toptri_tex(t)->uv);
  std::copy(r.status, r.status + 8, t->status);
  t->shell = r.shell;
  if (toptri_bit(t, TRI_BIT_NORMAL_VALID)) toptri_compute_normal(t);
  return 1;
}


bool exchange_sections_are_sound(const unsigned char* p, std::size_t n) {
  MemoryByteSource in(p, n);
  // A block header and where its records start; false when they are not all there.
  auto block = [&](int32_t tag, std::size_t min_size, SectionHeader* b) {
    unsigned char buf[SECTION_HEADER_BYTES];
    if (!in.read(buf, sizeof buf)) return false;
    *b = decode_section_header(buf);
    return b->tag == tag && b->kind >= 0 && static_cast<std::size_t>(b->kind) >= min_size &&
           b->number >= 0 && uint64_t(uint32_t(b->kind)) * uint32_t(b->number) <= in.remaining();
  };
  while (in.remaining() > 0) {
    unsigned char buf[SECTION_HEADER_BYTES];
    if (!in.read(buf, sizeof buf)) return false;
    const SectionHeader h = decode_section_header(buf);
    if (h.kind == SECTION_KIND_SKIPPED) {
      if (h.length < static_cast<int32_t>(SECTION_HEADER_BYTES) ||
          !in.skip(static_cast<uint64_t>(h.length) - SECTION_HEADER_BYTES))
        return false;
      continue;
    }
    if (h.kind != SECTION_KIND_MESH) continue;
    if (h.tag != MESH_SECTION_TAG) return false;
    SectionHeader vb, tb;
    if (!block(VERTEX_BLOCK_TAG, EXCHANGE_VERTEX_BYTES, &vb) ||
        !in.skip(uint64_t(uint32_t(vb.kind)) * uint32_t(vb.number)) ||
        !block(TRIANGLE_BLOCK_TAG, EXCHANGE_TRIANGLE_BYTES, &tb))
      return false;
    const auto v_count = static_cast<uint32_t>(vb.number);
    const auto t_size = static_cast<std::size_t>(tb.kind);
    const unsigned char* records = p + in.consumed();
    std::atomic<bool> bad{false};
    for_each_index(static_cast<std::size_t>(tb.number), [&](std::size_t k) {
      const unsigned char* r = records + k * t_size;
      for (int i = 0; i < 3; ++i)
        if (get32(r + 4 + 4 * i) >= v_count) bad.store(true, std::memory_order_relaxed);
    });
    if (bad.load() || !in.skip(uint64_t(t_size) * uint32_t(tb.number))) return false;
  }
  return true;
}

SectionReadResult exchange_read_section(ByteSource& in, const SectionHeader& h,
                                        SectionTriangles& out, SectionProgress* progress) {
  out.tris.clear();
  out.neighbours.clear();
  if (h.tag != MESH_SECTION_TAG || h.kind != SECTION_KIND_MESH) return SECTION_READ_BAD;

  // The section's objects come in two blocks; until the vertices' references
  // are counted nothing refers to them and a failure returns them one by one.
  MeshVertex* verts = nullptr;
  TopoTriangle* tris = nullptr;
  std::size_t v_count = 0, t_count = 0;
  auto fail = [&](SectionReadResult r) {
    for (std::size_t k = 0; tris && k < t_count; ++k) {
      toptri_discard(tris + k);
    }
    for (std::size_t k = 0; verts && k < v_count; ++k) mesh_pool_free(POOL_VERTEX, verts + k);
    out.tris.clear();
    out.neighbours.clear();
    return r;
  };
  auto read_block_header = [&](int32_t tag, std::size_t min_size, SectionHeader* b) {
    unsigned char buf[SECTION_HEADER_BYTES];
    if (!in.read(buf, sizeof buf)) return false;
    *b = decode_section_header(buf);
    if (b->tag != tag || b->kind < 0 || static_cast<std::size_t>(b->kind) < min_size ||
        b->number < 0)
      return false;
    // The records must be in the file before anything is sized by their count.
    return uint64_t(uint32_t(b->kind)) * uint32_t(b->number) <= in.remaining();
  };

  // Records in memory are decoded where they lie, a block at once; from a
  // file, a chunk at a time.
  const std::size_t chunk =
      in.holds_all() ? std::numeric_limits<std::size_t>::max() : kReadChunkRecords;
  try {
    std::vector<unsigned char> buf;
    SectionHeader vb;
    if (!read_block_header(VERTEX_BLOCK_TAG, EXCHANGE_VERTEX_BYTES, &vb))
      return fail(SECTION_READ_BAD);
    if (!step_read(progress)) return fail(SECTION_READ_STOPPED);
    const auto v_total = static_cast<std::size_t>(vb.number);
    const auto v_size = static_cast<std::size_t>(vb.kind);
    if (v_total > 0) {
      verts = static_cast<MeshVertex*>(mesh_pool_alloc_block(POOL_VERTEX, v_total));
      if (!verts) return fail(SECTION_READ_NO_MEMORY);
      v_count = v_total;
    }
    for (std::size_t first = 0; first < v_count; first += chunk) {
      const std::size_t n = std::min(chunk, v_count - first);
      const unsigned char* records = read_records(in, n, v_size, EXCHANGE_VERTEX_BYTES, buf);
      if (!records) return fail(SECTION_READ_BAD);
      for_each_index(n, [&](std::size_t k) {
        const unsigned char* b = records + k * EXCHANGE_VERTEX_BYTES;
        MeshVertex* v = verts + first + k;
        v->x = get_f32(b);
        v->y = get_f32(b + 4);
        v->z = get_f32(b + 8);
      });
      if (!step_read(progress)) return fail(SECTION_READ_STOPPED);
    }

    SectionHeader tb;
    if (!read_block_header(TRIANGLE_BLOCK_TAG, EXCHANGE_TRIANGLE_BYTES, &tb))
      return fail(SECTION_READ_BAD);
    if (!step_read(progress)) return fail(SECTION_READ_STOPPED);
    const auto t_total = static_cast<std::size_t>(tb.number);
    const auto t_size = static_cast<std::size_t>(tb.kind);
    out.neighbours.resize(3 * t_total);
    if (t_total > 0) {
      tris = static_cast<TopoTriangle*>(mesh_pool_alloc_block(POOL_TRIANGLE, t_total));
      if (!tris) return fail(SECTION_READ_NO_MEMORY);
      t_count = t_total;
    }
    for (std::size_t first = 0; first < t_count; first += chunk) {
      const std::size_t n = std::min(chunk, t_count - first);
      const unsigned char* records = read_records(in, n, t_size, EXCHANGE_TRIANGLE_BYTES, buf);
      if (!records) return fail(SECTION_READ_BAD);
      std::atomic<bool> bad{false}, textured{false};
      for_each_index(n, [&](std::size_t k) {
        const ExchangeTriangleRecord r =
            decode_exchange_triangle(records + k * EXCHANGE_TRIANGLE_BYTES);
        if (r.texture != -1) textured.store(true, std::memory_order_relaxed);
        TopoTriangle* t = tris + first + k;
        toptri_set_out_index(t, -1);
        t->id = r.id;
        for (int i = 0; i < 3; ++i) {
          const int32_t c = r.corner[i];
          if (c < 0 || static_cast<std::size_t>(c) >= v_count) {
            bad.store(true, std::memory_order_relaxed);
            t->v[i] = nullptr;
          } else {
            t->v[i] = verts + c;
          }
          toptri_set_rgb(t, i, r.rgb[i]);
          out.neighbours[3 * (first + k) + static_cast<std::size_t>(i)] = r.neighbour[i];
        }
        std::copy(r.status, r.status + 8, t->status);
        t->shell = r.shell;
        if (!bad.load(std::memory_order_relaxed) && toptri_bit(t, TRI_BIT_NORMAL_VALID))
          toptri_compute_normal(t);
      });
      if (bad.load()) return fail(SECTION_READ_BAD);
      // Texture blocks come from the pool one by one.
      for (std::size_t k = 0; textured.load() && k < n; ++k) {
        const ExchangeTriangleRecord r =
            decode_exchange_triangle(records + k * EXCHANGE_TRIANGLE_BYTES);
        if (r.texture == -1) continue;
        TopoTriangle* t = tris + first + k;
        toptri_set_tex(t, pool_new<TexCorners>(POOL_TEX));
        if (!toptri_tex(t)) return fail(SECTION_READ_NO_MEMORY);
        toptri_tex(t)->texture = r.texture;
        std::copy(r.uv, r.uv + 6, toptri_tex(t)->uv);
      }
      if (!step_read(progress)) return fail(SECTION_READ_STOPPED);
    }
    out.tris.resize(t_count);
  } catch (const std::bad_alloc&) {
    return fail(SECTION_READ_NO_MEMORY);
  }

  // One reference per corner; vertices no triangle uses go.
  for_each_index(t_count, [&](std::size_t k) {
    TopoTriangle* t = tris + k;
    for (MeshVertex* v : t->v) std::atomic_ref<int32_t>(v->refs).fetch_add(1, std::memory_order_relaxed);
    out.tris[k] = t;
  });
  const bool unused = tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, v_count, 4096), false,
      [&](const tbb::blocked_range<std::size_t>& r, bool found) {
        for (std::size_t k = r.begin(); k != r.end() && !found; ++k) found = verts[k].refs == 0;
        return found;
      },
      [](bool a, bool b) { return a || b; });
  for (std::size_t k = 0; unused && k < v_count; ++k)
    if (verts[k].refs == 0) mesh_pool_free(POOL_VERTEX, verts + k);
  return SECTION_READ_OK;
}

void link_record_neighbours(SectionTriangles& s) {
  const std::size_t n = s.tris.size();
  // Slot i of triangle k names triangle m of the section (not k itself).
  auto named = [&](std::size_t k, int i) -> TopoTriangle* {
    const std::size_t at = 3 * k + static_cast<std::size_t>(i);
    const int32_t m = at < s.neighbours.size() ? s.neighbours[at] : -1;
    return m >= 0 && static_cast<std::size_t>(m) < n && static_cast<std::size_t>(m) != k
               ? s.tris[static_cast<std::size_t>(m)]
               : nullptr;
  };
  // ... and m has the edge of that slot.
  auto edge_named = [&](std::size_t k, int i, TopoTriangle** m) {
    TopoTriangle* t = s.tris[k];
    *m = named(k, i);
    int slot = -1;
    return *m && toptri_edge_of_vertices(t->v[i], t->v[(i + 1) % 3], *m, &slot) != 0;
  };
  // Only links both triangles keep across an edge they share stay: a
  // one-sided link would outlive the triangle it names. A link stays when
  // its triangle's record names the other across a shared edge and the
  // other's record names it back across a shared edge; each triangle's
  // slots depend on the records alone, not on the order they are set in.
  for_each_index(n, [&](std::size_t k) {
    TopoTriangle* t = s.tris[k];
    if (!t) return;
    for (int i = 0; i < 3; ++i) {
      TopoTriangle* nb = nullptr;
      bool keep = edge_named(k, i, &nb);
      if (keep) {
        const auto m = static_cast<std::size_t>(s.neighbours[3 * k + static_cast<std::size_t>(i)]);
        keep = false;
        for (int j = 0; j < 3 && !keep; ++j) {
          TopoTriangle* back = nullptr;
          keep = named(m, j) == t && edge_named(m, j, &back);
        }
      }
      t->nb[i] = keep ? nb : nullptr;
    }
  });
}

int append_read_triangles(SectionTriangles& s, TriCell** list, int* count, MeshContext*,
                          float* box, bool mark_loaded) {
  std::vector<TopoTriangle*> tris;
  tris.reserve(s.tris.size());
  for (TopoTriangle* t : s.tris)
    if (t) tris.push_back(t);
  const std::size_t n = tris.size();
  // Smallest and largest bounds do not depend on the order they are met in.
  struct Box {
    float b[6];
  };
  auto widen_to = [](float* acc, const float* b) {
    for (int i = 0; i < 3; ++i) {
      if (b[i] < acc[i]) acc[i] = b[i];
      if (b[i + 3] > acc[i + 3]) acc[i + 3] = b[i + 3];
    }
  };
  Box all;
  box_init_empty(all.b);
  if (n > 0) {
    // Records and cells side by side, filled on all cores (the bounds met on
    // the way); the cells go on the list as pushing them one by one would
    // (the last triangle first).
    auto* recs = static_cast<TriRecord*>(mesh_pool_alloc_block(POOL_RECORD, n));
    auto* cells = recs ? static_cast<TriCell*>(mesh_pool_alloc_block(POOL_CELL, n)) : nullptr;
    if (!cells) {
      for (std::size_t k = 0; recs && k < n; ++k) mesh_pool_free(POOL_RECORD, recs + k);
      return 0;
    }
    TriCell* const head = *list;
    const double widening = box ? static_cast<double>(point_tolerance) : 1e-6;
    all = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, 2048), all,
        [&](const tbb::blocked_range<std::size_t>& r, Box acc) {
          for (std::size_t k = r.begin(); k != r.end(); ++k) {
            TopoTriangle* t = tris[k];
            TriRecord* rec = recs + k;
            TriCell* c = cells + k;
            rec->refs = 1;
            rec->stamp = 0;
            rec->topo = toptri_addref(t);
            t->rec = rec;
            if (mark_loaded) toptri_set_bit(t, TRI_BIT_LOADED);
            toptri_box(t, rec->box);
            box_widen(rec->box, widening);
            c->tri = rec;
            c->next = k == 0 ? head : cells + (k - 1);
            if (box) widen_to(acc.b, rec->box);
          }
          return acc;
        },
        [&](Box a, const Box& b) {
          widen_to(a.b, b.b);
          return a;
        });
    *list = cells + (n - 1);
    if (count) *count += static_cast<int>(n);
  }
  if (box) {
    std::copy(all.b, all.b + 6, box);
    box_widen(box, point_tolerance);
  }
  s.tris.clear();
  s.neighbours.clear();
  return 1;
}

void section_triangles_release(SectionTriangles& s) {
  for (TopoTriangle*& t : s.tris) {
    if (!t) continue;
    toptri_addref(t);
    toptri_release(t);
    t = nullptr;
  }
  s.tris.clear();
  s.neighbours.clear();
}

int tri_exchange_read(const std::filesystem::path& path, TriCell** list, int* count, float* box,
                      MeshContext* ctx) {
  uint64_t length = 0;
  std::FILE* f = open_regular_stream(path, &length);
  if (!f) return 0;
  if (length == 0) {
    std::fclose(f);
    return 0;
  }
  SetStatusText(GetLangText(kStatusReading).c_str());
  FileWindow window;
  if (length > 1048576) window.show();

  FileByteSource src(f, length);
  ReadProgress progress(window, src, length);
  int ok = 1;
  while (src.remaining() > 0) {
    unsigned char buf[SECTION_HEADER_BYTES];
    if (!src.read(buf, sizeof buf)) {
      ok = 0;  // a header cut short
      break;
    }
    const SectionHeader h = decode_section_header(buf);
    if (h.kind == SECTION_KIND_MESH) {
      SectionTriangles s;
      if (exchange_read_section(src, h, s, &progress) != SECTION_READ_OK) {
        ok = 0;
        break;
      }
      link_record_neighbours(s);
      const int appended = append_read_triangles(s, list, count, ctx);
      section_triangles_release(s);
      if (!appended) {
        ok = 0;
        break;
      }
      for (TriCell* c = *list; c; c = c->next)
        if (TopoTriangle* t = topo_of(c)) toptri_normal(t, t->normal);
      if (box) trilist_box(*list, box);
    } else if (h.kind == SECTION_KIND_SKIPPED) {
      if (h.length < static_cast<int32_t>(SECTION_HEADER_BYTES) ||
          !src.skip(static_cast<uint64_t>(h.length) - SECTION_HEADER_BYTES)) {
        ok = 0;
        break;
      }
    }
    progress.read_step();
  }
  if (ok) window.set(100);
  window.hide();
  SetStatusText("");
  std::fclose(f);
  return ok;
}
