#include "model/io/file_upgrades.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/file_io.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/native_file.h"
#include "core/old_files.h"
#include "core/records.h"
#include "mesh/mesh_context.h"
#include "mesh/tricolour.h"
#include "mesh/triangles.h"

int32_t texture_space_counter = 0;

namespace {

constexpr int32_t kWideHeader = 99;

// A tree being rebuilt, with the new place of the ROOT's current record.
struct Rebuild {
  std::vector<int32_t> out;
  const int32_t* cur_old = nullptr;
  std::ptrdiff_t cur_new = -1;
  // A tree that is not the model's: headers are widened with zeros, not made
  // by init_record, whose stamps would touch the model.
  bool own_tree = false;

  std::size_t copy(const int32_t* rec) {
    const std::size_t at = out.size();
    if (cur_old && cur_old >= rec && cur_old < rec_end(rec)) cur_new = static_cast<std::ptrdiff_t>(at) + (cur_old - rec);
    out.insert(out.end(), rec, rec_end(rec));
    return at;
  }
  // A header made by init_record for (listtype, subtype), overlaid with the
  // old record's header and widened (or kept) to headlen words; datalen 0.
  std::size_t header(const int32_t* old, int32_t listtype, int32_t subtype, int32_t headlen) {
    int32_t tmp[128] = {};
    if (!own_tree) init_record(tmp, listtype, subtype);
    const int32_t keep = std::min<int32_t>(rec_headlen(old), headlen);
    std::memcpy(tmp, old, static_cast<std::size_t>(keep) * sizeof(int32_t));
    tmp[W_HEADLEN] = headlen;
    tmp[W_DATALEN] = 0;
    const std::size_t at = out.size();
    if (old == cur_old) cur_new = static_cast<std::ptrdiff_t>(at);
    out.insert(out.end(), tmp, tmp + headlen);
    return at;
  }
  void close(std::size_t at) {
    out[at + W_DATALEN] = static_cast<int32_t>(out.size() - at) - out[at + W_HEADLEN];
  }
};

// Words a step writes at most for the model: every record of the groups'
// two levels widened to the longest header, point lists half as long again.
// Reserved at once, the rebuilt tree never moves while it grows, and the
// words it does not use are never touched.
std::size_t rebuild_bound(const int32_t* root) {
  std::size_t records = 1;
  rec_for_each_child(root, [&](const int32_t* g) {
    ++records;
    if (rec_listtype(g) == NODE)
      rec_for_each_child(g, [&](const int32_t*) { return ++records, true; });
    return true;
  });
  const auto total = static_cast<std::size_t>(rec_totlen(root));
  return total + total / 2 + records * kWideHeader + 128;
}

// The ROOT's header, widened to headlen (0: kept), datalen 0, no mark.
Rebuild start(const int32_t* root, int32_t headlen, bool own_tree = false) {
  Rebuild r;
  r.own_tree = own_tree;
  r.out.reserve(rebuild_bound(root));
  r.cur_old = get_root_current_record(const_cast<int32_t*>(root));
  if (r.cur_old == root) r.cur_old = nullptr;
  const std::size_t at = headlen ? r.header(root, NODE, ROOT, headlen) : 0;
  if (!headlen) r.out.insert(r.out.end(), root, root + rec_headlen(root));
  r.out[at + W_DATALEN] = 0;
  if (rec_headlen(root) > 14 || headlen > 14) r.out[at + 14] = 0;
  return r;
}

void finish(Rebuild& r, int32_t version) {
  r.close(0);
  const std::size_t n = r.out.size();
  if (n + 16 > model_buffer_capacity) grow_model_buffer_or_exit(nullptr, &model_buffer, n + 16);
  const std::size_t old = static_cast<std::size_t>(rec_totlen(model_buffer));
  std::memcpy(model_buffer, r.out.data(), n * sizeof(int32_t));
  if (old > n) std::memset(model_buffer + n, 0, (old - n) * sizeof(int32_t));
  if (r.cur_new > 0) set_current_record_offset(model_buffer, static_cast<int32_t>(r.cur_new));
  set_root_file_version(model_buffer, version);
}

bool is_curve_set(int32_t subtype) {
  return (subtype >= XPROJSET && subtype <= XPROJSET + 3) || subtype == DPROJSET;
}

// A 2D record (or tree) as 3D: point lists get listtype + 10 and z = 0, and
// their axes permuted: new x, y, z from old axes perm (1-based).
void put_3d(Rebuild& r, const int32_t* rec, const int perm[3]) {
  const int32_t lt = rec_listtype(rec);
  if (lt == NODE) {
    const std::size_t at = r.out.size();
    if (rec == r.cur_old) r.cur_new = static_cast<std::ptrdiff_t>(at);
    r.out.insert(r.out.end(), rec, rec + rec_headlen(rec));
    rec_for_each_child(rec, [&](const int32_t* c) {
      put_3d(r, c, perm);
      return true;
    });
    r.close(at);
    return;
  }
  if (lt < POLYL2 || lt > POLYL2 + 5) {
    r.copy(rec);
    return;
  }
  const std::size_t at = r.out.size();
  if (rec == r.cur_old) r.cur_new = static_cast<std::ptrdiff_t>(at);
  r.out.insert(r.out.end(), rec, rec + rec_headlen(rec));
  r.out[at + W_LISTTYPE] = lt + 10;
  const int32_t* d = rec + rec_headlen(rec);
  for (int32_t i = 0; i + 1 < rec_datalen(rec); i += 2) {
    const int32_t p[3] = {d[i], d[i + 1], float_word(0.0f)};
    for (int k = 0; k < 3; ++k) r.out.push_back(p[perm[k] - 1]);
  }
  r.close(at);
}

constexpr int kKeep[3] = {1, 2, 3};

}  // namespace

