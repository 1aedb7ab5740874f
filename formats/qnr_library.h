// The QNR file library: CQnr reads and writes QNR model files, one object for
// one file operation (created, opened, used, closed, destroyed). Every
// operation answers nonzero on success.
//
// File layout, every number little-endian:
//
//   file    "QNR" 0x1A, u32 version (3 written), header, block ...
//   header  u32 creator length, creator bytes, u32 colour mode,
//           u32 texture mode, u32 units, 3 colour bytes
//   block   u32 type, u64 payload size in bytes, u32 element count, payload
//
// Elements by block type (i32/u32/f32 four bytes, u8 one):
//   10 vertex          f32 x y z, u8 r g b, i32 texture vertex
//   20 one-colour face i32 v0 v1 v2, u8 r g b, i32 texture face
//   21 corner colours  i32 v0 v1 v2, u8 r g b x 3, i32 texture face
//   30 texture (1)     u32 name length, name, i32 width, i32 height, u8 A, u8 B,
//                      width x height x 3 pixel bytes
//   31 texture (2)     i32 id, u32 name length, name, i32 width, i32 height,
//                      u8 A, u8 B, u8 has alpha, u8 use key, u8 key r g b,
//                      u8 bytes a pixel (3 or 4), width x height x that
//   40 texture vertex  i32 texture, f32 u v
//   50 texture face    i32 texture, f32 s0 s1 s2, f32 t0 t1 t2
//   60 scale coef      f32
//   61 scale matrix    f32 x 12 (3 rows of 4)
//   62 scale transform two CTransform: f32 x 9 (matrix by rows), f32 x 3
//                      (translation), f32 x 3 (scale), i32 selector
//   70 edge lines      per line: u32 count, i32 x count
//   80 memos           per memo: i32 code, u32 size, size bytes
//
// A written file is a new file beside the target, renamed over it by Close:
// an operation that fails, or an object dropped without Close, leaves an old
// file as it was. A read holds a window of the file in memory, a few MiB at a
// time, and checks every element against the bytes its block has left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "util/unfilled_vector.h"

class ReplacementFile;

struct CTransform {
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // 3 x 3 by rows
  float translation[3] = {0, 0, 0};
  float scale[3] = {1, 1, 1};
  int32_t use_matrix = 0;  // nonzero: the matrix; zero: the scale factors
};

enum QnrBlockType : uint32_t {
  QNR_BLOCK_VERTICES = 10,
  QNR_BLOCK_MONO_FACES = 20,
  QNR_BLOCK_COLOR_FACES = 21,
  QNR_BLOCK_TEXTURES = 30,
  QNR_BLOCK_TEXTURES_ALPHA = 31,
  QNR_BLOCK_TEX_VERTICES = 40,
  QNR_BLOCK_TEX_FACES = 50,
  QNR_BLOCK_SCALE_COEF = 60,
  QNR_BLOCK_SCALE_MATRIX = 61,
  QNR_BLOCK_SCALE_TRANSFORMS = 62,
  QNR_BLOCK_EDGE_LINES = 70,
  QNR_BLOCK_MEMOS = 80,
};

// QNR units of the header.
enum QnrUnits : int32_t { QNR_UNITS_INCH = 0, QNR_UNITS_MM = 1, QNR_UNITS_CM = 2, QNR_UNITS_M = 3 };

inline constexpr uint32_t kQnrVersion = 3;
// Longest creator text and texture name a read accepts.
inline constexpr std::size_t kQnrMaxText = 4096;

// Decoding of elements read in bulk (CQnr::ReadElementsView) and encoding of
// elements written in bulk (CQnr::WriteElements); faces with corner colours.
std::size_t qnr_element_bytes(uint32_t type);
void qnr_decode_vertex(const uint8_t* p, float xyz[3], uint8_t rgb[3], int32_t* texvertex);
void qnr_decode_face(const uint8_t* p, bool mono, int32_t v[3], uint8_t rgb[9], int32_t* texface);
void qnr_encode_vertex(uint8_t* p, const float xyz[3], const uint8_t rgb[3], int32_t texvertex);
void qnr_encode_face(uint8_t* p, const int32_t v[3], const uint8_t rgb[9], int32_t texface);

