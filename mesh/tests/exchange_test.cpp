#include "mesh/exchange.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <stdlib.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "mesh/pool.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/topology.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"

namespace mesh_exchange_test {

namespace fs = std::filesystem;

namespace {

using Face = std::array<int, 3>;
using Bytes = std::vector<unsigned char>;

Bytes file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put_bytes(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

int32_t word_at(const Bytes& b, std::size_t at) {
  return static_cast<int32_t>(uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 |
                              uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24);
}

void set_word(Bytes& b, std::size_t at, int32_t w) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(static_cast<uint32_t>(w) >> (8 * i));
}

// Section builder for hand-made files.
struct SectionBytes {
  Bytes b;
  void header(int32_t tag, int32_t length, int32_t kind, int32_t number) {
    unsigned char h[SECTION_HEADER_BYTES];
    encode_section_header({tag, length, kind, number}, h);
    b.insert(b.end(), h, h + sizeof h);
  }
  void mesh(const std::vector<Pt>& pts, const std::vector<ExchangeTriangleRecord>& tris) {
    const auto v = static_cast<int32_t>(pts.size()), t = static_cast<int32_t>(tris.size());
    header(MESH_SECTION_TAG, 300 + 12 * v + 80 * t, 1, 1);
    header(VERTEX_BLOCK_TAG, 100 + 12 * v, 12, v);
    for (const Pt& p : pts)
      for (float c : p) {
        const size_t at = b.size();
        b.resize(at + 4);
        std::memcpy(b.data() + at, &c, 4);
      }
    header(TRIANGLE_BLOCK_TAG, 100 + 80 * t, 80, t);
    for (const ExchangeTriangleRecord& r : tris) {
      unsigned char rec[EXCHANGE_TRIANGLE_BYTES];
      encode_exchange_triangle(r, rec);
      b.insert(b.end(), rec, rec + sizeof rec);
    }
  }
};

ExchangeTriangleRecord record(int32_t id, Face c, std::array<int32_t, 3> nb = {-1, -1, -1}) {
  ExchangeTriangleRecord r;
  r.id = id;
  for (int i = 0; i < 3; ++i) {
    r.corner[i] = c[i];
    r.neighbour[i] = nb[i];
  }
  return r;
}

class Exchange : public MeshTest {
 protected:
  ScratchDir dir_{"rv_exchange"};
  TriCell* list_ = nullptr;  // what the tests build
  TriCell* read_ = nullptr;  // what the reader gives
  int count_ = 0;
  float box_[6] = {};

  void SetUp() override {
    MeshTest::SetUp();
    ASSERT_FALSE(dir_.path().empty());
  }
  void TearDown() override {
    trilist_free(&list_, &ctx);
    trilist_free(&read_, &ctx);
    MeshTest::TearDown();
  }

  // A mesh with shared vertices, ids 1.. in face order, neighbours linked
  // across every edge two faces share (opposite directions).
  std::vector<TopoTriangle*> build(const std::vector<Pt>& pts, const std::vector<Face>& faces) {
    std::vector<MeshVertex*> v;
    for (const Pt& p : pts) {
      MeshVertex* m = nullptr;
      EXPECT_EQ(vertex_new_at(&m, p.data()), 1);
      v.push_back(m);
    }
    std::vector<TopoTriangle*> tris;
    for (std::size_t k = 0; k < faces.size(); ++k) {
      TopoTriangle* t = nullptr;
      EXPECT_EQ(toptri_alloc(&t, nullptr), 1);
      for (int i = 0; i < 3; ++i) t->v[i] = vertex_addref(v[faces[k][i]]);
      t->id = static_cast<int32_t>(k + 1);
      toptri_compute_normal(t);
      int err = 0;
      TriCell* c = trilist_push_topo(t, nullptr, &list_, &err, &ctx);
      toptri_box(t, c->tri->box);
      tris.push_back(t);
    }
    link_edge_neighbours(tris);
    return tris;
  }

