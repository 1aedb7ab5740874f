// DXF drawing exchange files (release 12 text layout): the keyword table,
// line input, group output, the header variable table and the in-memory
// records (entities, table entries, blocks, lights, materials) shared by the
// reader, the writer and the export walk. One file is read or written at a
// time; the lists are program-wide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------
// Keywords

// Numbers of the table's words. A group code written as decimal text ("0" to
// "1071") has its own value as number; the words and the header variables
// have the numbers below.
enum DxfWord : int {
  DXF_NONE = -1,
  DXF_APPID = 2000,
  DXF_ARC,
  DXF_ATTDEF,
  DXF_ATTRIB,
  DXF_BLOCK,
  DXF_BLOCKS,
  DXF_CIRCLE,
  DXF_DIMENSION,
  DXF_DIMSTYLE,
  DXF_DWGMGR,
  DXF_ENDBLK,
  DXF_ENDSEC,
  DXF_ENDTAB,
  DXF_ENTITIES,
  DXF_EOF,
  DXF_3DFACE,
  DXF_HEADER,
  DXF_INSERT,
  DXF_LAYER,
  DXF_LINE,
  DXF_3DLINE,
  DXF_LTYPE,
  DXF_POINT,
  DXF_POLYLINE,
  DXF_SECTION,
  DXF_SEQEND,
  DXF_SHAPE,
  DXF_SOLID,
  DXF_STYLE,
  DXF_TABLE,
  DXF_TABLES,
  DXF_TEXT,
  DXF_TRACE,
  DXF_UCS,
  DXF_VERTEX,
  DXF_VIEW,
  DXF_VPORT,
  DXF_WORD_END,
  // Header variable i of the named rows (0 = $ACADVER ... 144 = $ZOOMPCT).
  DXF_HEADER_VAR = 3000,
};

constexpr int kDxfHeaderVariableCount = 145;  // named rows
constexpr int kDxfHeaderRowCount = 178;       // with the continuation rows

// Hashes the keyword table; the first read or write does it, later calls do
// nothing.
void dxf_build_keyword_table();
// The number of the word (exact, case and trailing blanks count), or DXF_NONE.
// Builds the table when needed.
int dxf_keyword(std::string_view word);
// The number as entities are classified: DXF_3DLINE counts as DXF_LINE.
int dxf_entity_word(int number);
// True for the numbers of group codes.
inline bool dxf_is_group_code(int number) { return number >= 0 && number < DXF_APPID; }

// ---------------------------------------------------------------------------
// Line input

constexpr std::size_t kDxfMaxLine = 255;

// A DXF file being read. The lines are taken from the FILE (not owned) or
// from a text held in memory.
struct DxfInput {
  explicit DxfInput(std::FILE* file);
  explicit DxfInput(std::string text);

  std::string line;    // the last line read (at most 255 characters)
  bool eof = false;    // a read found the end of the file before any character
  std::uint64_t bytes_read = 0;  // bytes taken from the file so far

  // internal
  std::FILE* file_ = nullptr;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool file_done_ = false;
  bool have_peek_ = false;
  std::string peek_;
  bool peek_eof_ = false;
  std::string trimmed_;
};

// Reads one line into in.line. A line feed ends the line; a carriage return
// ends its text (the rest up to the line feed is dropped); the first 255
// characters of a longer line are kept. At the end of the file the line is
// empty and in.eof is set.
const std::string& dxf_read_line(DxfInput& in);
// dxf_read_line, then the line without its leading blanks and tabs.
const std::string& dxf_next_line(DxfInput& in);
// The next line as dxf_next_line gives it; the following read gives it again.
const std::string& dxf_peek_line(DxfInput& in);
// True when no line is left to read (the end of the file was met or lies at
// the read position).
bool dxf_input_done(DxfInput& in);
// The next line as a number read from its start (leading blanks skipped;
// sign, digits, point and, for reals, exponent; 0 when there is none).
double dxf_read_real(DxfInput& in);
std::int32_t dxf_read_int(DxfInput& in);
// The same conversions of a text.
double dxf_parse_real(std::string_view text);
std::int32_t dxf_parse_int(std::string_view text);
// The next line (leading blanks kept) as an owned text.
std::string dxf_read_text(DxfInput& in);
// The next line; when it begins with "material" (any case) the name from its
// tenth character on, else the empty text.
std::string dxf_read_material_comment(DxfInput& in);
// An owned copy of the text, verbatim.
std::string dxf_copy_name(std::string_view text);

// ---------------------------------------------------------------------------
// Group output

