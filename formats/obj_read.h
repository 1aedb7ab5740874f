// Wavefront OBJ input: the polygon part of a file ("v" positions and "f"
// faces) as one triangle model.
//
// Lines are read whole and split on any white space; CR-LF ends are taken.
// Face corners are "v", "v/t", "v//n" or "v/t/n": only the vertex index is
// used. A coordinate is the number its token begins with, as the C library
// scans it; a "v" line without three stops the read (an input error). A
// negative index counts back from the last vertex read so far. Faces
// are fanned from their first corner; a face with an index outside the
// vertex list (or one that is not a number) is dropped and the dropped faces
// are reported in one message. Normals, texture coordinates, materials and
// groups are not read: every face goes into the one object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <vector>

struct ObjData {
  std::vector<float> points;          // x, y, z of every vertex
  std::vector<int32_t> corners;       // 1-based vertex indices; 0 for a bad one
  std::vector<std::size_t> face_end;  // end of each face in corners
  int32_t groups = 0;                 // "g" lines read
  std::size_t triangles = 0;          // triangles the faces fan into
  bool input_error = false;           // a "v" line that did not scan stopped the read
  std::size_t vertex_count() const { return points.size() / 3; }
};

// Reads every line of the stream into out. percent (when given) is called
// with the whole percentage of total_bytes read, each time it grows; reading
// stops when it answers false (answer false then).
using ObjProgressFn = bool (*)(int percent, void* data);
bool obj_read_stream(std::istream& in, ObjData& out, std::uint64_t total_bytes = 0,
                     ObjProgressFn percent = nullptr, void* data = nullptr);

// The triangles of the faces that refer to existing vertices only, as 0-based
// vertex indices; *dropped (when given) counts the faces left out.
std::vector<uint32_t> obj_triangles(const ObjData& data, std::size_t* dropped = nullptr);

// Builds the triangle-model group (ICKTXT) with one ICSURF object and its mesh
// context in the work buffer. 1, or 0 when memory runs out or no triangle
// remains.
int obj_to_model(const ObjData& data, std::size_t* dropped = nullptr);

struct MeshContext;
// The triangle-model group (ICKTXT) of the context with its one ICSURF
// object, at the start of the work buffer (made when missing).
int32_t* mesh_group_in_work_buffer(MeshContext* ctx);

// Reads an OBJ file into the work buffer, with the progress window: 1 when a
// model was built (also after an input error, with a box saying so); 0 after a
// box saying why (not opened, no faces, memory) or when the user stopped.
int read_obj_model(const std::filesystem::path& path);
