#include "drawing2d/sheet/drawing_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>
#include <utility>

#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/native_file.h"
#include "core/old_files.h"
#include "core/records.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "drawing2d/sheet/drawing2d_values.h"
#include "model/io/file_upgrades.h"

namespace {

DrawingTable g_table;
int64_t (*g_clock)() = nullptr;

constexpr int32_t kFullHeader = 99;
// Header words of a view's fields in its "drawing%d" record.
constexpr int kWordStamp = 10, kWordSource = 11, kWordSheet = 12, kWordModel = 16,
              kWordKind = 20, kWordScale = 21;
constexpr int kFieldWords = 22;  // a header must reach word 21
constexpr int kTextWord = 6;
constexpr int kTextHeader = 26;
constexpr const char* kSlotNames[kDrawingSlots] = {"drawing", "measures", "hatches", "hidden"};

constexpr int32_t kMsgBadFile = 3301;
constexpr int32_t kMsgNoMemory = 276;
constexpr int32_t kMsgTableFull = 7401;
constexpr int32_t kMsgTooManyViews = 7402;

int64_t clock_seconds() {
  if (g_clock) return g_clock();
  return static_cast<int64_t>(std::time(nullptr));
}

int64_t new_stamp() {
  int64_t t = clock_seconds();
  if (t <= g_table.last_stamp) t = g_table.last_stamp + 1;
  g_table.last_stamp = t;
  return t;
}

bool valid_index(int i) { return i >= 0 && static_cast<std::size_t>(i) < g_table.entries.size(); }

// ---- Making a view's records -----------------------------------------------------------

// A 2D copy of a 3D tree in a block of its own, its direct NODE children made
// DRAWING lists. Throws std::bad_alloc.
std::vector<int32_t> drawing_copy(const int32_t* src) {
  // The copy is never longer than the source: point lists lose a third.
  std::vector<int32_t> block(static_cast<std::size_t>(rec_totlen(src)), 0);
  convert_record_3d_to_2d(src, block.data());
  block.resize(static_cast<std::size_t>(rec_totlen(block.data())));
  rec_for_each_child(block.data(), [](int32_t* c) {
    if (rec_listtype(c) == NODE) set_record_subtype(c, DRAWING);
    return true;
  });
  return block;
}

// The drawing record's GROUP header and an empty copy of its first DRAWING
// list's header, in a block of kMeasureBlockWords.
std::vector<int32_t> measure_record(const int32_t* drawing) {
  std::vector<int32_t> block(kMeasureBlockWords, 0);
  int32_t* m = block.data();
  copy_record_header(m, drawing);
  m[W_DATALEN] = 0;
  int32_t* list = m + rec_headlen(m);
  const int32_t* first = rec_listtype(drawing) == NODE && rec_datalen(drawing) > 0
                             ? drawing + rec_headlen(drawing)
                             : nullptr;
  if (first && rec_listtype(first) == NODE)
    copy_record_header(list, first);
  else
    init_record(list, NODE, DRAWING);
  list[W_DATALEN] = 0;
  m[W_DATALEN] = rec_headlen(list);
  return block;
}

// ---- Reading ---------------------------------------------------------------------------

float word_as_float(const int32_t* r, int w) { return word_float(r[w]); }

// An index kept as a float, truncated; -1 for a value that is no index.
int float_index(float f) {
  if (!std::isfinite(f) || f <= -1.0f || f >= 1e6f) return -1;
  return static_cast<int>(f);
}

// The scale an old file's views take from the ROOT's scale type and indices.
float old_layout_scale(const int32_t* root) {
  float idx[2] = {0.0f, 0.0f};
  get_root_floats28(root, idx);
  const int type = get_root_word30(root);
  if (type == 0) {
    const int i = float_index(idx[0]);
    return i >= 0 && i <= 8 ? static_cast<float>(i + 2) : 1.0f;
  }
  if (type == 2) {
    const int i = float_index(idx[1]);
    return i >= 0 && i <= 8 ? 1.0f / static_cast<float>(i + 2) : 1.0f;
  }
  return 1.0f;
}

// Reads a view's fields from its "drawing%d" record; false when they cannot
// describe a view.
bool read_entry_fields(const int32_t* rec, DrawingEntry& e) {
  if (listdepth_of_subtype(rec_subtype(rec)) != LEVEL_GROUP || rec_headlen(rec) < kFieldWords)
    return false;
  e.stamp = static_cast<int64_t>(static_cast<uint32_t>(rec[kWordStamp]));
  e.source_index = rec[kWordSource];
  for (int k = 0; k < 4; ++k) {
    const float s = word_as_float(rec, kWordSheet + k), m = word_as_float(rec, kWordModel + k);
    if (!std::isfinite(s) || !std::isfinite(m)) return false;
    e.sheet_rect[static_cast<std::size_t>(k)] = s;
    e.model_rect[static_cast<std::size_t>(k)] = m;
  }
  e.view_kind = rec[kWordKind];
  if (e.view_kind < kViewFree || e.view_kind > kViewKindLast) return false;
  e.scale = word_as_float(rec, kWordScale);
  return std::isfinite(e.scale) && e.scale > 0.0f;
}

// Whether a record tree holds only what a view's records may: 2D point lists
// of whole points, TEXT records whose header holds a terminated text.
bool sound_view_record(const int32_t* r) {
  const int32_t lt = rec_listtype(r);
  if (rec_subtype(r) == TEXT) {
    const int32_t h = rec_headlen(r);
    if (h < kTextHeader) return false;
    const auto* bytes = reinterpret_cast<const char*>(r + kTextWord);
    if (!std::memchr(bytes, 0, static_cast<std::size_t>(h - kTextWord) * 4)) return false;
  }
  if (lt >= POLYL2 && lt <= BEZ_CTRL2 && rec_datalen(r) % 2 != 0) return false;
  if (lt != NODE) return true;
  bool ok = true;
  rec_for_each_child(r, [&](const int32_t* c) {
    ok = sound_view_record(c);
    return ok;
  });
  return ok;
}

// A drawing read from a file, before it replaces the table's.
struct ReadDrawing {
  std::vector<DrawingEntry> entries;
  int32_t paper = 0, scale_type = 0, big = 0, small = 0;
  double numeric = 1.0, grid = 0.0, margin_x = 0.0, margin_y = 0.0;
  int views[kDrawing2dViews] = {};
  int show_grid = 0, view_set = 0;
};

void read_options(const int32_t* root, ReadDrawing& d) {
  d.paper = get_root_word27(root);
  d.scale_type = get_root_word30(root);
  float idx[2] = {0.0f, 0.0f};
  get_root_floats28(root, idx);
  d.big = std::max(float_index(idx[0]), 0);
  d.small = std::max(float_index(idx[1]), 0);
  d.numeric = word_as_float(root, 23);  // N of "1 : N"; the setter takes a bad one as 1
  float g[3] = {0.0f, 0.0f, 0.0f};
  get_root_floats31(root, g);
  d.grid = g[0];
  d.margin_x = g[1];
  d.margin_y = g[2];
  char text[16] = {};
  std::memcpy(text, root + 34, sizeof text);
  const std::size_t n = strnlen(text, sizeof text);
  auto at = [&](std::size_t i) { return i < n ? text[i] : '\0'; };
  for (std::size_t i = 0; i < kDrawing2dViews; ++i) d.views[i] = at(i) == '1' ? 1 : 0;
  d.show_grid = at(7) == '1' ? 1 : 0;
  d.view_set = at(8) == '0' ? 0 : at(8) == '1' ? 1 : 2;
}

void apply_options(const ReadDrawing& d) {
  set_paper_size(d.paper);
  set_scale_type(d.scale_type);
  set_scale_enlarge_index(d.big);
  set_scale_reduce_index(d.small);
  set_scale_numeric(d.numeric);
  set_show_grid(d.show_grid);
  set_grid_step(d.grid);
  set_margin_x(d.margin_x);
  set_margin_y(d.margin_y);
  set_view_set(d.view_set);
  for (int i = 0; i < kDrawing2dViews; ++i) set_custom_view(i, d.views[i]);
  compute_drawing_scale();
  apply_view_set();
}

// The numbers of header words 10-13 of the ROOT's children: the byte-order
// conversion keeps a GROUP's words 6-13 as text, but a view record's words
// from 10 on are numbers.
void swap_view_numbers(int32_t* root) {
  rec_for_each_child(root, [](int32_t* c) {
    if (listdepth_of_subtype(rec_subtype(c)) != LEVEL_GROUP) return true;
    for (int w = kWordStamp; w <= 13 && w < rec_headlen(c); ++w) swap_word_bytes(c + w);
    return true;
  });
}

// Checks the image at buffer as a drawing and takes its views and options.
// 0 done; else the message that tells why not.
int32_t take_drawing(std::vector<int32_t>& buffer, ReadDrawing& d) {
  int32_t* root = buffer.data();
  if (rec_listtype(root) != NODE || rec_subtype(root) != ROOT || rec_datalen(root) == 0)
    return kMsgBadFile;
  if (rec_headlen(root) < kFullHeader) {
    // An older layout: every header widened, the views' scale from the ROOT's.
    if (!rebuild_old_record_tree(buffer)) return kMsgBadFile;
    root = buffer.data();
    const float scale = old_layout_scale(root);
    int i = 0;
    rec_for_each_child(root, [&](int32_t* c) {
      if (i++ % kDrawingSlots == 0 && rec_headlen(c) >= kFieldWords)
        c[kWordScale] = float_word(scale);
      return true;
    });
  }
  std::size_t children = 0;
  bool sound = true;
  rec_for_each_child(root, [&](const int32_t* c) {
    ++children;
    sound = rec_listtype(c) == NODE && sound_view_record(c);
    return sound;
  });
  if (!sound) return kMsgBadFile;
  const std::size_t views = (children + kDrawingSlots - 1) / kDrawingSlots;
  if (views > static_cast<std::size_t>(kMaxDrawings)) return kMsgTooManyViews;

  try {
    d.entries.resize(views);
    std::size_t i = 0;
    rec_for_each_child(root, [&](const int32_t* c) {
      DrawingEntry& e = d.entries[i / kDrawingSlots];
      const std::size_t slot = i % kDrawingSlots;
      ++i;
      if (slot == 0 && !read_entry_fields(c, e)) {
        sound = false;
        return false;
      }
      if (rec_datalen(c) > 0) e.records[slot].assign(c, rec_end(c));
      return true;
    });
  } catch (const std::bad_alloc&) {
    return kMsgNoMemory;
  }
  if (!sound) return kMsgBadFile;
  read_options(root, d);
  return 0;
}

// ---- Writing ---------------------------------------------------------------------------

void write_options(int32_t* root) {
  const Drawing2dValues& v = drawing2d_values();
  root[23] = float_word(static_cast<float>(get_scale_numeric()));
  root[24] = float_word(0.0f);
  root[25] = float_word(0.0f);
  set_root_word26_flag(root, 0);
  set_root_word27(root, v.paper_size);
  const float idx[2] = {static_cast<float>(v.scale_enlarge_index),
                        static_cast<float>(v.scale_reduce_index)};
  set_root_floats28(root, idx);
  set_root_word30(root, v.scale_type);
  const float g[3] = {static_cast<float>(v.grid_step), static_cast<float>(v.margin_x),
                      static_cast<float>(v.margin_y)};
  set_root_floats31(root, g);
  char text[10] = {};
  for (std::size_t i = 0; i < kDrawing2dViews; ++i) text[i] = v.custom_views[i] ? '1' : '0';
  text[7] = v.show_grid ? '1' : '0';
  text[8] = v.view_set == 0 ? '0' : v.view_set == 1 ? '1' : '2';
  set_root_text34(root, text);
}

void write_entry_fields(int32_t* rec, const DrawingEntry& e) {
  rec[kWordStamp] = static_cast<int32_t>(static_cast<uint32_t>(e.stamp));
  rec[kWordSource] = e.source_index;
  for (int k = 0; k < 4; ++k) {
    rec[kWordSheet + k] = float_word(static_cast<float>(e.sheet_rect[static_cast<std::size_t>(k)]));
    rec[kWordModel + k] = float_word(static_cast<float>(e.model_rect[static_cast<std::size_t>(k)]));
  }
  rec[kWordKind] = e.view_kind;
  rec[kWordScale] = float_word(e.scale);
}

}  // namespace