// A DXF file being written: lines end with "\r\n", numbers in the C locale.
// Once a write fails the error state is set, the failure is reported once
// and later groups write nothing.
class ReplacementFile;

class DxfOutput {
 public:
  explicit DxfOutput(std::FILE* file);  // not owned
  explicit DxfOutput(ReplacementFile& file);  // not owned
  ~DxfOutput();
  DxfOutput(const DxfOutput&) = delete;
  DxfOutput& operator=(const DxfOutput&) = delete;

  bool failed() const { return failed_; }
  int error() const { return error_; }
  // Writes out what is buffered; false on failure. A FILE output is also
  // flushed when the output ends; a replacement file must be flushed before
  // its commit.
  bool flush();
  // Sets the error state with errno err (reports it unless reported).
  void fail(int err);

  void put(std::string_view text);

 private:
  std::FILE* file_ = nullptr;
  ReplacementFile* replacement_ = nullptr;
  std::string buffer_;
  bool failed_ = false;
  int error_ = 0;
};

// Reports a failed DXF write once per file; the default shows the system's
// write error (report_write_error). Tests install their own.
using DxfWriteErrorReporter = void (*)(int err);
void dxf_set_write_error_reporter(DxfWriteErrorReporter reporter);

// The code as "%3d" and a line end, then the value formatted by the code:
// codes 0 to 9 and 240 and above are texts, 60 to 79 integers ("%d"), the
// other codes reals ("%f"). Texts are cut to 255 characters.
void write_dxf_group(DxfOutput& out, int code, std::string_view text);
void write_dxf_group(DxfOutput& out, int code, const char* text);
void write_dxf_group(DxfOutput& out, int code, const std::string& text);
void write_dxf_group(DxfOutput& out, int code, double value);
void write_dxf_group(DxfOutput& out, int code, int value);

// ---------------------------------------------------------------------------
// Header variables

enum class DxfVarKind { Text, Integer, Real, Point2, Point3, Angle, Layer, Name, Handle, Style, Colour, Linetype, Continuation };

struct DxfHeaderRow {
  const char* name;      // null on continuation rows
  DxfVarKind kind;
  int keyword;           // DXF_HEADER_VAR + index of the named row, DXF_NONE on continuation rows
  std::size_t text_size; // text field size with the terminator (texts only)
  // The value: texts in text, integers and colours in integer, reals,
  // angles and point coordinates in real.
  std::string text;
  std::int32_t integer = 0;
  double real = 0.0;
};

// The header table, 178 rows in file order; values outlive every file.
std::vector<DxfHeaderRow>& dxf_header_table();
// Back to the starting values.
void dxf_header_reset();
// The row index of a named variable ("$EXTMIN"), or -1.
int dxf_header_row(std::string_view name);
// The row index for a keyword number, or -1.
int dxf_header_row_of_keyword(int keyword);
// Sets a text variable, cut to its field.
void dxf_header_set_text(int row, std::string_view text);
// The group code a row is written with.
int dxf_header_group_code(int row);

// ---------------------------------------------------------------------------
// Records

enum class DxfKind {
  Line, Point, Circle, Arc, Trace, Solid, Text, Shape, Insert, Attdef, Attrib, Polyline,
  Vertex, Dimension, Face3d, Vport
};
// The entity's name as written after group 0.
const char* dxf_kind_name(DxfKind kind);

struct DxfEntity {
  explicit DxfEntity(DxfKind k) : kind(k) {}
  virtual ~DxfEntity() = default;
  DxfEntity(const DxfEntity&) = default;
  DxfEntity& operator=(const DxfEntity&) = default;

  DxfKind kind;
  std::string handle;              // 5
  std::string linetype = "BYLAYER";// 6
  double elevation = 0;            // 38
  double thickness = 0;            // 39
  std::int32_t colour = 102;       // 62
  std::int32_t paper_space = 0;    // 67
  std::string layer;               // 8
  double extrusion[3] = {0, 0, 1}; // 210, 220, 230 (not used by 3DFACE)
};

using DxfEntityList = std::deque<std::unique_ptr<DxfEntity>>;

struct DxfLine : DxfEntity {
  DxfLine() : DxfEntity(DxfKind::Line) {}
  double start[3] = {0, 0, 0};  // 10, 20, 30
  double end[3] = {0, 0, 0};    // 11, 21, 31
  std::string material;         // 999
};

struct DxfPoint : DxfEntity {
  DxfPoint() : DxfEntity(DxfKind::Point) {}
  double position[3] = {0, 0, 0};
  double x_axis_angle = 0;  // 50
};

