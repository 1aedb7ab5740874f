// surfopbench's blend and trim operations on the first two surfaces of the
// shell, their dialogs answered by the values given:
//   blend:R        Rolling Ball Blend of radius R, the second surface picked,
//                  the sides as shown; count blends
//   multiblend:R   Multiple Blend of radius R on the first surface (normals
//                  confirmed, "Invert selected surface?" No); count blends
//   union          Union All/All (orientation confirmed); count trimmed
// and the binary STL of the surfaces they made or trimmed, triangulated as
// Triangulate does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Whether op is one of these.
bool is_blend_op(const std::string& op);
// Runs the operation; 2 for bad values, else 0 when it answered a record, 1
// when not. *made gets the model offsets of the surfaces it made (blends) or
// trimmed (union).
int run_blend_op(const std::string& op, const std::vector<double>& values, int32_t* shell,
                 std::vector<std::ptrdiff_t>* made);
// The surfaces at those offsets triangulated into one binary STL; false when
// nothing was triangulated or the file could not be written.
bool write_made_stl(const std::vector<std::ptrdiff_t>& made, const std::filesystem::path& out);