  std::vector<TopoTriangle*> tetrahedron() {
    return build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                 {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
  }

  int read(const fs::path& p) { return tri_exchange_read(p, &read_, &count_, box_, &ctx); }

  std::map<int32_t, TopoTriangle*> read_by_id() {
    std::map<int32_t, TopoTriangle*> m;
    for (TriCell* c = read_; c; c = c->next) m[c->tri->topo->id] = c->tri->topo;
    return m;
  }
};

TEST_F(Exchange, RoundTripKeepsTrianglesNeighboursColoursAndStatus) {
  std::vector<TopoTriangle*> tris = tetrahedron();
  toptri_set_rgb(tris[0], 1, 0xFF000000u);
  toptri_set_rgb(tris[2], 0, 0x00FF0012u);
  tris[1]->shell = 3;
  toptri_set_bit(tris[3], TRI_BIT_DUPLICATE_IN_SHELL);
  toptri_set_bit(tris[3], TRI_BIT_FLIP_PARITY);
  toptri_set_tex(tris[2], pool_new<TexCorners>(POOL_TEX));
  toptri_tex(tris[2])->texture = 4;
  for (int i = 0; i < 6; ++i) toptri_tex(tris[2])->uv[i] = 0.125f * static_cast<float>(i);

  const fs::path p = dir_ / "mesh.tmp";
  ASSERT_EQ(tri_exchange_write(list_, p, 0, 0), 1);
  ASSERT_EQ(read(p), 1);
  EXPECT_EQ(count_, 4);
  auto got = read_by_id();
  ASSERT_EQ(got.size(), 4u);
  std::map<const MeshVertex*, const MeshVertex*> vertex_map;
  for (TopoTriangle* t : tris) {
    const TopoTriangle* r = got.at(t->id);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(r->v[i]->x, t->v[i]->x);
      EXPECT_EQ(r->v[i]->y, t->v[i]->y);
      EXPECT_EQ(r->v[i]->z, t->v[i]->z);
      // Shared vertices stay shared: one read vertex per written one.
      auto [it, fresh] = vertex_map.emplace(t->v[i], r->v[i]);
      EXPECT_EQ(it->second, r->v[i]);
      ASSERT_NE(r->nb[i], nullptr);
      EXPECT_EQ(r->nb[i]->id, t->nb[i]->id);
      EXPECT_EQ(toptri_rgb(r)[i], toptri_rgb(t)[i]);
      EXPECT_FLOAT_EQ(r->normal[i], t->normal[i]);
    }
    EXPECT_EQ(r->shell, t->shell);
    for (int b = 0; b < 64; ++b) {
      if (b == 1) continue;  // every read triangle is marked new
      EXPECT_EQ(toptri_bit(r, b), toptri_bit(t, b)) << "bit " << b;
    }
    EXPECT_TRUE(toptri_bit(r, TRI_BIT_LOADED));
    ASSERT_EQ(toptri_tex(r) != nullptr, toptri_tex(t) != nullptr);
    if (toptri_tex(t)) {
      EXPECT_EQ(toptri_tex(r)->texture, 4);
      for (int i = 0; i < 6; ++i) EXPECT_EQ(toptri_tex(r)->uv[i], toptri_tex(t)->uv[i]);
    }
  }
  EXPECT_EQ(vertex_map.size(), 4u);
  EXPECT_LE(box_[0], 0.0f);
  EXPECT_GE(box_[3], 1.0f);
}

TEST_F(Exchange, LayoutOfOneTriangleAndOfASharedVertex) {
  build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  const fs::path one = dir_ / "one.tmp";
  ASSERT_EQ(tri_exchange_write(list_, one, 0, 0), 1);
  const Bytes b = file_bytes(one);
  ASSERT_EQ(b.size(), 416u);
  EXPECT_EQ(word_at(b, 0), 333);
  EXPECT_EQ(word_at(b, 4), 300 + 12 * 3 + 80);
  EXPECT_EQ(word_at(b, 8), 1);
  EXPECT_EQ(word_at(b, 12), 1);
  EXPECT_EQ(word_at(b, 100), 444);
  EXPECT_EQ(word_at(b, 108), 12);
  EXPECT_EQ(word_at(b, 112), 3);
  EXPECT_EQ(word_at(b, 236), 555);
  EXPECT_EQ(word_at(b, 248), 1);
  EXPECT_EQ(word_at(b, 336), 1);                         // id
  EXPECT_EQ(word_at(b, 336 + 28), -1);                   // no texture
  EXPECT_EQ(static_cast<uint32_t>(word_at(b, 336 + 56)), TOPTRI_DEFAULT_RGB);
  trilist_free(&list_, &ctx);

  // A fan of six triangles around one centre vertex: seven vertices written.
  std::vector<Pt> pts = {{0, 0, 0}};
  std::vector<Face> faces;
  for (int k = 0; k < 6; ++k) {
    const double a = k * 3.14159265358979 / 3;
    pts.push_back({static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), 0});
    faces.push_back({0, 1 + k, 1 + (k + 1) % 6});
  }
  build(pts, faces);
  const fs::path fan = dir_ / "fan.tmp";
  ASSERT_EQ(tri_exchange_write(list_, fan, 0, 0), 1);
  const Bytes f = file_bytes(fan);
  ASSERT_EQ(f.size(), 300u + 7 * 12 + 6 * 80);
  EXPECT_EQ(word_at(f, 112), 7);
  const std::size_t tri0 = 300 + 7 * 12;
  const int32_t centre = word_at(f, tri0 + 4);
  for (int k = 0; k < 6; ++k) {
    const std::size_t r = tri0 + 80 * static_cast<std::size_t>(k);
    EXPECT_EQ(word_at(f, r + 4), centre);
    EXPECT_NE(word_at(f, r + 16), -1);      // spokes are shared
    EXPECT_EQ(word_at(f, r + 16 + 4), -1);  // the rim is open
    EXPECT_NE(word_at(f, r + 16 + 8), -1);
  }
}

TEST_F(Exchange, FlipAndNoNeighboursFlags) {
  std::vector<TopoTriangle*> tris = tetrahedron();
  struct Before {
    MeshVertex* v[3];
    TopoTriangle* nb[3];
    uint8_t status[8];
  };
  std::vector<Before> before;
  for (TopoTriangle* t : tris) {
    Before b;
    std::copy(t->v, t->v + 3, b.v);
    std::copy(t->nb, t->nb + 3, b.nb);
    std::copy(t->status, t->status + 8, b.status);
    before.push_back(b);
  }
  const fs::path plain = dir_ / "plain.tmp", flipped = dir_ / "flipped.tmp",
                 lonely = dir_ / "lonely.tmp";
  ASSERT_EQ(tri_exchange_write(list_, plain, 0, 0), 1);
  ASSERT_EQ(tri_exchange_write(list_, flipped, 1, 0), 1);
  ASSERT_EQ(tri_exchange_write(list_, lonely, 0, 1), 1);
  for (std::size_t k = 0; k < tris.size(); ++k) {
    EXPECT_TRUE(std::equal(tris[k]->v, tris[k]->v + 3, before[k].v));
    EXPECT_TRUE(std::equal(tris[k]->nb, tris[k]->nb + 3, before[k].nb));
    EXPECT_TRUE(std::equal(tris[k]->status, tris[k]->status + 8, before[k].status));
  }
  const Bytes a = file_bytes(plain), f = file_bytes(flipped), n = file_bytes(lonely);
  ASSERT_EQ(a.size(), f.size());
  const std::size_t tri0 = 300 + 4 * 12;
  for (int k = 0; k < 4; ++k) {
    const std::size_t r = tri0 + 80 * static_cast<std::size_t>(k);
    // Vertex numbers follow the written order: compare the points.
    auto point = [](const Bytes& b, std::size_t rec, int corner) {
      const std::size_t v = 200 + 12 * static_cast<std::size_t>(word_at(b, rec + 4 + 4 * corner));
      return std::array<int32_t, 3>{word_at(b, v), word_at(b, v + 4), word_at(b, v + 8)};
    };
    EXPECT_EQ(point(f, r, 0), point(a, r, 0));
    EXPECT_EQ(point(f, r, 1), point(a, r, 2));
    EXPECT_EQ(point(f, r, 2), point(a, r, 1));
    for (int i = 0; i < 3; ++i) {
      EXPECT_NE(word_at(a, r + 16 + 4 * i), -1);
      EXPECT_EQ(word_at(n, r + 16 + 4 * i), -1);
    }
  }
}

TEST_F(Exchange, SectionsAppendAndKind2IsSkipped) {
  tetrahedron();
  const fs::path p = dir_ / "two.tmp";
  ASSERT_EQ(tri_exchange_write(list_, p, 0, 0), 1);
  SectionBytes skipped;
  skipped.header(MESH_SECTION_TAG, 100 + 24, 2, 0);
  skipped.b.resize(skipped.b.size() + 24, 0xEE);
  {
    std::ofstream out(p, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(skipped.b.data()),
              static_cast<std::streamsize>(skipped.b.size()));
    SectionBytes odd;  // a header of an unknown kind is skipped alone
    odd.header(0, 0, 9, 0);
    out.write(reinterpret_cast<const char*>(odd.b.data()), 100);
  }
  ASSERT_EQ(tri_exchange_write(list_, p, 0, 0), 1);
  count_ = 5;
  ASSERT_EQ(read(p), 1);
  EXPECT_EQ(count_, 5 + 8);
  EXPECT_EQ(trilist_length(read_), 8);
}

TEST_F(Exchange, NeighbourNumbersThatCannotHoldBecomeNone) {
  // Two triangles on the edge (1, 2): the first names the second, which names
  // T (no neighbour); the second also names itself; the first names the
  // second across an edge they do not share.
  SectionBytes s;
  s.mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
         {record(1, {0, 1, 2}, {1, 1, -1}), record(2, {1, 3, 2}, {1, 2, 2})});
  const fs::path p = dir_ / "links.tmp";
  put_bytes(p, s.b);
  ASSERT_EQ(read(p), 1);
  for (TriCell* c = read_; c; c = c->next)
    for (TopoTriangle* nb : c->tri->topo->nb) EXPECT_EQ(nb, nullptr);