struct DxfCircle : DxfEntity {
  DxfCircle() : DxfEntity(DxfKind::Circle) {}
  double centre[3] = {0, 0, 0};
  double radius = 0;  // 40
  std::string material;
};

struct DxfArc : DxfEntity {
  DxfArc() : DxfEntity(DxfKind::Arc) {}
  double centre[3] = {0, 0, 0};
  double radius = 0;       // 40
  double start_angle = 0;  // 50, degrees
  double end_angle = 0;    // 51
  std::string material;
};

// TRACE and SOLID.
struct DxfQuad : DxfEntity {
  explicit DxfQuad(DxfKind k) : DxfEntity(k) {}
  double corner[4][3] = {};  // 10.. 13, 20.. 23, 30.. 33
  std::string material;
};

// TEXT, and the base of ATTDEF and ATTRIB.
struct DxfText : DxfEntity {
  DxfText() : DxfEntity(DxfKind::Text) {}
  explicit DxfText(DxfKind k) : DxfEntity(k) {}
  double insertion[3] = {0, 0, 0};
  double height = 1;        // 40
  std::string text;         // 1
  double rotation = 0;      // 50
  double width_factor = 1;  // 41
  double oblique = 0;       // 51
  std::string style = "STANDARD";  // 7
  std::int32_t generation = 0;     // 71
  std::int32_t h_align = 0;        // 72
  double align_point[3] = {0, 0, 0};  // 11, 21, 31
};

struct DxfAttdef : DxfText {
  DxfAttdef() : DxfText(DxfKind::Attdef) {}
  std::string tag;          // 2
  std::string prompt;       // 3
  std::int32_t flags = 0;   // 70
  std::int32_t field_length = 0;  // 73
};

struct DxfAttrib : DxfText {
  DxfAttrib() : DxfText(DxfKind::Attrib) {}
  std::string tag;
  std::int32_t flags = 0;
  std::int32_t field_length = 0;
};

struct DxfInsert : DxfEntity {
  DxfInsert() : DxfEntity(DxfKind::Insert) {}
  std::int32_t attributes_follow = 0;  // 66
  std::string block;                   // 2
  double insertion[3] = {0, 0, 0};
  double scale[3] = {1, 1, 1};         // 41, 42, 43
  double rotation = 0;                 // 50
  std::int32_t columns = 1;            // 70
  std::int32_t rows = 1;               // 71
  double column_spacing = 0;           // 44
  double row_spacing = 0;              // 45
  std::string material;
};

struct DxfVertex : DxfEntity {
  DxfVertex() : DxfEntity(DxfKind::Vertex) {}
  double location[3] = {0, 0, 0};
  double start_width = 0;  // 40
  double end_width = 0;    // 41
  double bulge = 0;        // 42
  std::int32_t flags = 0;  // 70
  double tangent = 0;      // 50
  std::int32_t index[4] = {0, 0, 0, 0};  // 71 to 74
};

// Polyline flags and vertex flags.
constexpr std::int32_t kDxfPolyClosed = 1;
constexpr std::int32_t kDxfPoly3d = 8;
constexpr std::int32_t kDxfPolyMesh = 16;
constexpr std::int32_t kDxfPolyface = 64;
constexpr std::int32_t kDxfVertex3d = 32;
constexpr std::int32_t kDxfVertexMesh = 64;
constexpr std::int32_t kDxfVertexFace = 128;

struct DxfPolyline : DxfEntity {
  DxfPolyline() : DxfEntity(DxfKind::Polyline) {}
  std::int32_t vertices_follow = 1;  // 66
  std::int32_t flags = 0;            // 70
  double start_width = 0;            // 40
  double end_width = 0;              // 41
  std::int32_t m_count = 0;          // 71
  std::int32_t n_count = 0;          // 72
  std::int32_t m_density = 0;        // 73
  std::int32_t n_density = 0;        // 74
  std::int32_t surface_type = 0;     // 75
  std::deque<std::unique_ptr<DxfVertex>> vertices;  // chain order
  std::string material;
};

struct DxfFace : DxfEntity {
  DxfFace() : DxfEntity(DxfKind::Face3d) {}
  double corner[4][3] = {};
  std::int32_t invisible_edges = 0;  // 70
  std::string material;
};

// DIMENSION, SHAPE, VPORT: read and dropped, never written by the export.
struct DxfOtherEntity : DxfEntity {
  explicit DxfOtherEntity(DxfKind k) : DxfEntity(k) {}
};

