// Triangle exchange file: triangle lists in triangle-mesh sections.
//
// A file is a sequence of sections, each opened by a 100-byte header of four
// int32 fields (tag, length, kind or record size, number) and 84 zero bytes.
// A mesh section (tag 333, kind 1) is its header, a vertex block header (tag
// 444, record size 12, V), V vertex records (x, y, z), a triangle block header
// (tag 555, record size 80, T) and T triangle records of 20 words:
//
//   0 id, 1-3 vertex numbers, 4-6 neighbour numbers (-1 none), 7 texture (-1
//   none), 8-13 (u, v) of corners 0-2, 14-16 corner colours, 17 shell,
//   18-19 the eight status bytes.
//
// Sections of kind 2 are skipped by their length; headers of other kinds are
// skipped alone. All fields are little-endian, written and read one by one.
//
// Readers take nothing on trust: counts, record sizes and lengths are checked
// against each other and against the bytes left, vertex numbers against the
// section's vertex count; a section that fails any check is refused whole.
// Neighbour numbers outside the section, links to the triangle itself, links
// the neighbour does not return and links across an edge the two triangles do
// not share become no neighbour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "mesh/triangles.h"
#include "util/unfilled_vector.h"

inline constexpr int32_t MESH_SECTION_TAG = 333;
inline constexpr int32_t VERTEX_BLOCK_TAG = 444;
inline constexpr int32_t TRIANGLE_BLOCK_TAG = 555;
inline constexpr int32_t SECTION_KIND_MESH = 1;
inline constexpr int32_t SECTION_KIND_SKIPPED = 2;
inline constexpr std::size_t SECTION_HEADER_BYTES = 100;
inline constexpr std::size_t EXCHANGE_VERTEX_BYTES = 12;
inline constexpr std::size_t EXCHANGE_TRIANGLE_BYTES = 80;

// ---- Byte streams --------------------------------------------------------------

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all n bytes; false on any failure.
  virtual bool write(const void* data, std::size_t n) = 0;
  // Room for the next n bytes where they are kept, counted as written: the
  // caller fills every byte before its next call to the sink. Null (nothing
  // counted) for sinks that take bytes by write() alone, and on a failure.
  virtual unsigned char* place(std::size_t) { return nullptr; }
  // Bytes place() gives next without taking new room; 0 when not known.
  virtual std::size_t room() { return 0; }
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads exactly n bytes; false on a failure or an early end.
  virtual bool read(void* data, std::size_t n) = 0;
  // The next n bytes where they lie, consumed, for a source in memory; null
  // (nothing consumed) for others and when fewer remain.
  virtual const unsigned char* view(std::size_t) { return nullptr; }
  // Skips exactly n bytes; false when fewer remain.
  virtual bool skip(std::uint64_t n) = 0;
  virtual std::uint64_t consumed() const = 0;
  virtual std::uint64_t remaining() const = 0;
  // Whether every byte is in memory (view then gives any run of them).
  virtual bool holds_all() const { return false; }
};

// A stdio file opened by the caller.
class FileByteSink final : public ByteSink {
 public:
  explicit FileByteSink(std::FILE* f) : f_(f) {}
  bool write(const void* data, std::size_t n) override;

 private:
  std::FILE* f_;
};

// A stdio file opened by the caller, `size` bytes long from its position.
class FileByteSource final : public ByteSource {
 public:
  FileByteSource(std::FILE* f, std::uint64_t size) : f_(f), size_(size) {}
  bool read(void* data, std::size_t n) override;
  bool skip(std::uint64_t n) override;
  std::uint64_t consumed() const override { return done_; }
  std::uint64_t remaining() const override { return size_ - done_; }

 private:
  std::FILE* f_;
  std::uint64_t size_;
  std::uint64_t done_ = 0;
};

// Bytes in memory (not owned).
class MemoryByteSource final : public ByteSource {
 public:
  MemoryByteSource(const unsigned char* data, std::size_t size) : p_(data), size_(size) {}
  bool read(void* data, std::size_t n) override;
  const unsigned char* view(std::size_t n) override;
  bool skip(std::uint64_t n) override;
  std::uint64_t consumed() const override { return done_; }
  std::uint64_t remaining() const override { return size_ - done_; }
  bool holds_all() const override { return true; }

 private:
  const unsigned char* p_;
  std::size_t size_;
  std::size_t done_ = 0;
};

// ---- Records ---------------------------------------------------------------------

struct SectionHeader {
  int32_t tag = 0;
  int32_t length = 0;  // bytes of the part the header opens, header included
  int32_t kind = 0;    // kind of a section, record size of a block
  int32_t number = 0;  // mesh number of a section, record count of a block
};

void encode_section_header(const SectionHeader& h, unsigned char out[SECTION_HEADER_BYTES]);
SectionHeader decode_section_header(const unsigned char in[SECTION_HEADER_BYTES]);

// One triangle record, decoded.
struct ExchangeTriangleRecord {
  int32_t id = -1;
  int32_t corner[3] = {-1, -1, -1};
  int32_t neighbour[3] = {-1, -1, -1};
  int32_t texture = -1;
  float uv[6] = {};
  uint32_t rgb[3] = {0x437F0000u, 0x437F0000u, 0x437F0000u};  // the bits of 255.0
  int32_t shell = 0;
  uint8_t status[8] = {};
};