  // Mutual across the shared edge: kept.
  SectionBytes good;
  good.mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
            {record(1, {0, 1, 2}, {-1, 1, -1}), record(2, {1, 3, 2}, {-1, -1, 0})});
  put_bytes(p, good.b);
  trilist_free(&read_, &ctx);
  ASSERT_EQ(read(p), 1);
  auto m = read_by_id();
  EXPECT_EQ(m.at(1)->nb[1], m.at(2));
  EXPECT_EQ(m.at(2)->nb[2], m.at(1));
}

struct BadFile {
  const char* name;
  std::size_t at;  // byte offset in the one-triangle file; SIZE_MAX: see `cut`
  int32_t word;
  std::size_t cut = 0;  // bytes cut off the end
};

// The one-triangle file: mesh header 0, vertex block 100 (size 108, count
// 112), vertices 200, triangle block 236 (size 244, count 248), record 336.
const BadFile kBadFiles[] = {
    {"vertex number V", 336 + 4, 3},
    {"vertex number -1", 336 + 8, -1},
    {"vertex number huge", 336 + 12, 0x7fffffff},
    {"short triangle record", SIZE_MAX, 0, 10},
    {"short vertex record", SIZE_MAX, 0, 80 + 100 + 4},
    {"huge vertex count", 112, 0x7fffffff},
    {"huge triangle count", 248, 0x7fffffff},
    {"negative vertex count", 112, -2},
    {"vertex record size 8", 108, 8},
    {"triangle record size 40", 244, 40},
    {"triangle record size huge", 244, 0x40000000},
    {"vertex block tag", 100, 555},
    {"triangle block tag", 236, 444},
    {"mesh section tag", 0, 334},
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class ExchangeBadFile : public Exchange, public ::testing::WithParamInterface<BadFile> {};

TEST_P(ExchangeBadFile, IsRefusedWhole) {
  const BadFile& c = GetParam();
  build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  const fs::path p = dir_ / "bad.tmp";
  ASSERT_EQ(tri_exchange_write(list_, p, 0, 0), 1);
  Bytes b = file_bytes(p);
  ASSERT_EQ(b.size(), 416u);
  if (c.at != SIZE_MAX) set_word(b, c.at, c.word);
  b.resize(b.size() - c.cut);
  EXPECT_FALSE(exchange_sections_are_sound(b.data(), b.size()));
  put_bytes(p, b);
  EXPECT_EQ(read(p), 0);
  EXPECT_EQ(read_, nullptr);
  EXPECT_EQ(count_, 0);
}

TEST_F(Exchange, SoundSectionsAreTakenWithoutMakingAnything) {
  tetrahedron();
  const fs::path p = dir_ / "sound.tmp";
  ASSERT_EQ(tri_exchange_write(list_, p, 0, 0), 1);
  SectionBytes s;
  s.b = file_bytes(p);
  s.header(MESH_SECTION_TAG, 100 + 8, 2, 0);  // kind 2 with its 8 bytes
  s.b.resize(s.b.size() + 8);
  s.header(77, 0, 5, 0);  // another kind: its header alone
  const std::size_t live = mesh_pool_live(POOL_TRIANGLE);
  EXPECT_TRUE(exchange_sections_are_sound(s.b.data(), s.b.size()));
  EXPECT_EQ(mesh_pool_live(POOL_TRIANGLE), live);
  EXPECT_TRUE(exchange_sections_are_sound(s.b.data(), 0));
  EXPECT_FALSE(exchange_sections_are_sound(s.b.data(), s.b.size() - 1));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExchangeBadFile, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST_F(Exchange, AGoodSectionStaysWhenALaterOneIsBad) {
  SectionBytes s;
  s.mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {record(1, {0, 1, 2})});
  s.header(MESH_SECTION_TAG, 100 + 50, 2, 0);  // kind 2 longer than the file
  const fs::path p = dir_ / "later.tmp";
  put_bytes(p, s.b);
  EXPECT_EQ(read(p), 0);
  EXPECT_EQ(count_, 1);
  s.b.resize(s.b.size() - 100);
  s.header(MESH_SECTION_TAG, 99, 2, 0);  // kind 2 shorter than its header
  put_bytes(p, s.b);
  EXPECT_EQ(read(p), 0);
  EXPECT_EQ(count_, 2);
  s.b.resize(s.b.size() - 90);  // a header cut short
  put_bytes(p, s.b);
  EXPECT_EQ(read(p), 0);
  EXPECT_EQ(count_, 3);
}

TEST_F(Exchange, MissingAndEmptyFilesFail) {
  EXPECT_EQ(read(dir_ / "none.tmp"), 0);
  put_bytes(dir_ / "empty.tmp", {});
  EXPECT_EQ(read(dir_ / "empty.tmp"), 0);
  EXPECT_EQ(tri_exchange_write(list_, dir_ / "no" / "such" / "folder", 0, 0), 0);
}

TEST_F(Exchange, ReaderFailsCleanlyWhenMemoryRunsOut) {
  tetrahedron();
  const fs::path p = dir_ / "mem.tmp";
  ASSERT_EQ(tri_exchange_write(list_, p, 0, 0), 1);
  int r = 0;
  for (long n = 0; n < 40 && r == 0; ++n) {
    count_ = 0;
    mesh_alloc_fail_after(n);
    r = read(p);
    mesh_alloc_fail_after(-1);
    if (r == 0) trilist_free(&read_, &ctx);
  }
  EXPECT_EQ(r, 1);
  EXPECT_EQ(count_, 4);
  EXPECT_EQ(trilist_length(read_), 4);
}

// ---- Writing on all cores -----------------------------------------------------

class VectorSink final : public ByteSink {
 public:
  bool write(const void* data, std::size_t n) override {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), p, p + n);
    return true;
  }
  Bytes bytes;
};

