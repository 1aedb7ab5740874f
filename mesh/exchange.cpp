#include "mesh/exchange.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include "core/file_io.h"
#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "mesh/pool.h"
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

int write_header(ByteSink& out, int32_t tag, uint64_t length, int32_t kind, uint32_t number) {
  SectionHeader h;
  h.tag = tag;
  // Lengths of very large meshes do not fit the field: they are kept modulo
  // 2^32, and readers of mesh sections do not use them.
  h.length = static_cast<int32_t>(static_cast<uint32_t>(length));
  h.kind = kind;
  h.number = static_cast<int32_t>(number);
  unsigned char b[SECTION_HEADER_BYTES];
  encode_section_header(h, b);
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

// Releases the vertices of the table that no triangle took.
void release_unused_vertices(std::vector<MeshVertex*>& vertices) {
  for (MeshVertex*& v : vertices) {
    if (v && v->refs == 0) mesh_pool_free(POOL_VERTEX, v);
    v = nullptr;
  }
  vertices.clear();
}

bool lists(const TopoTriangle* n, const TopoTriangle* t) {
  return n->nb[0] == t || n->nb[1] == t || n->nb[2] == t;
}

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
    r.neighbour[i] = (!no_neighbours && t->nb[i]) ? t->nb[i]->out_index : -1;
    r.rgb[i] = t->corner_rgb[i];
  }
  if (t->tex) {
    r.texture = t->tex->texture;
    std::copy(t->tex->uv, t->tex->uv + 6, r.uv);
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

int exchange_write_section(ByteSink& out, TriCell* list, int32_t number, int no_neighbours,
                           SectionProgress* progress) {
  uint64_t t_count = 0;
  for (TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = topo_of(c);
    if (!t) continue;
    ++t_count;
    for (int i = 0; i < 3; ++i) {
      if (t->v[i]) t->v[i]->out_index = 0;
      // A neighbour outside the list keeps -1 and is written as none.
      if (t->nb[i]) t->nb[i]->out_index = -1;
    }
  }
  if (t_count > kMaxCount) return 0;
  auto step = [&](int pass, uint64_t i) {
    return !progress || progress->write_step(pass, i, t_count);
  };

  // Pass 1: count the vertices, number the triangles.
  uint64_t v_count = 0, i = 0;
  for (TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = topo_of(c);
    if (!t) continue;
    for (MeshVertex* v : t->v)
      if (v && v->out_index != -1) {
        v->out_index = -1;
        ++v_count;
      }
    t->out_index = static_cast<int32_t>(i++);
    if (!step(1, i)) return 0;
  }
  if (v_count > kMaxCount) return 0;
  const auto V = static_cast<uint32_t>(v_count), T = static_cast<uint32_t>(t_count);
  if (!write_mesh_section_header(out, V, T, number) || !write_vertex_block_header(out, V))
    return 0;

  // Pass 2: each vertex once, numbered in the order written.
  int32_t next = 0;
  i = 0;
  for (TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = topo_of(c);
    if (!t) continue;
    for (MeshVertex* v : t->v)
      if (v && v->out_index == -1) {
        if (!write_exchange_vertex(out, v)) return 0;
        v->out_index = next++;
      }
    if (!step(2, ++i)) return 0;
  }

  // Pass 3: the triangles.
  if (!write_triangle_block_header(out, T)) return 0;
  i = 0;
  for (TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = topo_of(c);
    if (!t) continue;
    if (!write_exchange_triangle(out, t, no_neighbours)) return 0;
    if (!step(3, ++i)) return 0;
  }
  return 1;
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
  if (r.texture != -1 && !t->tex) {
    t->tex = pool_new<TexCorners>(POOL_TEX);
    if (!t->tex) return 0;
    t->tex->texture = r.texture;
  }
  t->out_index = -1;
  t->id = r.id;
  for (int i = 0; i < 3; ++i) {
    MeshVertex* v = vertices[r.corner[i]];
    if (t->v[i]) vertex_release(t->v[i]);
    t->v[i] = vertex_addref(v);
    t->corner_rgb[i] = r.rgb[i];
  }
  if (t->tex) std::copy(r.uv, r.uv + 6, t->tex->uv);
  std::copy(r.status, r.status + 8, t->status);
  t->shell = r.shell;
  if (toptri_bit(t, TRI_BIT_NORMAL_VALID)) toptri_compute_normal(t);
  return 1;
}

SectionReadResult exchange_read_section(ByteSource& in, const SectionHeader& h,
                                        SectionTriangles& out, SectionProgress* progress) {
  out.tris.clear();
  out.neighbours.clear();
  if (h.tag != MESH_SECTION_TAG || h.kind != SECTION_KIND_MESH) return SECTION_READ_BAD;

  std::vector<MeshVertex*> vertices;
  auto fail = [&](SectionReadResult r) {
    release_unused_vertices(vertices);
    section_triangles_release(out);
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

  try {
    SectionHeader vb;
    if (!read_block_header(VERTEX_BLOCK_TAG, EXCHANGE_VERTEX_BYTES, &vb))
      return fail(SECTION_READ_BAD);
    if (!step_read(progress)) return fail(SECTION_READ_STOPPED);
    const auto v_count = static_cast<std::size_t>(vb.number);
    const auto v_size = static_cast<std::size_t>(vb.kind);
    vertices.reserve(v_count);
    for (std::size_t k = 0; k < v_count; ++k) {
      unsigned char b[EXCHANGE_VERTEX_BYTES];
      if (!in.read(b, sizeof b) || !in.skip(v_size - sizeof b)) return fail(SECTION_READ_BAD);
      const float p[3] = {get_f32(b), get_f32(b + 4), get_f32(b + 8)};
      MeshVertex* v = nullptr;
      if (!vertex_new_at(&v, p)) return fail(SECTION_READ_NO_MEMORY);
      vertices.push_back(v);
      if (!step_read(progress)) return fail(SECTION_READ_STOPPED);
    }

    SectionHeader tb;
    if (!read_block_header(TRIANGLE_BLOCK_TAG, EXCHANGE_TRIANGLE_BYTES, &tb))
      return fail(SECTION_READ_BAD);
    if (!step_read(progress)) return fail(SECTION_READ_STOPPED);
    const auto t_count = static_cast<std::size_t>(tb.number);
    const auto t_size = static_cast<std::size_t>(tb.kind);
    out.tris.reserve(t_count);
    out.neighbours.reserve(3 * t_count);
    for (std::size_t k = 0; k < t_count; ++k) {
      unsigned char b[EXCHANGE_TRIANGLE_BYTES];
      if (!in.read(b, sizeof b) || !in.skip(t_size - sizeof b)) return fail(SECTION_READ_BAD);
      const ExchangeTriangleRecord r = decode_exchange_triangle(b);
      for (int32_t n : r.corner)
        if (n < 0 || static_cast<std::size_t>(n) >= v_count) return fail(SECTION_READ_BAD);
      TopoTriangle* t = nullptr;
      if (!toptri_alloc(&t, nullptr)) return fail(SECTION_READ_NO_MEMORY);
      if (!fill_triangle_from_record(r, t, vertices.data(), v_count)) {
        toptri_addref(t);
        toptri_release(t);
        return fail(SECTION_READ_NO_MEMORY);
      }
      out.tris.push_back(t);
      out.neighbours.insert(out.neighbours.end(), r.neighbour, r.neighbour + 3);
      if (!step_read(progress)) return fail(SECTION_READ_STOPPED);
    }
  } catch (const std::bad_alloc&) {
    return fail(SECTION_READ_NO_MEMORY);
  }
  release_unused_vertices(vertices);
  return SECTION_READ_OK;
}

void link_record_neighbours(SectionTriangles& s) {
  const std::size_t n = s.tris.size();
  for (std::size_t k = 0; k < n; ++k) {
    TopoTriangle* t = s.tris[k];
    for (int i = 0; i < 3; ++i) {
      const std::size_t at = 3 * k + static_cast<std::size_t>(i);
      const int32_t m = at < s.neighbours.size() ? s.neighbours[at] : -1;
      t->nb[i] = (m >= 0 && static_cast<std::size_t>(m) < n && static_cast<std::size_t>(m) != k)
                     ? s.tris[static_cast<std::size_t>(m)]
                     : nullptr;
    }
  }
  // Only links both triangles keep across an edge they share stay: a one-sided
  // link would outlive the triangle it names.
  for (TopoTriangle* t : s.tris)
    for (int i = 0; i < 3; ++i) {
      TopoTriangle* nb = t->nb[i];
      int slot = -1;
      if (nb && (!lists(nb, t) || !toptri_edge_of_vertices(t->v[i], t->v[(i + 1) % 3], nb, &slot)))
        t->nb[i] = nullptr;
    }
  for (TopoTriangle* t : s.tris)
    for (int i = 0; i < 3; ++i)
      if (t->nb[i] && !lists(t->nb[i], t)) t->nb[i] = nullptr;
}

int append_read_triangles(SectionTriangles& s, TriCell** list, int* count, MeshContext* ctx) {
  for (TopoTriangle*& t : s.tris) {
    if (!t) continue;
    int err = 0;
    TriCell* c = trilist_push_topo(t, nullptr, list, &err, ctx);
    if (!c) return 0;
    if (count) ++*count;
    toptri_set_bit(t, TRI_BIT_LOADED);
    toptri_box(t, c->tri->box);
    box_widen(c->tri->box, 1e-6);
    t = nullptr;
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