int upgrade_to_510() {
  if (!model_buffer) return 0;
  Rebuild r = start(model_buffer, 0);
  set_root_file_version(r.out.data(), 400);
  rec_for_each_child(model_buffer, [&](const int32_t* g) {
    if (rec_subtype(g) == SCENE && rec_headlen(g) < 52) {
      const std::size_t at = r.header(g, NODE, SCENE, std::max<int32_t>(52, 52));
      rec_for_each_child(g, [&](const int32_t* c) {
        r.copy(c);
        return true;
      });
      r.close(at);
      return true;
    }
    const std::size_t at = r.out.size();
    if (g == r.cur_old) r.cur_new = static_cast<std::ptrdiff_t>(at);
    r.out.insert(r.out.end(), g, g + rec_headlen(g));
    int sets = 0, first_set = 0;
    rec_for_each_child(g, [&](const int32_t* c) {
      const int32_t st = rec_subtype(c);
      if (is_curve_set(st)) {
        const int word11 = st == XPROJSET ? 1 : st == XPROJSET + 1 ? 2 : 3;
        static constexpr int kX[3] = {3, 1, 2}, kY[3] = {1, 3, 2};
        const int* perm = st == XPROJSET ? kX : st == XPROJSET + 1 ? kY : kKeep;
        const std::size_t c_at = r.out.size();
        if (st == DPROJSET)
          r.copy(c);
        else
          put_3d(r, c, perm);
        int32_t* n = r.out.data() + c_at;
        if (sets == 0 || st == DPROJSET) {
          set_record_subtype(n, DPROJSET);
          set_record_word20(n, 78);
        } else {
          set_record_subtype(n, SPROJSET);
          set_record_word20(n, 104);
          set_record_word11(n, word11);
        }
        if (sets == 0) first_set = st;
        ++sets;
        return true;
      }
      const bool plain = !is_interset_or_texture_space(c) && st != 500 &&
                         get_record_maintype(c) != MISCDATA;
      if (plain && get_record_dimension(c) == 2) {
        static constexpr int kAfterX[3] = {3, 2, 1}, kAfterY[3] = {1, 3, 2};
        const int32_t result = st;
        const int* perm = kKeep;
        if (result == 305 && sets > 0)
          perm = first_set == XPROJSET ? kAfterX : first_set == XPROJSET + 1 ? kAfterY : kKeep;
        const std::size_t c_at = r.out.size();
        put_3d(r, c, perm);
        set_record_word20(r.out.data() + c_at, result == 305 ? 79 : 31);
        return true;
      }
      r.copy(c);
      return true;
    });
    r.close(at);
    return true;
  });
  finish(r, 510);
  return 1;
}

