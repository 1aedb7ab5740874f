#include "formats/qnr_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "core/edition.h"
#include "core/native_file.h"
#include "core/records.h"
#include "core/shell.h"
#include "formats/qnr_arrays.h"
#include "formats/qnr_collect.h"
#include "formats/qnr_library.h"
#include "util/byteorder.h"

QnrWriteOptions& qnr_write_options() {
  static QnrWriteOptions o;
  return o;
}

namespace {

int g_write_error = 0;

// Ends a write: the name maps emptied, the block tables freed (memos kept).
struct WriteEnd {
  ~WriteEnd() {
    qnr_restore_texture_names();
    qnr_forget_texture_names();
    qnr_clear_name_maps();
    qnr_arrays_free(0);
    QnrArrays& a = qnr_arrays();
    a.image = nullptr;
    std::vector<int32_t>().swap(a.image_copy);
  }
};

std::string creator_text() {
  const QnrWriteOptions& o = qnr_write_options();
  if (!o.creator.empty()) return o.creator;
  return std::string(IsMvpEdition() ? "MorvelPro Version" : "Caldra Veltra Version") + " " +
         o.version_text;
}

// The image as little-endian words with no mesh-context handle.
bool image_bytes(const int32_t* image, std::vector<uint8_t>* out) {
  const auto words = static_cast<std::size_t>(rec_totlen(image));
  std::vector<int32_t> copy(image, image + words);
  clear_mesh_context_handles(copy.data());
  out->resize(words * 4);
  for (std::size_t k = 0; k < words; ++k) put_le_i32(out->data() + 4 * k, copy[k]);
  return true;
}

void encode_extension(const QnrFaceExtension& x, unsigned char* p) {
  put_le_i32(p, x.icktxt);
  put_le_i32(p + 4, x.surface);
  put_le_i32(p + 8, x.tex_index);
  for (int i = 0; i < 3; ++i) put_le_i32(p + 12 + 4 * i, x.nind[i]);
  put_le_i32(p + 24, x.id);
  std::memcpy(p + 28, x.status, 8);
}

int percent(std::size_t i, std::size_t n, int start, int width) {
  if (n == 0) return start + width;
  const auto p = start + static_cast<int>(static_cast<double>(i) / static_cast<double>(n) * width);
  return p > start + width ? start + width : p;
}

// n records of elem bytes in chunks: each chunk encoded on all cores, handed
// to write (bytes, count), then progress from start over width percent.
template <class Encode, class Write>
bool write_chunks(QnrProgress& progress, std::size_t n, std::size_t elem, int start, int width,
                  Encode encode, Write write) {
  constexpr std::size_t kChunk = std::size_t{1} << 16;
  std::vector<uint8_t> buf(std::min(n, kChunk) * elem);
  for (std::size_t first = 0; first < n; first += kChunk) {
    const std::size_t m = std::min(kChunk, n - first);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m), [&](const auto& r) {
      for (std::size_t k = r.begin(); k < r.end(); ++k) encode(first + k, buf.data() + k * elem);
    });
    if (!write(buf.data(), m)) return false;
    if (!progress.report(percent(first + m, n, start, width))) return false;
  }
  return true;
}

// The n elements of an announced block, as write_chunks writes them.
template <class Encode>
bool write_elements(CQnr& q, QnrProgress& progress, uint32_t type, std::size_t n, int start,
                    int width, Encode encode) {
  return write_chunks(progress, n, qnr_element_bytes(type), start, width, encode,
                      [&q](const uint8_t* bytes, std::size_t m) {
                        return q.WriteElements(bytes, static_cast<uint32_t>(m)) != 0;
                      });
}

// Memo 12992 of the first n face extensions.
bool write_extensions(CQnr& q, QnrProgress& progress, std::size_t n) {
  const QnrArrays& a = qnr_arrays();
  if (!q.BeginMemo(kQnrExtensionMemo, static_cast<uint32_t>(n * kQnrFaceExtensionBytes)))
    return false;
  return write_chunks(
      progress, n, kQnrFaceExtensionBytes, 99, 0,
      [&a](std::size_t k, uint8_t* p) { encode_extension(a.extensions[k], p); },
      [&q](const uint8_t* bytes, std::size_t m) {
        return q.WriteMemoBytes(bytes, m * kQnrFaceExtensionBytes) != 0;
      });
}

