// The image-to-triangles picture and its relief: one program-wide picture
// (RGBA rows, bottom row first) with an 85 x 92 thumbnail, and the relief
// mesh built from it: a POLYHD of two FACE triangles per pixel square, x the
// column and y the row (one unit a pixel), z = S (1 - L / 255.9) with
// L = 0.299 R + 0.587 G + 0.114 B and S = W * 0.003 * H: dark pixels high.
// A picture whose relief would pass kMaxReliefTriangles triangles or half the
// physical memory is refused with a message and nothing is added. The mesh
// rows are filled in parallel; the result is the same for any thread count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct TextureImage;

inline constexpr int64_t kMaxReliefTriangles = int64_t{16} << 20;
inline constexpr int kReliefThumbWidth = 85, kReliefThumbHeight = 92;

// (W - 1) (H - 1) 2, 0 for a picture less than 2 pixels wide or high.
int64_t relief_triangle_count(int width, int height);
// Bytes of the relief's record.
int64_t relief_record_bytes(int width, int height);
// Whether the relief of a W x H picture may be built: within the triangle
// limit and half the physical memory.
bool relief_size_allowed(int width, int height);
// Height of a pixel of a W x H picture.
float relief_height(const uint8_t* rgba, int width, int height);
// The relief's POLYHD record of a W x H RGBA picture (bottom row first);
// empty when there are no triangles or memory is short.
std::vector<int32_t> build_relief_record(const uint8_t* rgba, int width, int height);
// Inserts the relief record into the model: under the current node's group
// (a new group "Triangles" under the root when there is no current node or
// it is the root), coloured with the first palette colour, its box made
// afresh; the document marked modified, the pick buffers stale and the mesh
// handed to the model tree (view_hooks). The new record, or null when the
// model has no room.
int32_t* add_relief_to_model(const std::vector<int32_t>& record);

// How a record joins the model beside the current node: the new group's
// name (made under the root when there is no current node or it is the
// root), the colour of that group and of the record, and the kinds (header
// word 20) given to a new group and to the record (0: left as they are).
struct GroupInsertRule {
  const char* new_group_name = "Part";
  const float* colour = nullptr;
  int32_t new_group_kind = 0;
  int32_t record_kind = 0;
};
// Appends a copy of the record as the last child of the current node's
// group (a GROUP itself, an OBJECT's parent, a SUBOBJECT's grandparent),
// its box made afresh, the document marked modified, the pick buffers stale
// and the record handed to the model tree (view_hooks). The copy, or null
// when the model has no room.
int32_t* add_record_to_current_group(const int32_t* record, std::size_t words, const GroupInsertRule& rule);

// The picture: loaded from folder/file_name (1), replacing the old one; its
// thumbnail made.
int load_relief_image(const std::filesystem::path& folder, const std::string& file_name);
void free_relief_image();
// 1 and the names when a picture is loaded; else empty names and 0.
int relief_image_name(std::string* folder, std::string* file_name);
int relief_image_info(int* width, int* height, int* kind);
const TextureImage* relief_image();
const TextureImage* relief_thumbnail();
// Builds the relief of the loaded picture into the model (status text per
// row group). 0 without a picture, or refused (message "...", nothing
// added); else 1, with the added object's word offset in *added_at when given.
int relief_from_loaded_image(std::ptrdiff_t* added_at = nullptr);