// The section as writing the triangles one by one gives it: vertices numbered
// by their first use in list order, neighbours outside the list as none.
Bytes section_one_by_one(TriCell* list, int32_t number) {
  std::vector<TopoTriangle*> tris;
  for (TriCell* c = list; c; c = c->next)
    if (c->tri && c->tri->topo) tris.push_back(c->tri->topo);
  std::map<const MeshVertex*, int32_t> vnum;
  std::vector<const MeshVertex*> order;
  for (TopoTriangle* t : tris)
    for (const MeshVertex* v : t->v)
      if (v && vnum.emplace(v, static_cast<int32_t>(order.size())).second) order.push_back(v);
  std::map<const TopoTriangle*, int32_t> tnum;
  for (std::size_t k = 0; k < tris.size(); ++k) tnum[tris[k]] = static_cast<int32_t>(k);
  SectionBytes out;
  const auto V = static_cast<int32_t>(order.size()), T = static_cast<int32_t>(tris.size());
  out.header(MESH_SECTION_TAG, 300 + 12 * V + 80 * T, 1, number);
  out.header(VERTEX_BLOCK_TAG, 100 + 12 * V, 12, V);
  for (const MeshVertex* v : order)
    for (float c : {v->x, v->y, v->z}) {
      const std::size_t at = out.b.size();
      out.b.resize(at + 4);
      std::memcpy(out.b.data() + at, &c, 4);
    }
  out.header(TRIANGLE_BLOCK_TAG, 100 + 80 * T, 80, T);
  for (TopoTriangle* t : tris) {
    ExchangeTriangleRecord r;
    r.id = t->id;
    for (int i = 0; i < 3; ++i) {
      r.corner[i] = t->v[i] ? vnum.at(t->v[i]) : -1;
      const auto nb = t->nb[i] ? tnum.find(t->nb[i]) : tnum.end();
      r.neighbour[i] = nb == tnum.end() ? -1 : nb->second;
      r.rgb[i] = toptri_rgb(t)[i];
    }
    if (toptri_tex(t)) {
      r.texture = toptri_tex(t)->texture;
      std::copy(toptri_tex(t)->uv, toptri_tex(t)->uv + 6, r.uv);
    }
    r.shell = t->shell;
    std::copy(t->status, t->status + 8, r.status);
    unsigned char rec[EXCHANGE_TRIANGLE_BYTES];
    encode_exchange_triangle(r, rec);
    out.b.insert(out.b.end(), rec, rec + sizeof rec);
  }
  return out.b;
}

