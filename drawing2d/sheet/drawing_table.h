// The drawing table: the views of the one 2D drawing of the process, each
// with its identity, its place on the sheet and the four records that hold
// its lines, and the ".rvd" drawing file.
//
// A drawing file is a native model file: one ROOT (10/900, 99-word header)
// whose header words 23-37 keep the drawing options, and four GROUP children
// per view, named "drawing%d", "measures%d", "hatches%d" and "hidden%d"; the
// first carries the view's fields in header words 10-21 (stamp, source index,
// sheet and record rectangles, kind, scale). A view without a record is
// written as an empty GROUP 10/600.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

constexpr int kMaxDrawings = 100;
// Words of the block a new view's measure record is made in.
constexpr std::size_t kMeasureBlockWords = 1000;

// View kinds: 0-6 the standard views (front, back, left, right, top, bottom,
// 3D), 7 the header block, 8-10 sections, 11 a floating view, 12-18 single
// views added later (12 + standard view); -1 a free entry.
constexpr int32_t kViewFree = -1;
constexpr int32_t kViewHeader = 7;
constexpr int32_t kViewSectionFirst = 8;
constexpr int32_t kViewSectionLast = 10;
constexpr int32_t kViewKindLast = 18;

// The four records of a view, in file order.
enum class DrawingSlot { kDrawing = 0, kMeasures = 1, kHatches = 2, kHidden = 3 };
constexpr int kDrawingSlots = 4;

// One view. Each record is a tree at the start of a word block of its own;
// an empty block is no record. The block's size is its capacity.
struct DrawingEntry {
  int64_t stamp = 0;
  int32_t source_index = -1;
  int32_t view_kind = kViewFree;
  std::array<float, 12> view_matrix{};
  float scale = 1.0f;
  std::array<double, 4> sheet_rect{0.0, 10.0, 0.0, 10.0};  // x0, x1, y0, y1 (mm)
  std::array<double, 4> model_rect{0.0, 10.0, 0.0, 10.0};  // record coordinates x scale
  std::array<std::vector<int32_t>, kDrawingSlots> records;

  int32_t* record(DrawingSlot s);
  const int32_t* record(DrawingSlot s) const;
  int32_t* drawing() { return record(DrawingSlot::kDrawing); }
  int32_t* measures() { return record(DrawingSlot::kMeasures); }
  int32_t* hatches() { return record(DrawingSlot::kHatches); }
  int32_t* hidden() { return record(DrawingSlot::kHidden); }
  std::size_t capacity(DrawingSlot s) const;
};

struct DrawingTable {
  std::vector<DrawingEntry> entries;  // the views; drawing_count() = entries.size()
  int current_drawing = 0;
  int previous_drawing = 0;  // current_drawing before the last add_drawing
  int saved_drawing = 0;     // stash of select_stamp_base
  int64_t last_stamp = 0;
  int drawing_mode = 2;  // 1 generated from the model, 2 read from a file
  // The picked measure's opening TEXT record, as its word offset inside the
  // measures record of view picked_measure_view; -1 when none.
  std::ptrdiff_t picked_measure_text = -1;
  int picked_measure_view = 0;
};

DrawingTable& drawing_table();
int drawing_count();
// The current entry, null when there is none.
DrawingEntry* current_drawing_entry();

// At program start: no views, the header cells at 0, 0 without text.
void init_drawing_table();
// The entry back to its start values; nothing for an index outside the table.
void init_drawing_entry(int index);
// Frees every view's records and empties the table; clears the picked measure.
void clear_drawings();

// Appends a view of the kind from the caller's record trees (3D point lists,
// turned into 2D copies of their own; hidden and hatches may be null) and
// makes it current. Every direct NODE child of the copies becomes a DRAWING
// list; the measure record is the drawing record's GROUP header with an empty
// copy of its first DRAWING list's header (an empty DRAWING list when it has
// none). 1; 0 without a drawing record, when memory runs out, or when the
// table is full (message 7401); then the table is unchanged.
int add_drawing(int32_t kind, const int32_t* drawing, const int32_t* hidden,
                const int32_t* hatches, const float matrix[12]);
// A new stamp for the entry: the clock's seconds, at least one above the last.
void next_drawing_stamp(int index);
// Makes current the first entry with the current entry's stamp (stashing the
// current index); restore_selected_drawing goes back.
void select_stamp_base();
void restore_selected_drawing();
void reset_drawing_selection();
// Whether a view other than the header block has a measure.
bool drawings_have_measures();

// Sheet millimetres to the current (or given) view's record coordinates and
// back; the drawing scale applies to every view but the header block.
void sheet_to_record(double x, double y, double* rx, double* ry);
void record_to_sheet(double x, double y, double* sx, double* sy);
void entry_sheet_to_record(int index, double x, double y, double* rx, double* ry);
void entry_record_to_sheet(int index, double x, double y, double* sx, double* sy);
void copy_current_view_matrix(float out[12]);
// 2D box of the current view's drawing record; 0 when it has none.
int get_current_drawing_extent(double* x0, double* x1, double* y0, double* y1);

// Replaces the whole drawing (views, header cells, the options the file
// keeps) by the file's. The file is read and checked whole before anything
// changes; a file that does not read as a drawing shows a message and leaves
// everything as it was. 1, or 0.
int read_drawing_file(const std::filesystem::path& path);
// Writes the whole drawing (a new file renamed over the old). 1; 0 for an
// empty table or a failed write (the writer shows why).
int write_drawing_file(const std::filesystem::path& path);
// Takes the header cells' texts and places (the settings state's) from the
// header block's drawing.
void read_header_cells();

// Test support: the table empty, stamps from `clock` (null: the real clock).
void drawing_table_reset(int64_t (*clock)() = nullptr);