// Writes the arrays; false on a failed write or a stop.
bool write_blocks(CQnr& q, QnrProgress& progress) {
  QnrArrays& a = qnr_arrays();
  const QnrWriteOptions& o = qnr_write_options();
  const uint8_t white[3] = {255, 255, 255};
  const int32_t texture_mode = a.textures.empty() ? 0 : 2;
  const std::string creator = creator_text();
  if (!q.WriteFileHeader(creator.c_str(), 3, texture_mode, qnr_units_from_code(a.unit_code), white))
    return false;
  if (o.return_protocol && o.writing_back) {
    float f = 1;
    if (qnr_kept_scale_coef(&f) && !q.WriteScaleCoef(f)) return false;
    if (a.transforms_kept && !q.WriteScaleTransform(a.kept_transforms[0], a.kept_transforms[1]))
      return false;
    float m[12];
    if (qnr_kept_scale_matrix(m) && !q.WriteScaleMatrix(m)) return false;
  }
  const std::size_t nv = a.vertices.size();
  if (nv && !q.BeginBlock(QNR_BLOCK_VERTICES, static_cast<uint32_t>(nv))) return false;
  if (!write_elements(q, progress, QNR_BLOCK_VERTICES, nv, 0, 30,
                      [&a](std::size_t i, uint8_t* p) {
                        const QnrVertex& v = a.vertices[i];
                        const float xyz[3] = {v.x, v.y, v.z};
                        qnr_encode_vertex(p, xyz, v.rgb, v.texvindex);
                      }))
    return false;
  const std::size_t nf = a.faces.size();
  const bool textured = !a.textures.empty();
  if (nf && !q.BeginBlock(QNR_BLOCK_COLOR_FACES, static_cast<uint32_t>(nf))) return false;
  if (!write_elements(q, progress, QNR_BLOCK_COLOR_FACES, nf, 30, textured ? 30 : 70,
                      [&a](std::size_t j, uint8_t* p) {
                        const QnrFace& f = a.faces[j];
                        qnr_encode_face(p, f.v, f.rgb, f.texfindex);
                      }))
    return false;
  if (!q.SetTextureOutputMode(1, 0, 0, 0)) return false;
  const uint8_t key[3] = {0, 0, 0};
  for (std::size_t k = 0; k < a.textures.size(); ++k) {
    const QnrTexture& t = a.textures[k];
    if (!q.WriteTexture(0, t.name.c_str(), t.width, t.height, t.flag_a != 0, t.flag_b != 0, 1, 0,
                        key, 4, t.pixels.data()))
      return false;
    if (!progress.report(percent(k + 1, a.textures.size(), 60, 20))) return false;
  }
  if (!a.tex_faces.empty() &&
      !q.BeginBlock(QNR_BLOCK_TEX_FACES, static_cast<uint32_t>(a.tex_faces.size())))
    return false;
  for (std::size_t l = 0; l < a.tex_faces.size(); ++l) {
    const QnrTexFace& t = a.tex_faces[l];
    if (!q.WriteTexFace(t.texture, t.s, t.t)) return false;
    if (!progress.report(percent(l + 1, a.tex_faces.size(), 80, 20))) return false;
  }
  // Memos 12991 (the model image) and 12992 (the face extensions, encoded a
  // chunk at a time as they are written), then the kept ones, in one
  // announced block.
  std::vector<uint8_t> image;
  if (a.embedded_image && a.image && rec_totlen(a.image) > 0) image_bytes(a.image, &image);
  const std::size_t nx = a.embedded_image ? a.extensions.size() : 0;
  const uint64_t extension_size = uint64_t(nx) * kQnrFaceExtensionBytes;
  if (extension_size > std::numeric_limits<uint32_t>::max()) return false;
  std::vector<std::pair<int32_t, const std::vector<uint8_t>*>> memos;
  for (const QnrMemo& m : a.memos)
    if (!m.bytes.empty()) memos.emplace_back(m.code, &m.bytes);
  uint64_t payload = nx ? 8 + extension_size : 0;
  if (!image.empty()) payload += 8 + image.size();
  for (const auto& m : memos) payload += 8 + m.second->size();
  const std::size_t count = memos.size() + (nx ? 1 : 0) + (image.empty() ? 0 : 1);
  if (count == 0) return progress.report(99);
  if (!q.BeginMemoBlock(static_cast<uint32_t>(count), payload)) return false;
  if (!image.empty() &&
      !q.WriteMemo(kQnrImageMemo, static_cast<uint32_t>(image.size()), image.data()))
    return false;
  if (nx && !write_extensions(q, progress, nx)) return false;
  for (const auto& [code, bytes] : memos)
    if (!q.WriteMemo(code, static_cast<uint32_t>(bytes->size()), bytes->data())) return false;
  return progress.report(99);
}

}  // namespace

int write_qnr_model(int32_t* record, const char*, const std::filesystem::path& path) {
  return write_qnr_file(record, path);
}

int write_qnr_file(int32_t* record, const std::filesystem::path& path,
                   const std::vector<int32_t*>* selected) {
  g_write_error = 0;
  QnrProgress progress;
  if (progress_stop_flag || !progress.report(0)) {
    progress_stop_flag = 1;
    return 0;
  }
  qnr_arrays_free(0);
  qnr_clear_name_maps();
  WriteEnd end;
  QnrArrays& a = qnr_arrays();
  a.embedded_image = 0;
  const QnrWriteOptions& o = qnr_write_options();
  try {
    if (!qnr_collect_model(record, o.with_textures, o.with_colours, selected)) return 0;
    if (a.vertices.empty() && a.faces.empty()) return 0;
    CQnr q;
    if (!q.Open(0, path)) {
      g_write_error = q.Error();
      return 0;
    }
    if (!write_blocks(q, progress)) {
      if (progress.stopped())
        progress_stop_flag = 1;
      else
        g_write_error = q.Error();
      return 0;  // q goes without Close: the new file is removed
    }
    if (q.Close()) return 1;
    g_write_error = q.Error();
    return 0;
  } catch (const std::bad_alloc&) {
    g_write_error = ENOMEM;
    return 0;
  }
}

int qnr_write_error() { return g_write_error; }