// Real models with their topology, whole and with half their triangles (the
// other half's neighbours outside the list): the same bytes as one by one,
// with one thread or all; read back, the same triangles and links.
TEST(ExchangeModels, SectionOnAllCoresIsTheSectionOneByOne) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (const char* file : {"openscad/LetterBlock.stl", "openscad/CSG.stl", "defects/logo-slit.stl"}) {
    SCOPED_TRACE(file);
    mesh_state_reset();
    MeshContext* ctx = load_stl_context(fs::path(data) / file, false);
    ASSERT_NE(ctx, nullptr);
    int err = 0;
    ASSERT_EQ(topo_build(ctx->tree, nullptr, ctx->run_state, &err, ctx), 1);
    TriCell* all = nullptr;
    ++ctx->visit_stamp;
    ASSERT_EQ(tree_collect_all(ctx->tree, &all, nullptr, ctx), 1);
    TriCell* half = nullptr;
    int k = 0;
    for (TriCell* c = all; c; c = c->next)
      if (k++ % 2 == 0) {
        TriCell* h = trilist_push(&half, 0, ctx);
        h->tri = tri_addref(c->tri);
      }
    for (TriCell* list : {all, half}) {
      const Bytes expected = section_one_by_one(list, 7);
      VectorSink many, one;
      ASSERT_EQ(exchange_write_section(many, list, 7, 0, nullptr), 1);
      {
        tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
        ASSERT_EQ(exchange_write_section(one, list, 7, 0, nullptr), 1);
      }
      EXPECT_TRUE(many.bytes == expected);
      EXPECT_TRUE(one.bytes == expected);

      MemoryByteSource src(many.bytes.data(), many.bytes.size());
      unsigned char h[SECTION_HEADER_BYTES];
      ASSERT_TRUE(src.read(h, sizeof h));
      SectionTriangles s;
      ASSERT_EQ(exchange_read_section(src, decode_section_header(h), s, nullptr), SECTION_READ_OK);
      link_record_neighbours(s);
      std::vector<TopoTriangle*> written;
      for (TriCell* c = list; c; c = c->next) written.push_back(c->tri->topo);
      ASSERT_EQ(s.tris.size(), written.size());
      std::map<const TopoTriangle*, std::size_t> at;
      for (std::size_t i = 0; i < written.size(); ++i) at[written[i]] = i;
      std::size_t links = 0;
      for (std::size_t i = 0; i < written.size(); ++i)
        for (int c = 0; c < 3; ++c) {
          EXPECT_EQ(s.tris[i]->v[c]->x, written[i]->v[c]->x);
          EXPECT_EQ(s.tris[i]->v[c]->z, written[i]->v[c]->z);
          const TopoTriangle* nb = written[i]->nb[c];
          const bool inside = nb && at.count(nb) &&
                              (nb->nb[0] == written[i] || nb->nb[1] == written[i] || nb->nb[2] == written[i]);
          if (!inside) continue;
          ++links;
          EXPECT_EQ(s.tris[i]->nb[c], s.tris[at[nb]]);
        }
      EXPECT_GT(links, written.size());

      // Appended with the box: the boxes trilist_box gives.
      TriCell* appended = nullptr;
      int n = 0;
      float box[6], expected_box[6];
      ASSERT_EQ(append_read_triangles(s, &appended, &n, ctx, box), 1);
      EXPECT_EQ(static_cast<std::size_t>(n), written.size());
      std::vector<std::array<float, 6>> boxes;
      for (TriCell* c = appended; c; c = c->next)
        boxes.push_back({c->tri->box[0], c->tri->box[1], c->tri->box[2], c->tri->box[3],
                         c->tri->box[4], c->tri->box[5]});
      trilist_box(appended, expected_box);
      std::size_t i = 0;
      for (TriCell* c = appended; c; c = c->next, ++i)
        for (int a = 0; a < 6; ++a) ASSERT_EQ(c->tri->box[a], boxes[i][static_cast<std::size_t>(a)]);
      for (int a = 0; a < 6; ++a) EXPECT_EQ(box[a], expected_box[a]) << a;
      trilist_free(&appended, ctx);
    }
    trilist_free(&half, ctx);
    trilist_free(&all, ctx);
    mesh_context_free(ctx);
  }
}