namespace {

// The tree at root with 99-word ROOT, GROUP and OBJECT headers (triangle
// objects' faces as FACE lists with 7-word headers); the ROOT not yet closed.
Rebuild widen_headers(const int32_t* root, bool own_tree) {
  Rebuild r = start(root, kWideHeader, own_tree);
  rec_for_each_child(root, [&](const int32_t* g) {
    const int32_t* first = rec_datalen(g) > 0 ? g + rec_headlen(g) : nullptr;
    if (rec_subtype(g) == DIMENSIONING || (first && get_record_maintype(first) == MISCDATA) ||
        rec_listtype(g) != NODE) {
      r.copy(g);
      return true;
    }
    const std::size_t at = r.header(g, NODE, GROUP, kWideHeader);
    rec_for_each_child(g, [&](const int32_t* c) {
      const int32_t st = rec_subtype(c);
      if (get_record_maintype(c) == MISCDATA || st == FILE_NAME || st == PROJECT_NAME ||
          rec_listtype(c) != NODE) {
        r.copy(c);
        return true;
      }
      const std::size_t c_at = r.header(c, NODE, POLYHD, kWideHeader);
      const bool tris = st == POLYHD && kind_is_triangle_model(get_record_word20(c));
      rec_for_each_child(c, [&](const int32_t* t) {
        if (!tris) {
          r.copy(t);
          return true;
        }
        const std::size_t t_at = r.out.size();
        if (t == r.cur_old) r.cur_new = static_cast<std::ptrdiff_t>(t_at);
        int32_t h[7] = {};
        std::memcpy(h, t, static_cast<std::size_t>(std::min<int32_t>(7, rec_headlen(t))) * 4);
        h[W_LISTTYPE] = POLYG3;
        h[W_SUBTYPE] = FACE;
        h[W_HEADLEN] = 7;
        h[W_DATALEN] = rec_datalen(t);
        r.out.insert(r.out.end(), h, h + 7);
        r.out.insert(r.out.end(), t + rec_headlen(t), rec_end(t));
        return true;
      });
      r.close(c_at);
      return true;
    });
    r.close(at);
    return true;
  });
  return r;
}

}  // namespace

int upgrade_to_700() {
  if (!model_buffer) return 0;
  Rebuild r = widen_headers(model_buffer, false);
  finish(r, 700);
  return 1;
}

int rebuild_old_record_tree(std::vector<int32_t>& buffer) {
  if (buffer.size() < 4 || !model_tree_is_valid(buffer.data(), buffer.size(), false)) return 0;
  Rebuild r = widen_headers(buffer.data(), true);
  r.close(0);
  if (r.cur_new > 0) set_current_record_offset(r.out.data(), static_cast<int32_t>(r.cur_new));
  buffer.swap(r.out);
  return 1;
}

int32_t* read_model_file_aux(const std::filesystem::path& path, std::vector<int32_t>& buffer,
                             bool* swapped) {
  if (swapped) *swapped = false;
  uint64_t size = 0;
  const UniqueFd fd = open_regular_file(path, &size);
  if (!fd.valid()) {
    report_error_code(313);
    return nullptr;
  }
  // Whole words, at most what a record's length can say.
  constexpr uint64_t kMaxBytes = uint64_t{std::numeric_limits<int32_t>::max()} * 4;
  if (size % 4 != 0 || size < 16 || size > kMaxBytes) {
    show_message(3301);
    return nullptr;
  }
  const auto words = static_cast<std::size_t>(size / 4);
  std::vector<int32_t> block;
  try {
    block.resize(words);
  } catch (const std::bad_alloc&) {
    show_message(276);
    return nullptr;
  }
  if (!read_full_at(fd.get(), block.data(), static_cast<std::size_t>(size), 0)) {
    report_error_code(313);
    return nullptr;
  }
  const auto n = static_cast<int64_t>(words);
  const bool native = image_is_native_order(block.data(), words);
  const int64_t told = native ? int64_t{block[W_DATALEN]} + block[W_HEADLEN]
                              : swapped_total_length(block.data());
  if (told != n || !convert_model_byte_order(block.data(), words) ||
      !model_tree_is_valid(block.data(), words, true)) {
    show_message(3301);
    return nullptr;
  }
  clear_mesh_context_handles(block.data());
  buffer.swap(block);
  if (swapped) *swapped = !native;
  return buffer.data();
}

