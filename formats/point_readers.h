// Nastran bulk data (GRID points and CTRIA3 triangles) and XYZ point lists.
//
// Nastran: small-field cards only, each field 8 columns wide; a GRID's
// coordinate system (CP) is honoured when 0 or blank, other systems are read
// as the basic one and reported once; implicit exponents ("1.5-3") are read.
// Free-field (comma) and large-field ("GRID*") cards are counted, not read.
// XYZ: one point a line, "label number label number label number"; lines
// beginning with '!' are comments.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct NastranGrid {
  int32_t id = 0;
  float x = 0, y = 0, z = 0;
};

struct NastranTria {
  int32_t element = 0, property = 0;
  int32_t grid[3] = {0, 0, 0};
};

struct NastranData {
  std::vector<NastranGrid> grids;
  std::vector<NastranTria> trias;
  long long free_field = 0;   // GRID or CTRIA3 cards in free-field form
  long long large_field = 0;  // GRID or CTRIA3 cards in large-field form
  long long bad_cards = 0;    // GRID or CTRIA3 cards whose fields do not scan
  bool other_cp = false;      // a GRID in a coordinate system other than 0
};

// Kind of a card line: 1 GRID, 2 CTRIA3, 3 anything else.
enum NastranKind { kNastranGrid = 1, kNastranTria = 2, kNastranOther = 3 };

// Reads one card line into the data (appending to its lists); answers its kind.
int read_nastran_line(std::string_view line, NastranData& data);

// A small-field real: blank is 0, "1.5-3" is 1.5E-3, 'D' exponents read.
// False when the field does not scan or is not a finite float.
bool nastran_real(std::string_view field, float* out);

// Reads the file into data; progress moves as lines are read. 0 when the
// file does not open, on an input error or when the user stopped; the
// entries read before stay in data.
int read_nastran_data(const std::filesystem::path& path, NastranData& data, bool* stopped);

// The triangles as a GROUP holding one POLYHD of FACE records in the work
// buffer; a corner whose GRID id is missing lies at the origin, and the
// first GRID of an id wins. Answers the number of faces.
long long nastran_to_model(const NastranData& data);

// Reads the file into a mesh group in the work buffer; 1 when triangles
// were read, else 0 after a box saying why.
int read_nastran_deck(const std::filesystem::path& path);

// One XYZ line: false for a comment, a blank line or a line that does not scan.
bool xyz_line_point(std::string_view line, float p[3]);

struct XyzRead {
  std::vector<float> points;  // x, y, z
  long long skipped = 0;      // lines that did not scan
  bool opened = false;
};

// Reads the points of the file; false when it does not open or on an input error.
bool read_xyz_points(const std::filesystem::path& path, XyzRead& out);

// The group "Points" of crosses (three records a point) built in the work
// buffer and appended to the model; answers the model's copy, or null.
int32_t* xyz_to_model(const std::vector<float>& points);

// Reads the file and appends its "Points" group; 1 when read, else 0 after
// a box saying why.
int read_xyz_list(const std::filesystem::path& path);
