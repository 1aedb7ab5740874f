// An STL file read into a triangle list.
#pragma once

#include <string>

struct MeshContext;
struct TriCell;

// Reads the file (format STL_FORMAT_BINARY, _TEXT or _DETECT) into *list,
// its triangle count into *count, growing box; false with the reason in
// *error ("cannot open", "no more memory" or the stream's error).
bool read_stl_file_list(const std::string& path, int format, TriCell** list, int* count, float* box,
                        MeshContext* ctx, std::string* error);
