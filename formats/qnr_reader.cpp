#include "formats/qnr_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <set>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "core/alloc.h"
#include "core/file_io.h"
#include "core/header_fields.h"
#include "core/msgcat.h"
#include "core/msgout.h"
#include "core/native_file.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/transform.h"
#include "formats/qnr_arrays.h"
#include "formats/qnr_build.h"
#include "formats/qnr_library.h"
#include "formats/qnr_writer.h"
#include "util/byteorder.h"

int qnr_insert_reading = 0;
static int g_took_embedded_model = 0;
QnrTextureStore qnr_texture_store = nullptr;
QnrScaleComposer qnr_compose_import_scale = nullptr;

namespace {

constexpr int kHeaderError = 41583;
constexpr int kMsgCannotOpen = 110;
constexpr int kMsgCannotRead = 313;
constexpr int kMsgNothingRead = 3053;
constexpr int kMsgDamaged = 3054;

std::string text(int id, const char* english) {
  std::string t = GetLangText(id);
  return t.empty() ? english : t;
}

void warn(const std::string& t) {
  MsgBoxWarn(t.c_str());
}

// A file that does not open: its path and the system's reason.
void refuse_open(const std::filesystem::path& path, int err) {
  show_file_message(kMsgCannotOpen, path.string(), file_error_text(err));
}

// A read that failed: the system's reason when there is one, else damage.
void refuse_read(const std::filesystem::path& path, int err) {
  show_file_message(kMsgCannotRead, path.string(),
                    err != 0 ? file_error_text(err) : std::string(get_msg_current(kMsgDamaged)));
}

void refuse_header(const std::filesystem::path& path, int version) {
  std::string t = text(kHeaderError, "File Header Input error, possibly wrong file version: %d");
  const std::size_t at = t.find("%d");
  if (at != std::string::npos) t.replace(at, 2, std::to_string(version));
  show_file_message(kMsgCannotRead, path.string(), t);
}

bool starts_with(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

// kRefused: the file was refused with a message of its own; kStopped: the
// user stopped before anything was read.
enum class ReadEnd { kOk, kFailed, kNoMemory, kRefused, kStopped };

// One block reader run: the state of reading one file.
class BlockReader {
 public:
  explicit BlockReader(int version) : version_(version) {}

  ReadEnd run(const std::filesystem::path& path);
  // The system's error number of a failed read; 0 for a damaged file.
  int error() const { return q_.Error(); }
  bool stopped() const { return stopped_; }

 private:
  bool band(std::size_t i, std::size_t n, int start, int end) {
    int p = start + static_cast<int>(static_cast<double>(i) / static_cast<double>(n) * (end - start));
    return progress_.report(std::min(p, end));
  }
  // Tables are sized by counts the block can hold (CQnr checked them).
  template <class T>
  bool reserve(std::vector<T>& v, uint32_t n) {
    try {
      v.clear();
      v.reserve(n);
    } catch (const std::bad_alloc&) {
      no_memory_ = true;
      return false;
    }
    return true;
  }
  template <class T, class Decode>
  bool read_bulk(UnfilledVector<T>& v, uint32_t n, int start, int end, Decode decode);
  bool read_vertices(uint32_t n);
  bool read_faces(uint32_t n, bool mono);
  bool read_textures(uint32_t n, bool form2);
  bool read_memos(uint32_t n);
  template <class Use>
  bool each_memo_part(uint32_t size, std::size_t record, Use use);
  bool store_texture(QnrTexture& t, const std::vector<uint8_t>& rgba);

  CQnr q_;
  uint32_t type_ = 0;  // of the block being read
  int version_;
  QnrProgress progress_;
  bool no_memory_ = false;
  bool stopped_ = false;
  bool created_by_morvel_ = false;
  std::set<std::string> stored_names_;
};

// Elements in chunks: each chunk decoded on all cores, then progress.
template <class T, class Decode>
bool BlockReader::read_bulk(UnfilledVector<T>& v, uint32_t n, int start, int end,
                            Decode decode) {
  constexpr uint32_t kChunk = 1 << 16;
  try {
    v.clear();
    v.resize(n);
  } catch (const std::bad_alloc&) {
    no_memory_ = true;
    return false;
  }
  const std::size_t elem = qnr_element_bytes(type_);
  for (uint32_t first = 0; first < n; first += kChunk) {
    const uint32_t m = std::min(kChunk, n - first);
    const uint8_t* p = q_.ReadElementsView(m);
    if (!p) return false;
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0, m), [&](const auto& r) {
      for (uint32_t k = r.begin(); k < r.end(); ++k) decode(p + std::size_t(k) * elem, v[first + k]);
    });
    if (!band(first + m, n, start, end)) return stopped_ = true, false;
  }
  return true;
}

