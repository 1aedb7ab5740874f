// Triangles of mesh groups collected into one triangle list, a tool's STL
// result read back as records, the polygon normal of the triangle drawing and
// that drawing's last-colour cache.
//
// Triangle models live in ICKTXT groups whose mesh context holds the
// triangles; an ICSURF object of such a group is one shell of that mesh (its
// header word 34). A collection advances the context's visit stamp first, so
// each triangle is listed once. The list's cells hold their own references:
// release it with trilist_free (any of the contexts will do; the triangles
// stay in their trees).
#pragma once

#include <cstdint>
#include <filesystem>

struct TriCell;
struct TextureSpaces;

// Appends the triangles of entity to *list and adds them to *count: for the
// ROOT those of every ICKTXT child with a mesh context, for an ICKTXT group
// its own, for an ICSURF object of an ICKTXT group those of its shell (and
// *shell_flag becomes 1); anything else, or null, appends nothing. 1; 0 when
// the kernel runs out of memory (what was listed stays listed). shell_flag
// may be null.
int icktxt_collect_triangles(int32_t* entity, TriCell** list, int* count, int* shell_flag);

// The same over n entries in order: entities, or with nodes set ModelNode*
// whose entities are taken. A GROUP first adds to textures the texture
// spaces that follow its mesh objects, then, when it is an ICKTXT group, all
// its triangles; an ICSURF object adds the texture spaces that follow it and
// its shell. Other entries are passed over. A failure stops the walk; the
// answer is 1 in every case. textures and shell_flag may be null.
int icktxt_collect_triangles_array(void* const* entries, int n, int nodes, TriCell** list,
                                   int* count, TextureSpaces* textures, int* shell_flag);

// Reads a tool's STL result file (text when its start shows a text STL,
// else binary) into work_buffer as a GROUP holding one POLYHD of FACE
// records; *words gets the datalen of that group. 1; 0 after "Unable to open
// the file '<path>'." when it does not open or read.
int stl_read_result(const std::filesystem::path& path, int32_t* words);

// The unit normal of a polygon of n float points (Newell's method, each
// product in double precision): the zero vector when it has no area. 1.
int polygon_normal(int n, const float* points, float normal[3]);

// The triangle drawing's last colour (three components; -1 none yet).
extern float draw_colour_cache[3];
// Forgets the last colour: all three components become -1.
void draw_colour_cache_reset();
