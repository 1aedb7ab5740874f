// The QNR file reader: a QNR file as records in the work buffer, for the file
// dispatcher to merge. Versions up to 2 and version 3 and later have their
// own block readers; the records come from the model image of memo 12991
// when a file of this system carries one, else from the blocks
// (formats/qnr_build.h). Texture images of the file go into the texture cache
// as PNG files, under their base names made unique; never beside the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// 1 when the work buffer holds the new model, 0 otherwise (one box naming the
// file and why, except for a version-0 file and a stop: the system's reason
// when the file does not open or read, memory, or damage). A damaged or cut
// file, one whose numbers name no element of their tables, one with two
// blocks of one kind (two vertex blocks, two face blocks, ...) or one without
// a triangle (its header alone) is refused. Blocks of types the reader does
// not know are moved past by their size, empty ones too.
int read_qnr_model(const std::filesystem::path& path);
// 1 when the last read_qnr_model took the model this system embedded in the
// file (memo 12991): its groups keep their names, kinds, colours and units.
int qnr_read_took_embedded_model();
// The file's version, 0 on error (a box names the file and why).
int read_qnr_file_version(const std::filesystem::path& path);
// The block readers; 1, or 0 when the file does not open, is damaged or
// memory runs out.
int read_qnr_file_v2(const std::filesystem::path& path);
int read_qnr_file(const std::filesystem::path& path);

// Set by the document while File > Insert reads: the memos and scale data
// kept from the open model's file stay. Any other read (an Open) clears them.
extern int qnr_insert_reading;

// Stores RGBA pixels as a PNG file in the texture cache under a base name and
// answers the stored file's name (empty on failure). Installed by the texture
// library; without it textures keep their names and no file is written.
using QnrTextureStore = std::string (*)(const uint8_t* rgba, int width, int height,
                                        const std::string& base_name);
extern QnrTextureStore qnr_texture_store;

// Composes a uniform scaling by the coefficient of a scale block onto the
// first conversion matrix (the import conversion matrix). Installed by the
// model library as the VRML import's transform composer; without it the
// reader scales the matrix itself, to the same result.
using QnrScaleComposer = void (*)(float coef);
extern QnrScaleComposer qnr_compose_import_scale;

// A texture name from a file as a plain base name: the part after the last
// slash or backslash, without control characters; "Texfile" when nothing, "."
// or ".." is left.
std::string qnr_safe_texture_name(const std::string& name);