bool BlockReader::read_vertices(uint32_t n) {
  return read_bulk(qnr_arrays().vertices, n, 0, 30, [](const uint8_t* p, QnrVertex& x) {
    float xyz[3];
    qnr_decode_vertex(p, xyz, x.rgb, &x.texvindex);
    x.x = xyz[0], x.y = xyz[1], x.z = xyz[2];
  });
}

bool BlockReader::read_faces(uint32_t n, bool mono) {
  return read_bulk(qnr_arrays().faces, n, 30, 60, [mono](const uint8_t* p, QnrFace& x) {
    qnr_decode_face(p, mono, x.v, x.rgb, &x.texfindex);
    if (mono) std::fill(x.rgb + 3, x.rgb + 9, uint8_t{0});
  });
}

bool BlockReader::store_texture(QnrTexture& t, const std::vector<uint8_t>& rgba) {
  // Only plain base names go to the texture cache, each once in a read.
  const std::string safe = qnr_safe_texture_name(t.name);
  const std::size_t dot = safe.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? safe : safe.substr(0, dot);
  std::string name = stem + ".png";
  for (int k = 0; stored_names_.count(name); ++k) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%03d", k);
    name = stem + buf + ".png";
  }
  stored_names_.insert(name);
  t.name = name;
  if (!qnr_texture_store) return true;
  const std::string stored = qnr_texture_store(rgba.data(), t.width, t.height, name);
  if (!stored.empty()) t.name = qnr_safe_texture_name(stored);
  return true;
}

bool BlockReader::read_textures(uint32_t n, bool form2) {
  auto& ts = qnr_arrays().textures;
  if (!reserve(ts, n)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    QnrTexture t;
    int32_t w = 0, h = 0, fa = 0, fb = 0, alpha = 0, use_key = 0, id = 0;
    uint8_t key[3] = {};
    std::string name;
    if (form2) {
      if (!q_.ReadTextureHeader(&id, &name, &w, &h, &fa, &fb, &alpha, &use_key, key)) return false;
    } else if (!q_.ReadTextureHeader(&name, &w, &h, &fa, &fb)) {
      return false;
    }
    const int bpp = form2 && alpha ? 4 : 3;
    if (!q_.ReadTextureImage(w, h, bpp, &t.pixels)) return false;
    t.width = w;
    t.height = h;
    t.flag_a = static_cast<uint8_t>(fa);
    t.flag_b = static_cast<uint8_t>(fb);
    t.bytes_per_pixel = bpp;
    t.texindex = form2 ? -1 : t.texindex;
    t.name = name;
    std::vector<uint8_t> rgba;
    try {
      rgba.resize(std::size_t(w) * std::size_t(h) * 4);
    } catch (const std::bad_alloc&) {
      no_memory_ = true;
      return false;
    }
    // Rows in reverse order; alpha from the file, else by the key colour.
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* src = t.pixels.data() + std::size_t(y) * std::size_t(w) * std::size_t(bpp);
      uint8_t* dst = rgba.data() + std::size_t(h - 1 - y) * std::size_t(w) * 4;
      for (int32_t x = 0; x < w; ++x, src += bpp, dst += 4) {
        dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
        if (bpp == 4)
          dst[3] = src[3];
        else
          dst[3] = form2 && use_key && src[0] == key[0] && src[1] == key[1] && src[2] == key[2]
                       ? 0
                       : 255;
      }
    }
    store_texture(t, rgba);
    ts.push_back(std::move(t));
    if (!band(i + 1, n, 60, 90)) return stopped_ = true, false;
  }
  return true;
}

void decode_extension(const uint8_t* p, QnrFaceExtension* x) {
  auto word = [p](int w) { return get_le_i32(p + 4 * w); };
  x->icktxt = word(0);
  x->surface = word(1);
  x->tex_index = word(2);
  for (int j = 0; j < 3; ++j) x->nind[j] = word(3 + j);
  x->id = word(6);
  std::copy(p + 28, p + 36, x->status);
}

