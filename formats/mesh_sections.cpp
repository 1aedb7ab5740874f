#include "formats/mesh_sections.h"

#include "core/header_fields.h"
#include "core/records.h"
#include "mesh/mesh_context.h"
#include "mesh/triquery.h"

void number_mesh_groups(int32_t* rec) {
  if (!rec || rec_subtype(rec) != ROOT) return;
  int32_t next = 0;
  rec_for_each_child(rec, [&](int32_t* g) {
    if (rec_subtype(g) != ICKTXT) return true;
    MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(g));
    if (ctx) {
      set_record_word28(g, ++next);
      ctx->mesh_number = next;
    } else {
      set_record_word28(g, 0);
    }
    return true;
  });
}

int write_mesh_group_header(ByteSink& out, uint32_t v, uint32_t t, const MeshContext* ctx) {
  return write_mesh_section_header(out, v, t, ctx ? ctx->mesh_number : 0);
}

int write_mesh_vertex_header(ByteSink& out, uint32_t v) { return write_vertex_block_header(out, v); }

int write_mesh_triangle_header(ByteSink& out, uint32_t t) {
  return write_triangle_block_header(out, t);
}

int write_mesh_vertex_record(ByteSink& out, const MeshVertex* v) { return write_exchange_vertex(out, v); }

int write_mesh_triangle_record(ByteSink& out, TopoTriangle* t, int reverse, int no_neighbours) {
  if (!reverse) return write_exchange_triangle(out, t, no_neighbours);
  toptri_flip(t, 1, 2);
  const int r = write_exchange_triangle(out, t, no_neighbours);
  toptri_flip(t, 1, 2);
  return r;
}

int read_mesh_triangle_record(const unsigned char record[EXCHANGE_TRIANGLE_BYTES], TopoTriangle* t,
                       MeshVertex* const* vertices, std::size_t count) {
  return fill_triangle_from_record(decode_exchange_triangle(record), t, vertices, count);
}

int resolve_mesh_neighbours(SectionTriangles& s) {
  link_record_neighbours(s);
  return 1;
}

int register_mesh_triangles(SectionTriangles& s, TriCell** list, int* count, MeshContext* ctx,
                          float* box, bool mark_loaded) {
  return append_read_triangles(s, list, count, ctx, box, mark_loaded);
}

int write_triangle_list_file(TriCell* list, const std::filesystem::path& path, int flip,
                             int no_neighbours) {
  return tri_exchange_write(list, path, flip, no_neighbours);
}