// ---- Writing in chunks, a buffer written while the next is encoded -------------

// A grid of 2 n^2 triangles, linked across every inner edge, in the list in
// row order (the first triangle first).
std::vector<TopoTriangle*> grid(int n, TriCell** list, MeshContext* ctx) {
  std::vector<MeshVertex*> v;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) {
      MeshVertex* m = nullptr;
      const Pt p{static_cast<float>(x), static_cast<float>(y), static_cast<float>((x * y) % 7)};
      EXPECT_EQ(vertex_new_at(&m, p.data()), 1);
      v.push_back(m);
    }
  auto at = [&](int x, int y) { return v[static_cast<std::size_t>(y * (n + 1) + x)]; };
  std::vector<TopoTriangle*> tris;
  std::map<std::pair<const MeshVertex*, const MeshVertex*>, std::pair<TopoTriangle*, int>> edges;
  auto add = [&](MeshVertex* a, MeshVertex* b, MeshVertex* c) {
    TopoTriangle* t = nullptr;
    EXPECT_EQ(toptri_alloc(&t, nullptr), 1);
    t->v[0] = vertex_addref(a);
    t->v[1] = vertex_addref(b);
    t->v[2] = vertex_addref(c);
    t->id = static_cast<int32_t>(tris.size() + 1);
    toptri_set_set_id(t, static_cast<int32_t>(tris.size() % 5));
    toptri_compute_normal(t);
    for (int i = 0; i < 3; ++i) {
      const auto it = edges.find({t->v[(i + 1) % 3], t->v[i]});
      if (it == edges.end()) {
        edges[{t->v[i], t->v[(i + 1) % 3]}] = {t, i};
        continue;
      }
      t->nb[i] = it->second.first;
      it->second.first->nb[it->second.second] = t;
    }
    tris.push_back(t);
  };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      add(at(x, y), at(x + 1, y), at(x + 1, y + 1));
      add(at(x, y), at(x + 1, y + 1), at(x, y + 1));
    }
  for (auto it = tris.rbegin(); it != tris.rend(); ++it) {
    int err = 0;
    TriCell* c = trilist_push_topo(*it, nullptr, list, &err, ctx);
    toptri_box(*it, c->tri->box);
  }
  return tris;
}

// Takes writes until the bytes would pass `limit`, then fails; counts the
// writes that came after a failure.
class FailingSink final : public ByteSink {
 public:
  explicit FailingSink(std::size_t limit) : limit_(limit) {}
  bool write(const void* data, std::size_t n) override {
    if (failed) ++after_failure;
    if (failed || bytes.size() + n > limit_) {
      failed = true;
      return false;
    }
    const auto* p = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), p, p + n);
    return true;
  }
  Bytes bytes;
  bool failed = false;
  int after_failure = 0;

 private:
  std::size_t limit_;
};

class ExchangeChunks : public MeshTest {
 protected:
  void TearDown() override {
    trilist_free(&list_, &ctx);
    MeshTest::TearDown();
  }
  TriCell* list_ = nullptr;
};

// More triangles than one chunk holds: the bytes of the one-by-one writer,
// the chunks in order, with the table entry as with the list.
TEST_F(ExchangeChunks, SectionOfManyChunksIsTheSectionOneByOne) {
  const std::vector<TopoTriangle*> tris = grid(190, &list_, &ctx);
  ASSERT_GT(tris.size(), std::size_t{1} << 16);
  const Bytes expected = section_one_by_one(list_, 3);
  VectorSink from_list, from_table;
  ASSERT_EQ(exchange_write_section(from_list, list_, 3, 0, nullptr), 1);
  ASSERT_EQ(exchange_write_triangles(from_table, tris.data(), tris.size(), 3, 0, nullptr), 1);
  EXPECT_TRUE(from_list.bytes == expected);
  EXPECT_TRUE(from_table.bytes == expected);
}

// Triangles of their own vertices (one reference each), mixed with shared
// ones: the bytes of the one-by-one writer.
TEST_F(ExchangeChunks, VerticesOfOneCornerAreNumberedAsSharedOnes) {
  const std::vector<TopoTriangle*> shared = grid(20, &list_, &ctx);
  std::vector<TopoTriangle*> tris;
  for (std::size_t k = 0; k < shared.size(); ++k) {
    if (k % 3 == 0) {
      tris.push_back(shared[k]);
      continue;
    }
    TopoTriangle* t = nullptr;
    ASSERT_EQ(toptri_alloc(&t, nullptr), 1);
    for (int i = 0; i < 3; ++i) {
      MeshVertex* v = nullptr;
      const float p[3] = {shared[k]->v[i]->x, shared[k]->v[i]->y, shared[k]->v[i]->z};
      ASSERT_EQ(vertex_new_at(&v, p), 1);
      t->v[i] = vertex_addref(v);
      EXPECT_EQ(v->refs, 1);
    }
    t->id = shared[k]->id;
    int err = 0;
    TriCell* c = trilist_push_topo(t, nullptr, &list_, &err, &ctx);
    toptri_box(t, c->tri->box);
    tris.push_back(t);
  }
  TriCell* list = nullptr;
  for (auto it = tris.rbegin(); it != tris.rend(); ++it) {
    TriCell* c = trilist_push(&list, 0, &ctx);
    c->tri = tri_addref((*it)->rec);
  }
  const Bytes expected = section_one_by_one(list, 4);
  VectorSink sink;
  EXPECT_EQ(exchange_write_triangles(sink, tris.data(), tris.size(), 4, 0, nullptr), 1);
  EXPECT_TRUE(sink.bytes == expected);
  trilist_free(&list, &ctx);
}