// The whole records of `record` bytes of the memo whose header was read
// last, a window at a time: use(bytes, number of the first, how many).
// Bytes after the last whole record stay unread. False when a read fails.
template <class Use>
bool BlockReader::each_memo_part(uint32_t size, std::size_t record, Use use) {
  constexpr uint32_t kPart = 1u << 22;
  const auto most = static_cast<uint32_t>(kPart / record * record);
  std::size_t done = 0;
  auto left = static_cast<uint32_t>(size / record * record);
  while (left > 0) {
    uint32_t got = 0;
    const uint8_t* p = q_.ReadMemoPart(std::min(most, left), &got);
    if (!p) return false;
    use(p, done, got / record);
    done += got / record;
    left -= got;
  }
  return true;
}

bool BlockReader::read_memos(uint32_t n) {
  QnrArrays& a = qnr_arrays();
  bool extensions_taken = false;
  for (uint32_t i = 0; i < n; ++i) {
    int32_t code = 0;
    uint32_t size = 0;
    if (!q_.ReadMemoHeader(&code, &size)) return false;
    if (version_ > 2 && code == kQnrImageMemo) {
      // Built from the blocks, or no room for it: moved past.
      if (created_by_morvel_) {
        q_.SkipMemoData();
        continue;
      }
      // The image: whole words, a sound record tree with a ROOT on top.
      const std::size_t words = size / 4;
      if (size % 4 != 0 || words < 4) return false;
      if (!work_buffer || work_buffer_capacity < words) {
        if (!grow_work_buffer(&work_buffer, &work_buffer_capacity, words + words / 4) ||
            work_buffer_capacity < words) {
          a.embedded_image = 0;
          q_.SkipMemoData();
          continue;
        }
      }
      if (!each_memo_part(size, 4, [](const uint8_t* p, std::size_t first, std::size_t n) {
            for (std::size_t k = 0; k < n; ++k) work_buffer[first + k] = get_le_i32(p + 4 * k);
          }))
        return false;
      if (!model_tree_is_valid(work_buffer, words, true) || rec_subtype(work_buffer) != ROOT ||
          rec_headlen(work_buffer) <= 71) {
        init_record(work_buffer, NODE, ROOT);
        return false;
      }
      clear_mesh_context_handles(work_buffer);
      set_record_word71(work_buffer, a.unit_code);
      a.embedded_image = 1;
      continue;
    }
    if (version_ > 2 && code == kQnrExtensionMemo) {
      if (!a.embedded_image || extensions_taken) {
        q_.SkipMemoData();
        continue;
      }
      extensions_taken = true;
      const std::size_t count = size / kQnrFaceExtensionBytes;
      try {
        a.extensions.resize(count);
      } catch (const std::bad_alloc&) {
        a.embedded_image = 0;
        q_.SkipMemoData();
        continue;
      }
      // Bytes past the last whole record are moved past.
      if (!each_memo_part(size, kQnrFaceExtensionBytes,
                          [&a](const uint8_t* p, std::size_t first, std::size_t n) {
                            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n),
                                              [&](const auto& r) {
                                                for (std::size_t k = r.begin(); k < r.end(); ++k)
                                                  decode_extension(
                                                      p + k * kQnrFaceExtensionBytes,
                                                      &a.extensions[first + k]);
                                              });
                          }))
        return false;
      q_.SkipMemoData();
      continue;
    }
    if (code == kQnrImageMemo || code == kQnrExtensionMemo) {
      q_.SkipMemoData();
      continue;
    }
    try {
      QnrMemo m;
      m.code = code;
      if (!q_.ReadMemoData(size, &m.bytes)) return false;
      a.memos.push_back(std::move(m));
    } catch (const std::bad_alloc&) {
      no_memory_ = true;
      return false;
    }
  }
  return true;
}

void compose_transform(float m[12], const CTransform& t) {
  if (t.use_matrix) {
    const float r[12] = {t.matrix[0], t.matrix[1], t.matrix[2], 0, t.matrix[3], t.matrix[4],
                         t.matrix[5], 0, t.matrix[6], t.matrix[7], t.matrix[8], 0};
    multiply_matrix_3x4(m, r);
  } else {
    scale_matrix_3x4(m, t.scale[0], t.scale[1], t.scale[2]);
  }
  translate_matrix_3x4(m, t.translation[0], t.translation[1], t.translation[2]);
}