// ---- Entries -------------------------------------------------------------------------------

int32_t* DrawingEntry::record(DrawingSlot s) {
  auto& b = records[static_cast<std::size_t>(s)];
  return b.empty() ? nullptr : b.data();
}

const int32_t* DrawingEntry::record(DrawingSlot s) const {
  const auto& b = records[static_cast<std::size_t>(s)];
  return b.empty() ? nullptr : b.data();
}

std::size_t DrawingEntry::capacity(DrawingSlot s) const {
  return records[static_cast<std::size_t>(s)].size();
}

DrawingTable& drawing_table() { return g_table; }

int drawing_count() { return static_cast<int>(g_table.entries.size()); }

DrawingEntry* current_drawing_entry() {
  return valid_index(g_table.current_drawing)
             ? &g_table.entries[static_cast<std::size_t>(g_table.current_drawing)]
             : nullptr;
}

void init_drawing_table() {
  g_table.entries.clear();
  clear_header_positions();
}

void init_drawing_entry(int index) {
  if (valid_index(index)) g_table.entries[static_cast<std::size_t>(index)] = DrawingEntry{};
}

void clear_drawings() {
  std::vector<DrawingEntry>().swap(g_table.entries);
  g_table.picked_measure_text = -1;
}

int add_drawing(int32_t kind, const int32_t* drawing, const int32_t* hidden,
                const int32_t* hatches, const float matrix[12]) {
  if (!drawing) return 0;
  if (drawing_count() >= kMaxDrawings) {
    show_message(kMsgTableFull);
    return 0;
  }
  DrawingEntry e;
  try {
    e.records[0] = drawing_copy(drawing);
    if (hatches) e.records[2] = drawing_copy(hatches);
    if (hidden) e.records[3] = drawing_copy(hidden);
    e.records[1] = measure_record(e.records[0].data());
    g_table.entries.reserve(g_table.entries.size() + 1);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const int index = drawing_count();
  const DrawingEntry* current = current_drawing_entry();
  if (kind >= kViewSectionFirst && kind <= kViewSectionLast && current) {
    e.stamp = current->stamp;
    e.source_index = g_table.current_drawing;
  } else {
    e.stamp = new_stamp();
    e.source_index = index - 1;
  }
  e.view_kind = kind;
  if (matrix) std::copy(matrix, matrix + 12, e.view_matrix.begin());
  g_table.entries.push_back(std::move(e));
  g_table.previous_drawing = g_table.current_drawing;
  g_table.current_drawing = index;
  // The view layout places the new view once it is built.
  return 1;
}

void next_drawing_stamp(int index) {
  if (valid_index(index)) g_table.entries[static_cast<std::size_t>(index)].stamp = new_stamp();
}

void select_stamp_base() {
  const DrawingEntry* cur = current_drawing_entry();
  if (!cur) return;
  for (int i = 0; i < drawing_count(); ++i) {
    if (g_table.entries[static_cast<std::size_t>(i)].stamp == cur->stamp) {
      g_table.saved_drawing = g_table.current_drawing;
      g_table.current_drawing = i;
      return;
    }
  }
}

void restore_selected_drawing() { g_table.current_drawing = g_table.saved_drawing; }

void reset_drawing_selection() {
  g_table.current_drawing = 0;
  g_table.previous_drawing = 0;
  g_table.saved_drawing = 0;
  g_table.picked_measure_text = -1;
  g_table.picked_measure_view = 0;
}

bool drawings_have_measures() {
  for (const DrawingEntry& e : g_table.entries) {
    const int32_t* m = e.record(DrawingSlot::kMeasures);
    if (e.view_kind == kViewHeader || !m) continue;
    bool found = false;
    rec_for_each_child(m, [&](const int32_t* list) {
      found = rec_listtype(list) == NODE && rec_datalen(list) > 0;
      return !found;
    });
    if (found) return true;
  }
  return false;
}

// ---- Coordinates ---------------------------------------------------------------------------

void entry_sheet_to_record(int index, double x, double y, double* rx, double* ry) {
  if (!valid_index(index)) return;
  const DrawingEntry& e = g_table.entries[static_cast<std::size_t>(index)];
  const double d = e.view_kind == kViewHeader ? 1.0 : get_drawing_scale();
  const auto& s = e.sheet_rect;
  const auto& m = e.model_rect;
  if (rx) *rx = (m[0] + (m[1] - m[0]) / (s[1] - s[0]) * (x - s[0])) / d;
  if (ry) *ry = (m[2] + (m[3] - m[2]) / (s[3] - s[2]) * (y - s[2])) / d;
}

void entry_record_to_sheet(int index, double x, double y, double* sx, double* sy) {
  if (!valid_index(index)) return;
  const DrawingEntry& e = g_table.entries[static_cast<std::size_t>(index)];
  const double d = e.view_kind == kViewHeader ? 1.0 : get_drawing_scale();
  const auto& s = e.sheet_rect;
  const auto& m = e.model_rect;
  if (sx) *sx = s[0] + (s[1] - s[0]) / (m[1] - m[0]) * (x * d - m[0]);
  if (sy) *sy = s[2] + (s[3] - s[2]) / (m[3] - m[2]) * (y * d - m[2]);
}

void sheet_to_record(double x, double y, double* rx, double* ry) {
  entry_sheet_to_record(g_table.current_drawing, x, y, rx, ry);
}

void record_to_sheet(double x, double y, double* sx, double* sy) {
  entry_record_to_sheet(g_table.current_drawing, x, y, sx, sy);
}

void copy_current_view_matrix(float out[12]) {
  const DrawingEntry* e = current_drawing_entry();
  if (e && out) std::copy(e->view_matrix.begin(), e->view_matrix.end(), out);
}

int get_current_drawing_extent(double* x0, double* x1, double* y0, double* y1) {
  const DrawingEntry* e = current_drawing_entry();
  const int32_t* d = e ? e->record(DrawingSlot::kDrawing) : nullptr;
  if (!d) return 0;
  float box[4];
  if (!get_record_bbox2d(d, box)) return 0;
  if (x0) *x0 = box[0];
  if (y0) *y0 = box[1];
  if (x1) *x1 = box[2];
  if (y1) *y1 = box[3];
  return 1;
}

// ---- The drawing file ----------------------------------------------------------------------

int read_drawing_file(const std::filesystem::path& path) {
  if (path.empty()) return 0;
  std::vector<int32_t> buffer;
  bool swapped = false;
  if (!read_model_file_aux(path, buffer, &swapped)) return 0;  // the reader said why
  if (swapped) swap_view_numbers(buffer.data());
  ReadDrawing d;
  if (const int32_t msg = take_drawing(buffer, d)) {
    show_message(msg);
    return 0;
  }
  clear_drawings();
  apply_options(d);
  g_table.entries = std::move(d.entries);
  read_header_cells();
  reset_drawing_selection();
  g_table.drawing_mode = 2;
  return 1;
}

int write_drawing_file(const std::filesystem::path& path) {
  if (path.empty() || g_table.entries.empty()) return 0;
  std::vector<int32_t> image;
  int32_t empty[kFullHeader];
  init_record(empty, NODE, GROUP);
  try {
    std::size_t total = kFullHeader;
    for (const DrawingEntry& e : g_table.entries)
      for (int s = 0; s < kDrawingSlots; ++s) {
        const int32_t* r = e.record(static_cast<DrawingSlot>(s));
        total += static_cast<std::size_t>(rec_totlen(r ? r : empty));
      }
    if (total > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
      show_message(2773);
      return 0;
    }
    image.reserve(total);
  } catch (const std::bad_alloc&) {
    show_message(kMsgNoMemory);
    return 0;
  }
  image.resize(kFullHeader);
  init_record(image.data(), NODE, ROOT);
  write_options(image.data());
  for (std::size_t i = 0; i < g_table.entries.size(); ++i) {
    const DrawingEntry& e = g_table.entries[i];
    for (int s = 0; s < kDrawingSlots; ++s) {
      const int32_t* r = e.record(static_cast<DrawingSlot>(s));
      if (!r) r = empty;
      const std::size_t at = image.size();
      image.insert(image.end(), r, rec_end(r));
      int32_t* copy = image.data() + at;
      const std::string name = kSlotNames[s] + std::to_string(i);
      set_record_name(copy, name.c_str());
      if (s == 0 && rec_headlen(copy) >= kFieldWords) write_entry_fields(copy, e);
    }
  }
  image[W_DATALEN] = static_cast<int32_t>(image.size() - kFullHeader);
  return write_native_model_file(image.data(), path, 0) > 0 ? 1 : 0;
}

void read_header_cells() {
  const DrawingEntry* header = nullptr;
  for (const DrawingEntry& e : g_table.entries)
    if (e.view_kind == kViewHeader) {
      header = &e;
      break;
    }
  if (!header || !header->record(DrawingSlot::kDrawing)) return;
  const auto& m = header->model_rect;
  // No text in the cell, at its default place.
  auto empty_cell = [&](int row, int column) {
    clear_header_text(row, column);
    set_header_position(row, column, m[0] + column * (m[1] - m[0]) / 5 + 1,
                        m[2] + (4 - row) * (m[3] - m[2]) / 5 + 1);
  };
  const int32_t* drawing = header->record(DrawingSlot::kDrawing);
  const int32_t* list = rec_datalen(drawing) > 0 ? drawing + rec_headlen(drawing) : nullptr;
  constexpr int kCells = kHeaderRows * kHeaderColumns;
  int k = 0;
  bool closing = false;  // the next TEXT closes a text
  rec_for_each_child(list, [&](const int32_t* r) {
    if (k >= kCells) return false;
    if (rec_listtype(r) != TEXT2 || rec_subtype(r) != TEXT) return true;
    if (closing) {
      closing = false;
      return true;
    }
    closing = true;
    const int row = k / kHeaderColumns, column = k % kHeaderColumns;
    ++k;
    const int32_t h = rec_headlen(r);
    const auto* bytes = reinterpret_cast<const char*>(r + kTextWord);
    const std::size_t n =
        h > kTextWord ? strnlen(bytes, static_cast<std::size_t>(h - kTextWord) * 4) : 0;
    if (n == 0) {
      empty_cell(row, column);
      return true;
    }
    if (rec_datalen(r) >= 2) {
      float p[2];
      copy_point2d(p, get_point2d(r, 1));
      set_header_position(row, column, p[0], p[1]);
    } else {
      empty_cell(row, column);
    }
    set_header_text(row, column, std::string(bytes, n));
    return true;
  });
  if (k >= kCells) return;
  const int r0 = k / kHeaderColumns, c0 = k % kHeaderColumns;
  for (int row = r0; row < kHeaderRows; ++row)
    for (int column = c0; column < kHeaderColumns; ++column) empty_cell(row, column);
}

void drawing_table_reset(int64_t (*clock)()) {
  g_table = DrawingTable{};
  g_clock = clock;
}