// A run of triangles whose corners all came before (the last of more than a
// vertex chunk's triangles) adds nothing to the vertex block.
TEST_F(ExchangeChunks, ARunWithoutNewVerticesWritesNone) {
  std::vector<TopoTriangle*> tris = grid(362, &list_, &ctx);
  for (std::size_t k = 0; k < 100; ++k) {
    TopoTriangle* t = nullptr;
    ASSERT_EQ(toptri_alloc(&t, nullptr), 1);
    for (int i = 0; i < 3; ++i) t->v[i] = vertex_addref(tris[k]->v[(i + 1) % 3]);
    t->id = static_cast<int32_t>(tris.size() + 1);
    int err = 0;
    TriCell* c = trilist_push_topo(t, nullptr, &list_, &err, &ctx);
    toptri_box(t, c->tri->box);
    tris.push_back(t);
  }
  ASSERT_GT(tris.size(), std::size_t{4} << 16);
  TriCell* list = nullptr;
  for (auto it = tris.rbegin(); it != tris.rend(); ++it) {
    TriCell* c = trilist_push(&list, 0, &ctx);
    c->tri = tri_addref((*it)->rec);
  }
  const Bytes expected = section_one_by_one(list, 5);
  VectorSink sink;
  EXPECT_EQ(exchange_write_triangles(sink, tris.data(), tris.size(), 5, 0, nullptr), 1);
  EXPECT_TRUE(sink.bytes == expected);
  trilist_free(&list, &ctx);
}

// A sink that keeps its bytes in blocks of a fixed size and gives room in
// them, as the model file's memory does: a block too full for a place takes
// a new one, its rest left unused.
class BlockSink final : public ByteSink {
 public:
  explicit BlockSink(std::size_t block) : block_(block) {}
  bool write(const void* data, std::size_t n) override {
    const auto* p = static_cast<const unsigned char*>(data);
    while (n > 0) {
      if (blocks_.empty() || blocks_.back().size() == block_) blocks_.emplace_back();
      Bytes& b = blocks_.back();
      const std::size_t k = std::min(n, block_ - b.size());
      b.insert(b.end(), p, p + k);
      p += k;
      n -= k;
    }
    return true;
  }
  unsigned char* place(std::size_t n) override {
    if (n == 0 || n > block_) return nullptr;
    if (blocks_.empty() || block_ - blocks_.back().size() < n) blocks_.emplace_back();
    Bytes& b = blocks_.back();
    b.reserve(block_);
    b.resize(b.size() + n);
    ++places;
    return b.data() + b.size() - n;
  }
  std::size_t room() override { return blocks_.empty() ? 0 : block_ - blocks_.back().size(); }
  Bytes bytes() const {
    Bytes all;
    for (const Bytes& b : blocks_) all.insert(all.end(), b.begin(), b.end());
    return all;
  }
  std::size_t blocks() const { return blocks_.size(); }
  int places = 0;

 private:
  std::size_t block_;
  std::vector<Bytes> blocks_;
};

// Chunks cut to the room a sink has left give the same bytes as whole
// chunks and fill the blocks, at one thread and eight.
TEST_F(ExchangeChunks, ChunksCutToTheSinksRoomGiveTheSameBytes) {
  const std::vector<TopoTriangle*> tris = grid(300, &list_, &ctx);
  const Bytes expected = section_one_by_one(list_, 3);
  for (int threads : {1, 8}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                              static_cast<std::size_t>(threads));
    // Blocks that hold one chunk of 131,072 triangles and leave room for
    // more or fewer than 16,384 triangles beside it.
    for (std::size_t block : {std::size_t{11} << 20, (std::size_t{12} << 20) + 4000,
                              std::size_t{16} << 20}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, blocks of " << block);
      BlockSink sink(block);
      ASSERT_EQ(exchange_write_triangles(sink, tris.data(), tris.size(), 3, 0, nullptr), 1);
      EXPECT_TRUE(sink.bytes() == expected);
      EXPECT_GT(sink.places, 0);
      // No block keeps room for 16,384 triangles unused.
      EXPECT_LE(sink.blocks(), expected.size() / (block - 80 * 16384) + 1);
    }
  }
}

// A write that fails anywhere fails the section, and nothing is written after it.
TEST_F(ExchangeChunks, AFailedWriteEndsTheSection) {
  const std::vector<TopoTriangle*> tris = grid(190, &list_, &ctx);
  const std::size_t V = 191 * 191, T = tris.size();
  const std::size_t triangles_at = 300 + 12 * V;
  const std::size_t limits[] = {0, 150, 250 + 12 * V, triangles_at + 80 * 1000,
                                triangles_at + 80 * 70000, triangles_at + 80 * T - 1};
  for (std::size_t limit : limits) {
    SCOPED_TRACE(limit);
    FailingSink sink(limit);
    EXPECT_EQ(exchange_write_triangles(sink, tris.data(), T, 3, 0, nullptr), 0);
    EXPECT_TRUE(sink.failed);
    EXPECT_EQ(sink.after_failure, 0);
  }
  FailingSink enough(triangles_at + 80 * T);
  EXPECT_EQ(exchange_write_triangles(enough, tris.data(), T, 3, 0, nullptr), 1);
  EXPECT_FALSE(enough.failed);
}