class CQnr {
 public:
  CQnr();
  ~CQnr();
  CQnr(const CQnr&) = delete;
  CQnr& operator=(const CQnr&) = delete;

  // mode 0: write a new file; 1: read.
  int Open(int mode, const std::filesystem::path& path);
  // Reading the header alone (ReadFileHeader, then Close).
  int OpenHeader(const std::filesystem::path& path);
  // Writing: flushes the last block, closes and renames the new file over the
  // target; 0 when any write, the flush or the close failed (the target then
  // stays as it was). Reading: releases the file.
  int Close();

  // ---- Writing ----
  int WriteFileHeader(const char* creator, int32_t colour_mode, int32_t texture_mode,
                      int32_t units, const uint8_t colour[3]);
  // Announces a block of count vertices, corner-colour faces or texture
  // faces, which then go to the file as they are written instead of being
  // gathered whole; a different number of them written fails the file.
  int BeginBlock(uint32_t type, uint32_t count);
  int WriteVertex(const float xyz[3], const uint8_t rgb[3], int32_t texvertex);
  int WriteColorFace(const int32_t v[3], const uint8_t rgb[9], int32_t texface);
  // n elements of the announced block, encoded (qnr_encode_*), to the file at once.
  int WriteElements(const uint8_t* bytes, uint32_t n);
  int SetTextureOutputMode(int32_t a, int32_t b, int32_t c, int32_t d);
  int WriteTexture(int32_t id, const char* name, int32_t width, int32_t height, int32_t flag_a,
                   int32_t flag_b, int32_t has_alpha, int32_t use_key, const uint8_t key[3],
                   int32_t bytes_per_pixel, const uint8_t* pixels);
  int WriteTexFace(int32_t texture, const float s[3], const float t[3]);
  int WriteScaleCoef(float f);
  int WriteScaleMatrix(const float m[12]);
  int WriteScaleTransform(const CTransform& a, const CTransform& b);
  int WriteMemo(int32_t code, uint32_t size, const uint8_t* bytes);
  // In an announced memo block: a memo of size bytes, given in parts by
  // WriteMemoBytes; a block or file ended before all came fails.
  int BeginMemo(int32_t code, uint32_t size);
  int WriteMemoBytes(const uint8_t* bytes, std::size_t n);
  // Announces a block of count memos of payload_bytes in all (8 + size
  // each), which then go to the file as they are written.
  int BeginMemoBlock(uint32_t count, uint64_t payload_bytes);

