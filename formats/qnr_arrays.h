// The QNR conversion arrays: the one program-wide set of tables through which
// model records become a QNR file and a QNR file becomes records. One
// conversion runs at a time.
//
// The block tables live from the start of one read or write to its end. The
// kept memos outlive conversions (they go into every QNR file written until
// the next Open reads a file); the kept scale data of the printing program's
// return protocol stay until the next Open (an Insert keeps both).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/qnr_library.h"
#include "util/unfilled_vector.h"

struct QnrVertex {
  float x = 0, y = 0, z = 0;
  uint8_t rgb[3] = {0, 0, 0};
  int32_t texvindex = -1;
};

struct QnrFace {
  int32_t v[3] = {0, 0, 0};
  uint8_t rgb[9] = {};  // R, G, B of corner 0, 1, 2 (one colour: the first three)
  int32_t texfindex = -1;
};

// One per face, in face order; memo 12992 holds them as 36-byte records:
// icktxt, surface, tex_index, nind[3], id (i32 each), then the 8 status bytes.
struct QnrFaceExtension {
  int32_t icktxt = 0;     // number of the face's ICKTXT group, from 1
  int32_t surface = 0;    // surface number of the triangle
  int32_t tex_index = -1;
  int32_t nind[3] = {-1, -1, -1};  // output numbers of the neighbours, -1 none
  int32_t id = 0;          // running id
  uint8_t status[8] = {};
};
inline constexpr std::size_t kQnrFaceExtensionBytes = 36;

struct QnrTexture {
  int32_t texindex = -1;
  std::string name;
  int32_t width = 0, height = 0;
  uint8_t flag_a = 0, flag_b = 0;
  int32_t bytes_per_pixel = 4;
  std::vector<uint8_t> pixels;
  float umin = 0, umax = 0, vmin = 0, vmax = 0, uspan = 0, vspan = 0;
};

struct QnrTexVertex {
  int32_t texture = -1;
  float u = 0, v = 0;
};

struct QnrTexFace {
  int32_t texture = -1;
  float s[3] = {}, t[3] = {};
};

struct QnrMemo {
  int32_t code = 0;
  std::vector<uint8_t> bytes;
};

struct QnrNamePair {
  std::string a, b;
  int32_t value = -1;
};

// The big tables: a resize leaves the new elements unwritten (see
// util/unfilled_vector.h).
using QnrVertexTable = UnfilledVector<QnrVertex>;
using QnrFaceTable = UnfilledVector<QnrFace>;
using QnrExtensionTable = UnfilledVector<QnrFaceExtension>;

inline constexpr int32_t kQnrImageMemo = 12991;
inline constexpr int32_t kQnrExtensionMemo = 12992;

struct QnrArrays {
  QnrVertexTable vertices;
  QnrFaceTable faces;
  QnrExtensionTable extensions;
  std::vector<QnrTexture> textures;
  std::vector<QnrTexVertex> tex_vertices;
  std::vector<QnrTexFace> tex_faces;
  std::vector<QnrMemo> memos;  // kept memos

  // Model image for memo 12991: the model buffer itself or an owned copy.
  const int32_t* image = nullptr;
  std::vector<int32_t> image_copy;

  std::vector<std::pair<int32_t, int32_t>> surface_textures;  // {surface, texture}
  std::vector<QnrNamePair> name_pairs;

  int32_t unit_code = 0;  // program unit code
  int32_t colour_mode = 0;
  int32_t texture_mode = 0;
  int embedded_image = 0;  // the model comes from memo 12991
  int own_creator = 0;     // the last file read was written by this system

  // Kept scale data of the return protocol.
  int coef_kept = 0;
  float kept_coef = 1;
  int transforms_kept = 0;
  CTransform kept_transforms[2];
  int matrix_kept = 0;
  float kept_matrix[12] = {};

  // The transform pair just read (block 62).
  CTransform transforms[2];
  // Conversion matrices (3 x 4, rows) and their inverses; the first is the
  // import conversion matrix.
  float conversion[2][12] = {};
  float inverse[2][12] = {};
};

QnrArrays& qnr_arrays();

// Frees the block tables, name pairs and surface-texture pairs (the memos
// too with free_memos); colour and texture mode return to 0. The image, unit
// code, flags and kept scale data stay.
void qnr_arrays_free(int free_memos);
// Clears the kept scale data (an Open, not an Insert).
void qnr_clear_kept_scale();

void qnr_set_units(int32_t code);
int32_t qnr_get_units();

void qnr_keep_scale_coef(float f);
int qnr_kept_scale_coef(float* f);
void qnr_keep_scale_transforms();
int qnr_kept_scale_transforms();
void qnr_keep_scale_matrix(const float m[12]);
int qnr_kept_scale_matrix(float m[12]);

int qnr_surface_texture_add(int32_t surface, int32_t texture);
int32_t qnr_surface_texture_find(int32_t surface);
void qnr_surface_texture_set_last(int32_t texture);

int qnr_name_pair_add(const char* a, const char* b, int32_t value);
int qnr_name_pair_find(const char* a, const char* b, int32_t* value);

// Both conversion matrices and their inverses to identity.
void qnr_reset_conversion();
// Computes the inverses of both conversion matrices (an affine inverse; a
// singular matrix gives identity).
void qnr_compute_inverses();

// Unit codes: program code to the QNR units of a file, and back by version.
int32_t qnr_units_from_code(int32_t code);
int32_t qnr_code_from_units(int32_t units, int32_t version);

// Progress of a conversion: reports a percentage when it changed, then polls.
// False once the user stopped.
class QnrProgress {
 public:
  bool report(int percent);
  bool stopped() const { return stopped_; }

 private:
  int last_ = -1;
  bool stopped_ = false;
};
