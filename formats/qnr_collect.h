// Gathering a model, or a part of it, into the QNR conversion arrays before a
// QNR file is written: the triangle models (ICKTXT groups with a mesh context)
// become vertices, faces, face extensions and texture faces, and a native
// model image is prepared for memo 12991. Only ICKTXT groups give geometry;
// other records reach the file only inside the model image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The targets: `selected` (the records of the selected model nodes in
// selection order) when it holds more than one; else the children of a ROOT
// record; else the record itself. With textures, the textures of every
// target are collected first (qnr_collect_group_textures), so that the model
// image names them by their output names. 1, or 0 when memory runs out or a
// mesh cannot be walked.
int qnr_collect_model(int32_t* record, int with_textures, int with_colours,
                      const std::vector<int32_t*>* selected);

// Sets the model image for memo 12991 (see qnr_arrays): the model buffer
// itself for its ROOT, the record itself for another ROOT, a new ROOT holding
// copies of the selected records (several selected) or of a GROUP-level
// record; none for any other record.
int qnr_prepare_model_image(int32_t* record, const std::vector<int32_t*>* selected);

// Output file name of a texture's source name: the stem (up to the last ".",
// "Texfile" when that is the first character, the whole name without one) +
// ".png"; a name already given in this write gets "%s%03d%s" from 000 on,
// counting on past 999 until a free one. The same source name gets
// the same output name again. Exact, case-sensitive comparisons.
std::string qnr_texture_file_name(const std::string& source);
// Lookups in the name maps; null when absent.
const char* qnr_output_name_of(const std::string& source);
const char* qnr_source_name_of(const std::string& output);
void qnr_clear_name_maps();

// Loads the image of a texture by its source name as RGBA pixels, 4 bytes a
// pixel, bottom row first (as the texture service keeps them); false when it
// is not found or does not load. Installed by the texture library; without
// it no texture image is collected.
using QnrTextureLoad = bool (*)(const std::string& name, int32_t* width, int32_t* height,
                                std::vector<uint8_t>* rgba);
extern QnrTextureLoad qnr_texture_load;

// The textures of an ICKTXT group with a mesh context: for each ICSURF child,
// its texture space (the first TEXTURE_SPACE among the INTERSET2, INTERTMP and
// TEXTURE_SPACE siblings right behind it) and in it the last TEXTURE_BOX but
// the first whose image kind (word 14) is neither -1 nor 2 to 9. The box's
// name (its long name, else its record name) gets an output name, which the
// box carries until qnr_restore_texture_names; the surface is paired with the
// texture space's number; an image loaded once per output name becomes a
// texture entry. 1; 0 when memory runs out.
int qnr_collect_group_textures(int32_t* group);

// The names the collection replaced: remembered (0 for a missing record or
// name), put back (the long name of a TEXTURE_BOX, or the record name) and
// forgotten.
int qnr_remember_texture_name(int32_t* record, const char* name, int long_name);
void qnr_restore_texture_names();
void qnr_forget_texture_names();