  // ---- Reading ----
  // creator gets the header's text (at most kQnrMaxText bytes).
  int ReadFileHeader(int32_t* version, std::string* creator, int32_t* colour_mode,
                     int32_t* texture_mode, int32_t* units, uint8_t colour[3]);
  // The next block; 0 at the end of the file and when the file is damaged
  // (Failed() tells which). Moves past what is left of the previous block.
  int ReadBlockHeader(uint32_t* type, uint64_t* size);
  int GetNumberOfElements(uint32_t* n);
  int SkipBlockData();
  // The next n elements of a vertex, face, texture-vertex or texture-face
  // block in memory (valid until the next read), consumed; null when the
  // block holds fewer or the read fails. Decode them with the qnr_decode
  // functions.
  const uint8_t* ReadElementsView(uint32_t n);
  int ReadVertex(float xyz[3], uint8_t rgb[3], int32_t* texvertex);
  int ReadColorFace(int32_t v[3], uint8_t rgb[9], int32_t* texface);
  int ReadMonoFace(int32_t v[3], uint8_t rgb[3], int32_t* texface);
  // Form 1 (block 30).
  int ReadTextureHeader(std::string* name, int32_t* width, int32_t* height, int32_t* flag_a,
                        int32_t* flag_b);
  // Form 2 (block 31).
  int ReadTextureHeader(int32_t* id, std::string* name, int32_t* width, int32_t* height,
                        int32_t* flag_a, int32_t* flag_b, int32_t* has_alpha, int32_t* use_key,
                        uint8_t key[3]);
  // The pixels of the texture whose header was read last, bytes_per_pixel
  // (3 for form 1) a pixel; 0 when the sizes disagree with the header's.
  int ReadTextureImage(int32_t width, int32_t height, int32_t bytes_per_pixel,
                       std::vector<uint8_t>* pixels);
  int ReadTexVertex(int32_t* texture, float* u, float* v);
  int ReadTexFace(int32_t* texture, float s[3], float t[3]);
  int ReadScaleCoef(float* f);
  int ReadScaleMatrix(float m[12]);
  int ReadScaleTransform(CTransform* a, CTransform* b);
  int ReadEdgeLineHeader(uint32_t* count);
  int ReadEdgeLineSegs(uint32_t count, std::vector<int32_t>* segs);
  int ReadMemoHeader(int32_t* code, uint32_t* size);
  int ReadMemoData(uint32_t size, std::vector<uint8_t>* bytes);
  // The memo's bytes in memory, valid until the next read; null as
  // ReadMemoData fails.
  const uint8_t* ReadMemoView(uint32_t size);
  // The next bytes of the memo whose header was read last, at most `most`,
  // in memory until the next read, consumed; *n gets their number. Null when
  // none are left (the memo is then done) or the read fails.
  const uint8_t* ReadMemoPart(uint32_t most, uint32_t* n);
  // Moves past what is left of the memo.
  int SkipMemoData();

  // A write or read failed, or the file is damaged.
  bool Failed() const { return failed_; }
  // The system's error number of the last failure (an open, a read, a
  // write); 0 when the file was damaged or cut short, or memory ran out.
  int Error() const { return error_; }
  // Test support: the version the next WriteFileHeader writes.
  void SetWriteVersion(uint32_t v) { write_version_ = v; }

 private:
  int open(int mode, const std::filesystem::path& path, bool header_only);
  bool begin_element(uint32_t type);
  bool flush_block();
  bool drain();
  bool put(const void* data, std::size_t n);
  bool take(void* out, std::size_t n);
  bool take_text(uint32_t n, std::string* out);
  const uint8_t* bytes_at(std::size_t at, std::size_t n);
  bool copy_out(uint8_t* out, std::size_t n);
  bool fail();

  int mode_ = -1;
  bool failed_ = false;
  int error_ = 0;
  uint32_t write_version_ = kQnrVersion;
  // Writing.
  std::unique_ptr<ReplacementFile> out_;
  uint32_t block_type_ = 0;
  uint32_t block_count_ = 0;
  bool streaming_ = false;
  uint32_t stream_expected_ = 0;
  uint64_t stream_bytes_ = 0;
  uint64_t stream_bytes_expected_ = 0;
  std::vector<uint8_t> block_;
  uint64_t flushed_to_ = 0;  // bytes already handed to the disk
  uint64_t memo_bytes_due_ = 0;  // of the memo BeginMemo started
  // Reading: the file and a window of it, whose bytes are not set before the
  // read fills them.
  int read_fd_ = -1;
  std::size_t file_size_ = 0;
  UnfilledVector<uint8_t> window_;
  std::size_t window_at_ = 0, window_len_ = 0, window_min_ = 0;
  std::size_t pos_ = 0;
  std::size_t block_end_ = 0;
  uint32_t read_type_ = 0;
  uint32_t read_count_ = 0;
  int32_t tex_width_ = -1, tex_height_ = -1, tex_bpp_ = 0;
  uint32_t memo_size_ = 0, memo_left_ = 0;
  bool memo_pending_ = false;
  uint32_t edge_count_ = 0;
  bool edge_pending_ = false;
};