int upgrade_to_800() {
  if (!model_buffer) return 0;
  Rebuild r = start(model_buffer, kWideHeader);
  bool failed = false;
  std::vector<MeshContext*> made;  // freed again when the step fails
  rec_for_each_child(model_buffer, [&](const int32_t* g) {
    if (rec_subtype(g) == DIMENSIONING || rec_listtype(g) != NODE) {
      r.copy(g);
      return true;
    }
    const std::size_t at = r.header(g, NODE, GROUP, kWideHeader);
    MeshContext* ctx = nullptr;
    TriCell* list = nullptr;
    float box[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    int32_t ids = 0, counter = 0;
    int count = 0;
    const int32_t* prev = nullptr;
    rec_for_each_child(g, [&](const int32_t* c) {
      const int32_t st = rec_subtype(c);
      if (get_record_maintype(c) == MISCDATA || st == FILE_NAME || st == PROJECT_NAME ||
          rec_listtype(c) != NODE) {
        r.copy(c);
        prev = c;
        return true;
      }
      if (st == POLYHD && kind_is_triangle_model(get_record_word20(c))) {
        if (!ctx) {
          ctx = mesh_context_new();
          if (!ctx) {
            failed = true;
            return false;
          }
          made.push_back(ctx);
          r.out[at + W_SUBTYPE] = ICKTXT;
          set_record_word26_ptr(r.out.data() + at, mesh_context_handle(ctx));
          counter = 0;
        }
        const int32_t* next = rec_end(c);
        const bool textured = next < rec_end(g) && rec_subtype(next) == TEXTURE_SPACE;
        const int32_t set = textured ? texture_space_counter : -1;
        float rgb[3];
        entity_get_color(c, rgb);
        const float corners[3][3] = {{rgb[0], rgb[1], rgb[2]}, {rgb[0], rgb[1], rgb[2]},
                                     {rgb[0], rgb[1], rgb[2]}};
        float obox[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
        rec_for_each_child(c, [&](const int32_t* t) {
          if (rec_subtype(t) != FACE || rec_datalen(t) < 9) return true;
          int err = 0;
          if (!mesh_add_triangle(t, set, &list, box, obox, &ids, counter, &err, ctx)) {
            failed = true;
            return false;
          }
          ++count;
          if (list && list->tri && list->tri->topo) toptri_set_corner_colors(list->tri->topo, corners);
          return true;
        });
        if (failed) return false;
        const std::size_t o_at = r.header(c, NODE, ICSURF, kWideHeader);
        int32_t* o = r.out.data() + o_at;
        set_record_subtype(o, ICSURF);
        set_record_word34(o, counter);
        set_record_word35(o, set);
        if (obox[0] <= obox[3]) set_record_cached_bbox(o, obox);
        ++counter;
        prev = c;
        return true;
      }
      const std::size_t c_at = r.header(c, NODE, POLYHD, kWideHeader);
      if (st == TEXTURE_SPACE) {
        set_record_word35(r.out.data() + c_at, texture_space_counter);
        ++texture_space_counter;
      }
      rec_for_each_child(c, [&](const int32_t* t) {
        r.copy(t);
        return true;
      });
      r.close(c_at);
      prev = c;
      return true;
    });
    (void)prev;
    if (ctx && !failed && count > 0) {
      int err = 0;
      if (!mesh_tree_build_list(static_cast<uint32_t>(count), box, &err, ctx, list)) failed = true;
    }
    if (ctx) trilist_free(&list, ctx);
    if (failed) return false;
    r.close(at);
    return true;
  });
  if (failed) {
    // The model stays as read.
    for (MeshContext* c : made) mesh_context_free(c);
    return 0;
  }
  finish(r, 800);
  return 1;
}

void upgrade_model_from(int32_t version) {
  if (version < 510) upgrade_to_510();
  if (version < 700) upgrade_to_700();
  if (version < 800) upgrade_to_800();
}
