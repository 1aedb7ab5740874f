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
// record; else the record itself. 1, or 0 when memory runs out or a mesh
// cannot be walked.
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
