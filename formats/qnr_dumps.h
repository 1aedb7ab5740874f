// Diagnostic dumps of a conversion for developers: a model record tree level
// by level (ROOT, groups, objects, subobjects; six lines per record naming
// its kinds through record_type_name) and, after it, the QNR conversion
// arrays (textures, texture faces, vertices, triangles with their face
// extensions). Numbers are printed in the C locale. The numbered file in the
// temporary folder is made by dump_qnr_blocks (model/io/qnr_dump_file.h).
#pragma once

#include <cstdint>
#include <cstdio>

// The tree under a ROOT record. 1 when written; 0 without a file, for a
// record that is not a ROOT (nothing written) or when a write failed.
int dump_record_tree(std::FILE* file, const int32_t* record);
// The tree (empty for a record that is not a ROOT) and then the block part
// from qnr_arrays(). 1 when every write succeeded.
int write_qnr_dump(std::FILE* file, const int32_t* root);
