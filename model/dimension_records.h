// Dimension records: the measures and annotations placed on the model (point
// values, distances, angles, radii, mark-ups, the model information label),
// kept in the model tree so that they are saved and undone with it.
//
// They are the children of one GROUP record (NODE, DIMENSIONING) named
// "DIMENS" under the model ROOT. A record has a 99-word header with subtype
// DIMENSION and its kind (DIM_POINT .. DIM_MODELINFO) as list type; its data
// words are the image of the kind's data block below: floats one per word,
// the text as 256 bytes, NUL-terminated. Bit value 2 of the header's flag
// byte hides the record.
//
// The operations copy the fields a mask names:
//   kind        1       2     4        8        0x10        0x20        0x40        0x80
//   point       vector  text  point    -        -           -           -           -
//   distance    vector  text  point 0  point 1  points 2,3  points 4,5  points 6,7  -
//   angle       vector  text  point 0  point 1  point 2     points 3,4  points 5,6  point 7
//   radius      vector  text  point 0  point 1  point 2     point 3     points 4,5  -
//   annotation  vector  text  point    -        -           -           -           -
//   model info  point   text  -        -        -           -           -           -
// Texts are cut at 255 characters both ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::size_t kDimTextBytes = 256;  // 255 characters and the NUL

struct DimPointData {
  float point[3];
  float vector[3];
  char text[kDimTextBytes];
};
using DimAnnotationData = DimPointData;

struct DimDistanceData {
  float points[8][3];
  float vector[3];
  char text[kDimTextBytes];
};
using DimAngleData = DimDistanceData;

struct DimRadiusData {
  float points[6][3];
  float vector[3];
  char text[kDimTextBytes];
};

struct DimModelInfoData {
  float point[3];
  char text[kDimTextBytes];
};

// Copies at most 255 characters of text into a block's text field and
// terminates it; the rest of the field becomes 0.
void set_dim_text(char (&field)[kDimTextBytes], std::string_view text);

// The first child of the model ROOT with subtype DIMENSIONING; with create
// set and none there, an empty one named "DIMENS" is appended as the ROOT's
// last child. Null without a model or when the model buffer cannot grow.
int32_t* get_dimensioning_list(int create);

// A new record of the kind with the masked fields of the block (the others
// 0). With a null root it goes at the end of the model's dimensioning list
// (made when missing); with a root, at the end of that root's first child (a
// ROOT of another buffer whose first child is its dimensioning list; the
// caller has made room there). Answers the record, or null when it could not
// be added.
int32_t* add_dim_point(int32_t* root, const DimPointData& data, int mask);
int32_t* add_dim_distance(int32_t* root, const DimDistanceData& data, int mask);
int32_t* add_dim_angle(int32_t* root, const DimAngleData& data, int mask);
int32_t* add_dim_radius(int32_t* root, const DimRadiusData& data, int mask);
int32_t* add_dim_annotation(int32_t* root, const DimAnnotationData& data, int mask);
int32_t* add_dim_modelinfo(int32_t* root, const DimModelInfoData& data, int mask);

// The masked fields from the block into the record, and back. 1, or 0 when
// the record is null, not a dimension record of that kind, or shorter than
// the kind's data.
int set_dim_point_data(int32_t* rec, const DimPointData& data, int mask);
int set_dim_distance_data(int32_t* rec, const DimDistanceData& data, int mask);
int set_dim_angle_data(int32_t* rec, const DimAngleData& data, int mask);
int set_dim_radius_data(int32_t* rec, const DimRadiusData& data, int mask);
int set_dim_annotation_data(int32_t* rec, const DimAnnotationData& data, int mask);
int set_dim_modelinfo_data(int32_t* rec, const DimModelInfoData& data, int mask);
int get_dim_point_data(const int32_t* rec, DimPointData& data, int mask);
int get_dim_distance_data(const int32_t* rec, DimDistanceData& data, int mask);
int get_dim_angle_data(const int32_t* rec, DimAngleData& data, int mask);
int get_dim_radius_data(const int32_t* rec, DimRadiusData& data, int mask);
int get_dim_annotation_data(const int32_t* rec, DimAnnotationData& data, int mask);
int get_dim_modelinfo_data(const int32_t* rec, DimModelInfoData& data, int mask);