ReadEnd BlockReader::run(const std::filesystem::path& path) {
  QnrArrays& a = qnr_arrays();
  a.embedded_image = 0;
  if (!q_.Open(1, path)) {
    refuse_open(path, q_.Error());
    return ReadEnd::kRefused;
  }
  qnr_reset_conversion();
  if (!progress_.report(0)) return ReadEnd::kStopped;
  int32_t version = 0, colour_mode = 0, texture_mode = 0, units = 0;
  std::string creator;
  uint8_t colour[3];
  if (!q_.ReadFileHeader(&version, &creator, &colour_mode, &texture_mode, &units, colour)) {
    refuse_header(path, version);
    return ReadEnd::kRefused;
  }
  a.own_creator = starts_with(creator, "MorvelPro Version") ||
                  starts_with(creator, "Caldra Veltra Version");
  created_by_morvel_ = starts_with(creator, "Created by Morvel");
  a.unit_code = qnr_code_from_units(units, version_);
  a.colour_mode = colour_mode;
  a.texture_mode = texture_mode;
  const QnrWriteOptions& o = qnr_write_options();

  std::set<uint32_t> seen;
  uint32_t type = 0;
  uint64_t size = 0;
  while (q_.ReadBlockHeader(&type, &size)) {
    type_ = type;
    const uint32_t kind = type == QNR_BLOCK_TEXTURES_ALPHA ? QNR_BLOCK_TEXTURES : type;
    const bool known = type == 10 || type == 20 || type == 21 || type == 30 ||
                       (type == 31 && version_ > 2) || type == 40 || type == 50 || type == 60 ||
                       type == 61 || type == 62 || type == 70 || type == 80;
    // Two blocks of one kind contradict each other (which vertices do the
    // faces name?): the file is refused.
    if (known && kind != QNR_BLOCK_MEMOS && !seen.insert(kind == 21 ? 20 : kind).second) {
      warn("The QNR file is damaged: it holds a second block of type " + std::to_string(type) +
           ": " + path.string());
      return ReadEnd::kRefused;
    }
    uint32_t n = 0;
    if (known && !q_.GetNumberOfElements(&n)) break;
    bool ok = true;
    switch (known ? type : 0) {
      case QNR_BLOCK_VERTICES: ok = read_vertices(n); break;
      case QNR_BLOCK_MONO_FACES: ok = read_faces(n, true); break;
      case QNR_BLOCK_COLOR_FACES: ok = read_faces(n, false); break;
      case QNR_BLOCK_TEXTURES: ok = read_textures(n, false); break;
      case QNR_BLOCK_TEXTURES_ALPHA: ok = read_textures(n, true); break;
      case QNR_BLOCK_TEX_VERTICES:
        if ((ok = reserve(a.tex_vertices, n)))
          for (uint32_t i = 0; ok && i < n; ++i) {
            QnrTexVertex t;
            ok = q_.ReadTexVertex(&t.texture, &t.u, &t.v) != 0;
            if (ok) a.tex_vertices.push_back(t);
            if (ok && !band(i + 1, n, 90, 99)) ok = false, stopped_ = true;
          }
        break;
      case QNR_BLOCK_TEX_FACES:
        if ((ok = reserve(a.tex_faces, n)))
          for (uint32_t i = 0; ok && i < n; ++i) {
            QnrTexFace t;
            ok = q_.ReadTexFace(&t.texture, t.s, t.t) != 0;
            if (ok) a.tex_faces.push_back(t);
            if (ok && !band(i + 1, n, 90, 99)) ok = false, stopped_ = true;
          }
        break;
      case QNR_BLOCK_SCALE_COEF: {
        float f = 1;
        if ((ok = q_.ReadScaleCoef(&f) != 0)) {
          if (qnr_compose_import_scale)
            qnr_compose_import_scale(f);
          else
            scale_matrix_3x4(a.conversion[0], f, f, f);
          if (o.return_protocol) qnr_keep_scale_coef(f);
        }
        break;
      }
      case QNR_BLOCK_SCALE_MATRIX: {
        float m[12];
        if ((ok = q_.ReadScaleMatrix(m) != 0)) {
          copy_matrix_3x4(a.conversion[0], m);
          if (o.return_protocol) qnr_keep_scale_matrix(m);
        }
        break;
      }
      case QNR_BLOCK_SCALE_TRANSFORMS:
        if ((ok = q_.ReadScaleTransform(&a.transforms[0], &a.transforms[1]) != 0)) {
          compose_transform(a.conversion[0], a.transforms[0]);
          compose_transform(a.conversion[1], a.transforms[1]);
          if (o.return_protocol) qnr_keep_scale_transforms();
        }
        break;
      case QNR_BLOCK_EDGE_LINES:
        for (uint32_t i = 0; ok && i < n; ++i) {
          uint32_t c = 0;
          std::vector<int32_t> segs;
          ok = q_.ReadEdgeLineHeader(&c) && q_.ReadEdgeLineSegs(c, &segs);
        }
        break;
      case QNR_BLOCK_MEMOS: ok = read_memos(n); break;
      default:
        // A block of a type this reader does not know is moved past by its
        // size, an empty one too, and the reading goes on.
        q_.SkipBlockData();
        break;
    }
    if (stopped_) return ReadEnd::kOk;  // the model is built from what was read
    if (!ok) return no_memory_ ? ReadEnd::kNoMemory : ReadEnd::kFailed;
  }
  if (q_.Failed()) return ReadEnd::kFailed;
  if (o.return_protocol) qnr_compute_inverses();
  progress_.report(99);
  q_.Close();
  return ReadEnd::kOk;
}