// A stop asked for while a chunk is written ends the section with 0.
TEST_F(ExchangeChunks, StopEndsTheSection) {
  struct StopAt final : SectionProgress {
    bool write_step(int pass, std::uint64_t i, std::uint64_t) override { return !(pass == 3 && i >= 65536); }
  } stop;
  const std::vector<TopoTriangle*> tris = grid(190, &list_, &ctx);
  VectorSink sink;
  EXPECT_EQ(exchange_write_triangles(sink, tris.data(), tris.size(), 3, 0, &stop), 0);
}

// ---- Neighbour links of a section read ------------------------------------------

// The links as the reader made them before they were set in one pass: all
// named links, then those the other does not list back or whose edge it does
// not have dropped, then those left one-sided by that dropped.
std::vector<const TopoTriangle*> links_in_phases(const SectionTriangles& s,
                                                 const decltype(s.neighbours)& numbers) {
  const std::size_t n = s.tris.size();
  std::vector<const TopoTriangle*> nb(3 * n, nullptr);
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t i = 0; i < 3; ++i) {
      const int32_t m = numbers[3 * k + i];
      if (m >= 0 && static_cast<std::size_t>(m) < n && static_cast<std::size_t>(m) != k)
        nb[3 * k + i] = s.tris[static_cast<std::size_t>(m)];
    }
  std::map<const TopoTriangle*, std::size_t> index;
  for (std::size_t k = 0; k < n; ++k) index[s.tris[k]] = k;
  auto lists = [&](const TopoTriangle* a, const TopoTriangle* b) {
    const std::size_t k = index.at(a);
    return nb[3 * k] == b || nb[3 * k + 1] == b || nb[3 * k + 2] == b;
  };
  std::vector<char> drop(3 * n, 0);
  for (std::size_t k = 0; k < n; ++k)
    for (int i = 0; i < 3; ++i) {
      const TopoTriangle* t = s.tris[k];
      const TopoTriangle* o = nb[3 * k + static_cast<std::size_t>(i)];
      int slot = -1;
      if (o && (!lists(o, t) || !toptri_edge_of_vertices(t->v[i], t->v[(i + 1) % 3], o, &slot)))
        drop[3 * k + static_cast<std::size_t>(i)] = 1;
    }
  for (std::size_t j = 0; j < 3 * n; ++j)
    if (drop[j]) nb[j] = nullptr;
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t i = 0; i < 3; ++i)
      drop[3 * k + i] = nb[3 * k + i] && !lists(nb[3 * k + i], s.tris[k]);
  for (std::size_t j = 0; j < 3 * n; ++j)
    if (drop[j]) nb[j] = nullptr;
  return nb;
}

// Records naming neighbours at random (themselves, out of range, one-sided,
// across edges the two do not share, twice): the links of the one pass are
// those of the phases.
TEST_F(Exchange, RecordLinksInOnePassAreTheLinksOfThePhases) {
  // A fan of triangles around vertex 0 over a ring of 9 points, closed, and
  // a second fan sharing its rim edges.
  std::vector<Pt> pts{{0, 0, 0}};
  for (int i = 0; i < 9; ++i)
    pts.push_back({std::cos(0.7f * static_cast<float>(i)), std::sin(0.7f * static_cast<float>(i)), 0});
  pts.push_back({0, 0, 1});
  std::vector<Face> faces;
  for (int i = 0; i < 9; ++i) {
    faces.push_back({0, 1 + i, 1 + (i + 1) % 9});
    faces.push_back({10, 1 + (i + 1) % 9, 1 + i});
  }
  const auto n = static_cast<int32_t>(faces.size());
  unsigned seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 16) % 1000);
  };
  int kept_links = 0;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::vector<ExchangeTriangleRecord> records;
    for (int32_t k = 0; k < n; ++k) {
      std::array<int32_t, 3> nb{};
      for (int32_t& m : nb) {
        const int32_t r = next();
        // Mostly a near triangle, so that mutual links across shared edges occur.
        m = r < 50 ? -1 : r < 60 ? k : r < 70 ? n + r : (k + (r % 5) - 2 + n) % n;
      }
      records.push_back(record(k + 1, faces[static_cast<std::size_t>(k)], nb));
    }
    SectionBytes bytes;
    bytes.mesh(pts, records);
    MemoryByteSource src(bytes.b.data(), bytes.b.size());
    unsigned char h[SECTION_HEADER_BYTES];
    ASSERT_TRUE(src.read(h, sizeof h));
    SectionTriangles s;
    ASSERT_EQ(exchange_read_section(src, decode_section_header(h), s, nullptr), SECTION_READ_OK);
    const std::vector<const TopoTriangle*> expected = links_in_phases(s, s.neighbours);
    link_record_neighbours(s);
    for (std::size_t k = 0; k < s.tris.size(); ++k)
      for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s.tris[k]->nb[i], expected[3 * k + i]) << k << " " << i;
        kept_links += expected[3 * k + i] != nullptr;
      }
    section_triangles_release(s);
  }
  EXPECT_GT(kept_links, 100);
}

}  // namespace

}  // namespace mesh_exchange_test
