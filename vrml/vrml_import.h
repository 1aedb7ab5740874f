// The conversion context of the VRML import: the record tree the converters
// append to (the VRML list, one ROOT), the object receiving shapes, the open
// triangle mesh of that object and the end report, for the duration of one
// read_vrml_file; and the services the import gets from above at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

struct TriCell;

// Services of higher libraries, installed at start-up (none by default: no
// textures are attached and no primitive file is read).
struct VrmlImportHooks {
  // Inserts a TEXTURE_SPACE record right after object (a record of the tree
  // rooted at buffer, which has room for it) naming a copy of the image in
  // the texture cache, with a texture area spanning a_from..a_to by
  // b_from..b_to; the words added (0: nothing added).
  int (*attach_texture_space)(int32_t* object, int32_t* buffer, const std::filesystem::path& image,
                              float a_from, float a_to, float b_from, float b_to) = nullptr;
  // Reads a native model file with its meshes into the work buffer; the work
  // buffer, or null when it cannot be read.
  int32_t* (*read_model_file_aux)(const std::filesystem::path& path) = nullptr;
  // The texture id the next texture space will get.
  int32_t (*next_texture_id)() = nullptr;
  // Whether the file decodes as an image of the texture readers.
  bool (*image_file_readable)(const std::filesystem::path& path) = nullptr;
  // The front-face display colour, the colour of primitives without material
  // (1, 0.5, 1 when not installed).
  void (*front_colour)(float rgb[3]) = nullptr;
};
VrmlImportHooks& vrml_import_hooks();

// Text 41600, ending an import whose sizes exceed the memory.
inline constexpr const char* kVrmlMemoryEnd = "Memory end while inputting VRML";

// Thrown inside the import when memory runs out; the import ends with 41600.
struct VrmlMemoryEnd : std::runtime_error {
  VrmlMemoryEnd() : std::runtime_error(kVrmlMemoryEnd) {}
};

struct VrmlContext {
  std::vector<int32_t> list;           // the VRML list; its size is its capacity
  std::ptrdiff_t current_object = -1;  // word offset of the object receiving shapes, -1 none
  TriCell* triangles = nullptr;        // triangles of the current object since it began
  int32_t triangle_count = 0;
  float object_box[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
  std::vector<std::string> missing_textures;  // in the order met
  int64_t skipped_faces = 0;           // faces with an index outside its list
  int skipped_face_sets = 0;           // face sets that lost faces so
  std::filesystem::path folder;        // the folder of the file being read
  std::vector<int32_t> contexts;       // mesh context handles made by this import
  bool active = false;

  // Back to the start of an import (capacity words, a fresh ROOT).
  void reset(std::size_t capacity);
  // Releases the list and the triangle cells.
  void clear();
  int32_t* root() { return list.data(); }
  int32_t* current() { return current_object < 0 ? nullptr : list.data() + current_object; }
  // Words the ROOT's tree uses.
  std::size_t used() const;
  // The room rule: grows the list for n more words (exclusive: grow when
  // used + n >= capacity; otherwise when it exceeds it). Throws VrmlMemoryEnd.
  void make_room(std::size_t n, bool exclusive);
  // Appends a copy of rec at the end of the ROOT (as a new object) and makes
  // it the current object; room must have been made.
  int32_t* append_object(const int32_t* rec);
  // Appends a copy of rec as the last child of the current object.
  int32_t* append_to_current(const int32_t* rec);
};

VrmlContext& vrml_context();

// Running number of converted face sets (never reset).
extern int32_t vrml_shape_number;
// When not 0 a missing texture file is offered to the user for replacement.
extern int vrml_ask_missing_images;
// "Retriangulate trims" of the open dialog: face sets are taken as not convex.
extern int vrml_nonconvex_option;

// Closes the open mesh of the current object: builds the spatial tree of its
// mesh context over the triangles added since the object began. Throws
// VrmlMemoryEnd when the tree cannot be built.
void vrml_finish_mesh_object();
// The box of the listed triangles, each triangle's own box recomputed and
// widened by the point tolerance, the whole widened once more.
void vrml_triangle_list_box(TriCell* list, float box[6]);
// The colour of a MATERIAL record (its MATPROP list's first three values).
void vrml_material_colour(const int32_t* material, float* r, float* g, float* b);

// A texture file named by the file: an existing file in the folder of the
// file being read, then in the texture cache, that decodes as an image;
// absolute names, names with "..", URLs and names that are no plain path
// give empty.
std::filesystem::path vrml_find_texture_file(const std::string& name);