// How the last block read ended, and its system error.
ReadEnd g_end = ReadEnd::kOk;
int g_read_error = 0;
bool g_stopped = false;

int read_blocks(const std::filesystem::path& path, int version) {
  BlockReader r(version);
  g_end = r.run(path);
  g_read_error = r.error();
  g_stopped = r.stopped();
  return g_end == ReadEnd::kOk ? 1 : 0;
}

}  // namespace

std::string qnr_safe_texture_name(const std::string& name) {
  const std::size_t cut = name.find_last_of("/\\");
  std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
  base.erase(std::remove_if(base.begin(), base.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }),
             base.end());
  if (base.empty() || base == "." || base == "..") return "Texfile";
  return base;
}

int read_qnr_file_version(const std::filesystem::path& path) {
  CQnr q;
  if (!q.OpenHeader(path)) {
    refuse_open(path, q.Error());
    return 0;
  }
  int32_t version = 0, colour_mode = 0, texture_mode = 0, units = 0;
  std::string creator;
  uint8_t colour[3];
  if (!q.ReadFileHeader(&version, &creator, &colour_mode, &texture_mode, &units, colour)) {
    refuse_header(path, version);
    return 0;
  }
  q.Close();
  return version > 0 ? version : 0;
}

int read_qnr_file_v2(const std::filesystem::path& path) { return read_blocks(path, 2); }

int read_qnr_file(const std::filesystem::path& path) { return read_blocks(path, kQnrVersion); }

int qnr_read_took_embedded_model() { return g_took_embedded_model; }

int read_qnr_model(const std::filesystem::path& path) {
  g_took_embedded_model = 0;
  qnr_arrays_free(qnr_insert_reading ? 0 : 1);
  if (!qnr_insert_reading) qnr_clear_kept_scale();
  QnrArrays& a = qnr_arrays();
  a.embedded_image = 0;
  a.own_creator = 0;
  const int version = read_qnr_file_version(path);
  if (version == 0) return 0;
  if (!(version > 2 ? read_qnr_file(path) : read_qnr_file_v2(path))) {
    qnr_arrays_free(0);
    if (g_end == ReadEnd::kNoMemory)
      refuse_read(path, ENOMEM);
    else if (g_end == ReadEnd::kFailed)
      refuse_read(path, g_read_error);
    return 0;
  }
  // A file with no triangle (its header alone, vertices alone) makes no model.
  if (!a.embedded_image && a.faces.empty()) {
    qnr_arrays_free(0);
    if (!g_stopped)
      show_file_message(kMsgCannotRead, path.string(), get_msg_current(kMsgNothingRead));
    return 0;
  }
  const QnrBuildResult r = a.embedded_image ? qnr_rebuild_from_image() : qnr_build_from_blocks();
  if (r != kQnrBuildOk) {
    qnr_arrays_free(0);
    a.embedded_image = 0;
    refuse_read(path, r == kQnrBuildBadFile ? 0 : ENOMEM);
    return 0;
  }
  g_took_embedded_model = a.embedded_image ? 1 : 0;
  qnr_arrays_free(0);
  progress_set_percent(100);
  return 1;
}
