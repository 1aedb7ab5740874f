// Triangle-mesh sections of model files and of the exchange files of the
// external tools: the section services of the exchange formats.
//
// The records are those of mesh/exchange.h; these functions number the
// triangle models of a model and write and read one section's parts.
#pragma once

#include <cstdint>
#include <filesystem>

#include "mesh/exchange.h"

struct MeshContext;

// For a ROOT: numbers its ICKTXT children that hold a mesh context 1, 2, 3 ...
// in order, writing the number into the group's header word 28 and the
// context's mesh_number; children without a context get 0 in word 28. Any
// other record is left alone.
void number_mesh_groups(int32_t* rec);

// The 100-byte mesh section header (V, T and the context's mesh_number; 0
// without a context), the vertex and triangle block headers. 1, 0 when the
// write fails.
int write_mesh_group_header(ByteSink& out, uint32_t v, uint32_t t, const MeshContext* ctx);
int write_mesh_vertex_header(ByteSink& out, uint32_t v);
int write_mesh_triangle_header(ByteSink& out, uint32_t t);
// The 12-byte vertex record.
int write_mesh_vertex_record(ByteSink& out, const MeshVertex* v);
// The 80-byte triangle record; with `reverse` as the triangle reads after
// toptri_flip(1, 2) (corners 1 and 2, the neighbours across edges 0 and 2,
// the (u, v) pairs and colours of corners 1 and 2 exchanged; status as the
// flip leaves it); with no_neighbours -1 in every neighbour field.
int write_mesh_triangle_record(ByteSink& out, TopoTriangle* t, int reverse, int no_neighbours);

// Fills a new triangle from an 80-byte record and the vertex table of its
// section. 1; 0 when memory runs out or a vertex number is outside the table.
int read_mesh_triangle_record(const unsigned char record[EXCHANGE_TRIANGLE_BYTES], TopoTriangle* t,
                       MeshVertex* const* vertices, std::size_t count);
// Links the triangles of a section read by their neighbour numbers.
int resolve_mesh_neighbours(SectionTriangles& s);
// Adds the triangles, in table order, to *list as new records; with box and
// mark_loaded, as append_read_triangles (mesh/exchange.h) does with them.
int register_mesh_triangles(SectionTriangles& s, TriCell** list, int* count, MeshContext* ctx,
                          float* box = nullptr, bool mark_loaded = true);

// Appends the list to the file as one mesh section (tri_exchange_write).
int write_triangle_list_file(TriCell* list, const std::filesystem::path& path, int flip,
                             int no_neighbours);