// Removes a dimension record, a child of list (null: the model's
// dimensioning list), from the tree that holds the list. Answers the words
// removed (headlen + datalen), or 0 when refused: a null record, no list, a
// record that is not a child of the list or not a DIMENSION. The caller moves
// the model nodes behind the removed words (model_nodes_shift_pointers) by
// minus the answer.
int delete_dimension(int32_t* list, int32_t* rec);
// Removes the list (null: the model's dimensioning list) from the model ROOT;
// *size (may be null) gets its headlen + datalen. Answers the list's former
// address, or null (size 0) when there is no such child of the ROOT.
int32_t* delete_dimensioning_list(int32_t* list, int32_t* size);

// visible 0 hides the record, any other value shows it. 0 for a null record.
int set_dimension_visible(int32_t* rec, int visible);
// 1 when shown; 0 when hidden or for a null record.
int dimension_visible(const int32_t* rec);

// Kind numbers of the view's dialogs, by record kind.
enum DimensionKind : int {
  kDimKindPoint = 1,
  kDimKindDistance = 2,
  kDimKindRadius = 3,
  kDimKindAngle = 4,
  kDimKindAnnotation = 5,
  kDimKindModelInfo = 6,
};

// The record's text (at most 255 characters) into text. 1, or 0 for a null
// record or one that is not a DIMENSION of the six kinds (text left as is).
int get_dimension_text(const int32_t* rec, std::string& text);
// The text position and the reference point of the record: the point of a
// point or mark-up, the first point of a distance's 0x40 pair, an angle's
// point 1, the first point of a radius's 0x20 pair, the text position again
// for the model information. Answers 1 for point, distance, angle and radius,
// the attachment for a mark-up, 0 for the model information and others.
int get_dimension_points(const int32_t* rec, float text_pos[3], float ref_point[3]);
// The kind number above; 0 for a null record or any other record.
int dimension_kind(const int32_t* rec);
// 0 for other records and the model information; a mark-up's attachment; 1
// for the other kinds.
int dimension_has_point(const int32_t* rec);
// A mark-up is attached to its point while bit value 1 of the flag byte is
// clear. Only DIMENSION records change; answers 1 when it changed one.
int set_annotation_attached(int32_t* rec, int attached);
// A radius shown as an arc: bit value 8 of the flag byte of a radius record.
// Setting answers 1 when it changed a radius record, 0 for any other record.
int set_dimension_arc_flag(int32_t* rec, int arc);
int dimension_arc_flag(const int32_t* rec);
// Extends box (min x, y, z, max x, y, z) by the text positions of the
// records below rec (null: the model's dimensioning list) or of rec itself.
// 0 when there is nothing to visit or a record is of an unknown kind.
int extend_box_by_dimensions(const int32_t* rec, float box[6]);
// Counts the DIMENSIONING children of the model ROOT into *count (may be
// null); answers the second such list when there is more than one, else null.
int32_t* count_dimensioning_lists(int* count);
// Whether the model had a DIMENSIONING list at the last count.
int dimensioning_present();

// The keep switch: measured dimension records are also kept in a list.
// Setting answers the previous value; setting 0 frees the kept list.
int set_keep_dimensions(int value);
int get_keep_dimensions();
// Appends a copy of a record to the kept list (only while the switch is on).
void keep_dimension(const int32_t* rec);
// The kept list's words and their number.
const int32_t* kept_dimensions(std::size_t* words);
void free_kept_dimensions();

// The text (cut at 255 characters) and the text position of a record of any
// of the six kinds. 1, or 0 for another record.
int set_dimension_text(int32_t* rec, std::string_view text);
int set_dimension_text_position(int32_t* rec, const float pos[3]);