// Constructors with the start values; null when memory is exhausted.
std::unique_ptr<DxfLine> new_dxf_line();
std::unique_ptr<DxfPoint> new_dxf_point();
std::unique_ptr<DxfCircle> new_dxf_circle();
std::unique_ptr<DxfArc> new_dxf_arc();
std::unique_ptr<DxfQuad> new_dxf_trace();
std::unique_ptr<DxfQuad> new_dxf_solid();
std::unique_ptr<DxfText> new_dxf_text();
std::unique_ptr<DxfAttdef> new_dxf_attdef();
std::unique_ptr<DxfAttrib> new_dxf_attrib();
std::unique_ptr<DxfInsert> new_dxf_insert();
std::unique_ptr<DxfPolyline> new_dxf_polyline();
std::unique_ptr<DxfVertex> new_dxf_vertex();
std::unique_ptr<DxfFace> new_dxf_3d_face();
std::unique_ptr<DxfOtherEntity> new_dxf_other(DxfKind kind);

// Frees a chain of any kinds with their texts and chains, leaving it empty.
void free_dxf_entities(DxfEntityList& chain);

struct DxfLinetype {
  std::string name;         // 2
  std::string description;  // 3
  std::int32_t flags = 0;   // 70
  std::int32_t alignment = 0;   // 72
  std::int32_t dash_count = 0;  // 73
  double pattern_length = 0;    // 40
  std::vector<double> dashes;   // 49, file order
};

struct DxfLayer {
  std::string name;          // 2
  std::int32_t flags = 0;    // 70
  std::int32_t colour = 0;   // 62
  std::string linetype;      // 6
};

// An entry of the STYLE, VIEW, APPID, DIMSTYLE, UCS and VPORT tables.
struct DxfTableEntry {
  std::string name;         // 2
  std::int32_t flags = 0;   // 70
};

struct DxfBlock {
  std::string name;          // 2
  std::int32_t flags = 0;    // 70
  std::string layer;         // 8
  std::string linetype;      // 6
  double base[3] = {0, 0, 0};
  DxfEntityList entities;    // the last one read first
};

struct DxfLight {
  int number = 0;
  double position[3] = {0, 0, 0};
  double colour[3] = {0, 0, 0};
  double weight = 0;
};

struct DxfMaterial {
  std::string name;
  double colour[3] = {0, 0, 0};  // properties 1 to 3
  double props[5] = {0, 0, 0, 0, 0};  // properties 4 to 8
  double mirror_switch = 0;   // property 12
  double mirror = 0;          // property 13
  double transparency_switch = 0;  // property 9
  double transparency[2] = {0, 0}; // properties 10 and 11
};

// One group of the reader per DXF layer (filled by the import).
struct DxfLayerGroup {
  std::string name;
  std::vector<std::int32_t> records;
};

std::unique_ptr<DxfLinetype> new_dxf_linetype();
std::unique_ptr<DxfLayer> new_dxf_layer();
// Appends an empty dash (0) to the linetype; false when memory is exhausted.
bool new_dxf_dash(DxfLinetype& linetype);

template <class T>
using DxfList = std::deque<std::unique_ptr<T>>;  // newest first

// The program-wide lists, each newest first.
struct DxfLists {
  DxfList<DxfLinetype> linetypes;
  DxfList<DxfLayer> layers;
  DxfList<DxfTableEntry> styles;
  DxfList<DxfTableEntry> views;
  DxfList<DxfTableEntry> appids;
  DxfList<DxfTableEntry> dimstyles;
  DxfList<DxfTableEntry> ucs;
  DxfList<DxfTableEntry> vports;
  DxfList<DxfLight> lights;
  DxfList<DxfMaterial> materials;
  DxfList<DxfBlock> blocks;
  DxfEntityList entities;  // the writer's entity list
  DxfList<DxfLayerGroup> layer_groups;
};
DxfLists& dxf_lists();

// Exact name search; a missed layer name is kept (dxf_missing_names).
DxfLinetype* find_dxf_linetype(std::string_view name);
DxfLayer* find_dxf_layer(std::string_view name);
// The layer names searched for in vain since the last
// dxf_missing_names_clear, each once, in the order first missed.
const std::vector<std::string>& dxf_missing_names();
void dxf_missing_names_clear();
// Exact name search, no message.
DxfBlock* find_dxf_block(std::string_view name);
DxfMaterial* find_dxf_material(std::string_view name);

// Frees the eight table lists, the blocks, the entity list and the layer
// groups.
void free_dxf_tables();
void free_dxf_lights();
void free_dxf_materials();