// The record of a triangle being written: vertex and neighbour numbers from
// their out_index (-1 for a missing corner or neighbour, every neighbour with
// no_neighbours set).
ExchangeTriangleRecord exchange_record_of(const TopoTriangle* t, int no_neighbours);
void encode_exchange_triangle(const ExchangeTriangleRecord& r,
                              unsigned char out[EXCHANGE_TRIANGLE_BYTES]);
ExchangeTriangleRecord decode_exchange_triangle(const unsigned char in[EXCHANGE_TRIANGLE_BYTES]);

// ---- Writing ---------------------------------------------------------------------

// Progress of the section writer and readers; a false answer stops them.
class SectionProgress {
 public:
  virtual ~SectionProgress() = default;
  // After triangle i (from 1) of t in write pass `pass` (1-3).
  virtual bool write_step(int /*pass*/, std::uint64_t /*i*/, std::uint64_t /*t*/) { return true; }
  // After each record and block read.
  virtual bool read_step() { return true; }
};

// The three 100-byte headers; 1, 0 when the write fails.
int write_mesh_section_header(ByteSink& out, uint32_t v, uint32_t t, int32_t number);
int write_vertex_block_header(ByteSink& out, uint32_t v);
int write_triangle_block_header(ByteSink& out, uint32_t t);
int write_exchange_vertex(ByteSink& out, const MeshVertex* v);
int write_exchange_triangle(ByteSink& out, const TopoTriangle* t, int no_neighbours);

// Writes the listed triangles as one mesh section numbered `number`: shared
// vertices once, in the order their first corners are met; triangles in list
// order. Uses and changes the out_index of the triangles, their corner vertices
// and their neighbours. 1; 0 when a write fails, the list holds more than
// INT32_MAX triangles or vertices, or the progress stops it. As
// exchange_write_triangles, it writes from a thread of its own.
int exchange_write_section(ByteSink& out, TriCell* list, int32_t number, int no_neighbours,
                           SectionProgress* progress);

// exchange_write_section of the triangles in the table's order (none null).
// Each buffer is written while the next is encoded, on a thread of the
// writer's own: the sink must take writes from another thread (one at a
// time, in order).
int exchange_write_triangles(ByteSink& out, TopoTriangle* const* tris, std::size_t count,
                             int32_t number, int no_neighbours, SectionProgress* progress);

// Appends one mesh section (number 1) of the list to the file, reversing every
// triangle first with `flip` (the list comes back as it was). Shows the status
// text and, above 10000 triangles, the file progress window. 1; 0 when the
// file does not open, a write or the close fails; the file then keeps its old
// length.
int tri_exchange_write(TriCell* list, const std::filesystem::path& path, int flip,
                       int no_neighbours);

// ---- Reading ---------------------------------------------------------------------


// Triangles of one section as read: new triangles (no references yet) and the
// neighbour numbers of their records, three per triangle.
struct SectionTriangles {
  std::vector<TopoTriangle*> tris;
  UnfilledVector<int32_t> neighbours;  // written by the cores that decode the records
};

enum SectionReadResult : int {
  SECTION_READ_OK = 1,
  SECTION_READ_BAD = 0,        // malformed or cut short
  SECTION_READ_NO_MEMORY = -1,
  SECTION_READ_STOPPED = -2,   // the progress answered false
};

// Fills a new triangle from a record: id, corners (one new reference each),
// texture block when the record has a texture and the triangle none, (u, v),
// colours, shell and status; the normal when status bit 0 says it is valid.
// out_index becomes -1. 1; 0 when a vertex number is outside 0 to count - 1
// (nothing changed) or the texture block cannot be had.
int fill_triangle_from_record(const ExchangeTriangleRecord& r, TopoTriangle* t,
                              MeshVertex* const* vertices, std::size_t count);

// Whether n bytes of sections are all that the readers take: the checks of
// exchange_read_section for every mesh section (vertex numbers included),
// lengths of sections of kind 2, headers of other kinds; nothing is made.
bool exchange_sections_are_sound(const unsigned char* p, std::size_t n);

// Reads the vertex and triangle blocks of a mesh section whose header `h` was
// just read. Vertices no triangle uses are released. On any failure `out` is
// left empty and nothing stays allocated.
SectionReadResult exchange_read_section(ByteSource& in, const SectionHeader& h,
                                        SectionTriangles& out, SectionProgress* progress);

// Turns the neighbour numbers into links (see the file comment for the numbers
// that become no neighbour).
void link_record_neighbours(SectionTriangles& s);

// Adds each triangle, in table order, to *list as a new record (status bit 1
// set unless mark_loaded is false, record box the corners' box widened by
// 1e-6) and counts it. Appended triangles leave the table. With box, the
// record boxes are widened by the point tolerance instead and box gets what
// trilist_box gives for the new records alone. 1; 0 when memory runs out
// (nothing appended, the table stays for section_triangles_release).
int append_read_triangles(SectionTriangles& s, TriCell** list, int* count, MeshContext* ctx,
                          float* box = nullptr, bool mark_loaded = true);

// Releases the triangles still in the table.
void section_triangles_release(SectionTriangles& s);

// Reads every mesh section of the file and appends its triangles to *list
// (counted in *count); after each section the normals of every listed triangle
// are recomputed and *box becomes the union of their record boxes. Shows the
// status text and, for files above 1 MiB, the file progress window. 1; 0 when
// the file does not open, is empty, or a section is malformed, cut short or
// cannot be held in memory (the triangles of earlier sections stay listed).
int tri_exchange_read(const std::filesystem::path& path, TriCell** list, int* count, float* box,
                      MeshContext* ctx);
