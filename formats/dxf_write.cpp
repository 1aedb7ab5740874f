#include "formats/dxf_write.h"

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "core/file_io.h"
#include "core/record_types.h"
#include "core/records.h"
#include "formats/dxf_export.h"

namespace {

void put_triple(DxfOutput& out, int code, const double v[3]) {
  write_dxf_group(out, code, v[0]);
  write_dxf_group(out, code + 10, v[1]);
  write_dxf_group(out, code + 20, v[2]);
}

void put_material(DxfOutput& out, const std::string& material) {
  if (!material.empty()) write_dxf_group(out, 999, "material " + material);
}

void put_common(DxfOutput& out, const DxfEntity& e) {
  write_dxf_group(out, 0, dxf_kind_name(e.kind));
  write_dxf_group(out, 8, e.layer);
  if (!e.handle.empty()) write_dxf_group(out, 5, e.handle);
  if (!e.linetype.empty()) write_dxf_group(out, 6, e.linetype);
  if (e.elevation != 0) write_dxf_group(out, 38, e.elevation);
  if (e.thickness != 0) write_dxf_group(out, 39, e.thickness);
  if (e.colour != 0) write_dxf_group(out, 62, e.colour);
  if (e.paper_space != 0) write_dxf_group(out, 67, e.paper_space);
  if (e.kind != DxfKind::Face3d &&
      (e.extrusion[0] != 0 || e.extrusion[1] != 0 || e.extrusion[2] < 0))
    put_triple(out, 210, e.extrusion);
}

void write_vertex(DxfOutput& out, const DxfVertex& v) {
  put_common(out, v);
  put_triple(out, 10, v.location);
  if (v.start_width != 0) write_dxf_group(out, 40, v.start_width);
  if (v.end_width != 0) write_dxf_group(out, 41, v.end_width);
  if (v.bulge != 0) write_dxf_group(out, 42, v.bulge);
  if (v.flags != 0) write_dxf_group(out, 70, v.flags);
  if (v.tangent != 0) write_dxf_group(out, 50, v.tangent);
  for (int i = 0; i < 4; ++i)
    if (v.index[i] != 0) write_dxf_group(out, 71 + i, v.index[i]);
}

void write_polyline(DxfOutput& out, const DxfPolyline& p) {
  write_dxf_polyline_head(out, p);
  for (const auto& v : p.vertices)
    if (v) write_vertex(out, *v);
  write_dxf_group(out, 0, "SEQEND");
}

}  // namespace

void write_dxf_polyline_head(DxfOutput& out, const DxfPolyline& p) {
  put_common(out, p);
  write_dxf_group(out, 66, p.vertices_follow);
  if (p.flags != 0) write_dxf_group(out, 70, p.flags);
  if (p.start_width != 0) write_dxf_group(out, 40, p.start_width);
  if (p.end_width != 0) write_dxf_group(out, 41, p.end_width);
  if (p.m_count != 0) write_dxf_group(out, 71, p.m_count);
  if (p.n_count != 0) write_dxf_group(out, 72, p.n_count);
  if (p.m_density != 0) write_dxf_group(out, 73, p.m_density);
  if (p.n_density != 0) write_dxf_group(out, 74, p.n_density);
  if (p.surface_type != 0) write_dxf_group(out, 75, p.surface_type);
  put_material(out, p.material);
}

namespace {

void write_text(DxfOutput& out, const DxfText& t) {
  put_common(out, t);
  put_triple(out, 10, t.insertion);
  write_dxf_group(out, 40, t.height);
  write_dxf_group(out, 1, t.text);
  if (t.rotation != 0) write_dxf_group(out, 50, t.rotation);
  if (t.width_factor != 1) write_dxf_group(out, 41, t.width_factor);
  if (t.oblique != 0) write_dxf_group(out, 51, t.oblique);
  if (!t.style.empty()) write_dxf_group(out, 7, t.style);
  if (t.generation != 0) write_dxf_group(out, 71, t.generation);
  if (t.h_align != 0) {
    write_dxf_group(out, 72, t.h_align);
    put_triple(out, 11, t.align_point);
  }
}

void write_insert(DxfOutput& out, const DxfInsert& i) {
  put_common(out, i);
  write_dxf_group(out, 2, i.block);
  put_triple(out, 10, i.insertion);
  for (int k = 0; k < 3; ++k)
    if (i.scale[k] != 1) write_dxf_group(out, 41 + k, i.scale[k]);
  if (i.rotation != 0) write_dxf_group(out, 50, i.rotation);
  if (i.columns != 1) write_dxf_group(out, 70, i.columns);
  if (i.rows != 1) write_dxf_group(out, 71, i.rows);
  if (i.column_spacing != 0) write_dxf_group(out, 44, i.column_spacing);
  if (i.row_spacing != 0) write_dxf_group(out, 45, i.row_spacing);
}

void write_face(DxfOutput& out, const DxfFace& f) {
  put_common(out, f);
  for (int k = 0; k < 4; ++k) put_triple(out, 10 + k, f.corner[k]);
  if (f.invisible_edges != 0) write_dxf_group(out, 70, f.invisible_edges);
  put_material(out, f.material);
}

template <class T, class Entry>
void write_table(DxfOutput& out, const char* name, const DxfList<T>& list, Entry entry) {
  if (list.empty() || out.failed()) return;
  write_dxf_group(out, 0, "TABLE");
  write_dxf_group(out, 2, name);
  write_dxf_group(out, 70, static_cast<int>(list.size()));
  for (const auto& e : list)
    if (e) entry(out, *e);
  write_dxf_group(out, 0, "ENDTAB");
}

void write_ltype(DxfOutput& out, DxfLinetype& l) {
  l.flags |= 64;
  write_dxf_group(out, 0, "LTYPE");
  write_dxf_group(out, 2, l.name);
  write_dxf_group(out, 70, l.flags);
  write_dxf_group(out, 3, l.description);
  write_dxf_group(out, 72, l.alignment);
  write_dxf_group(out, 73, l.dash_count);
  write_dxf_group(out, 40, l.pattern_length);
  for (const double d : l.dashes) write_dxf_group(out, 49, d);
}

void write_layer(DxfOutput& out, DxfLayer& l) {
  write_dxf_group(out, 0, "LAYER");
  write_dxf_group(out, 2, l.name);
  write_dxf_group(out, 70, l.flags);
  write_dxf_group(out, 62, l.colour);
  write_dxf_group(out, 6, l.linetype);
}

// An entry of the STYLE, VIEW, APPID, DIMSTYLE, UCS or VPORT table.
void write_other_table(DxfOutput& out, const char* name, const DxfList<DxfTableEntry>& list) {
  write_table(out, name, list, [name](DxfOutput& o, DxfTableEntry& e) {
    write_dxf_group(o, 0, name);
    write_dxf_group(o, 2, e.name);
    write_dxf_group(o, 70, e.flags);
  });
}

void begin_section(DxfOutput& out, const char* name) {
  write_dxf_group(out, 0, "SECTION");
  write_dxf_group(out, 2, name);
}

void end_section(DxfOutput& out) { write_dxf_group(out, 0, "ENDSEC"); }

// "HEAD name v1 v2 ..." with three decimals.
std::string comment_text(const char* head, const std::string& name, const double* v, int n) {
  std::string s = std::string(head) + " " + name;
  char buf[64];
  for (int i = 0; i < n; ++i) {
    auto r = std::to_chars(buf, buf + sizeof buf, v[i], std::chars_format::fixed, 3);
    s += ' ';
    s.append(buf, r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - buf) : 0);
  }
  return s;
}

}  // namespace

void write_dxf_comment(DxfOutput& out, std::string_view text) { write_dxf_group(out, 999, text); }

void write_dxf_entity(DxfOutput& out, const DxfEntity& e) {
  if (out.failed()) return;
  switch (e.kind) {
    case DxfKind::Line: {
      const auto& l = static_cast<const DxfLine&>(e);
      put_common(out, l);
      put_triple(out, 10, l.start);
      put_triple(out, 11, l.end);
      put_material(out, l.material);
      break;
    }
    case DxfKind::Arc: {
      const auto& a = static_cast<const DxfArc&>(e);
      put_common(out, a);
      put_triple(out, 10, a.centre);
      write_dxf_group(out, 40, a.radius);
      write_dxf_group(out, 50, a.start_angle);
      write_dxf_group(out, 51, a.end_angle);
      put_material(out, a.material);
      break;
    }
    case DxfKind::Circle: {
      const auto& c = static_cast<const DxfCircle&>(e);
      put_common(out, c);
      put_triple(out, 10, c.centre);
      write_dxf_group(out, 40, c.radius);
      put_material(out, c.material);
      break;
    }
    case DxfKind::Point: {
      const auto& p = static_cast<const DxfPoint&>(e);
      put_common(out, p);
      put_triple(out, 10, p.position);
      break;
    }
    case DxfKind::Text: write_text(out, static_cast<const DxfText&>(e)); break;
    case DxfKind::Insert: write_insert(out, static_cast<const DxfInsert&>(e)); break;
    case DxfKind::Face3d: write_face(out, static_cast<const DxfFace&>(e)); break;
    case DxfKind::Polyline: write_polyline(out, static_cast<const DxfPolyline&>(e)); break;
    case DxfKind::Vertex: write_vertex(out, static_cast<const DxfVertex&>(e)); break;
    default: break;  // the export makes no other kinds
  }
}

void write_dxf_entity_list(DxfOutput& out, const DxfEntityList& list) {
  for (const auto& e : list) {
    if (out.failed()) return;
    if (e) write_dxf_entity(out, *e);
  }
}

void write_dxf_block_begin(DxfOutput& out, const DxfBlock& b) {
  write_dxf_group(out, 0, "BLOCK");
  write_dxf_group(out, 2, b.name);
  write_dxf_group(out, 70, b.flags);
  write_dxf_group(out, 8, b.layer);
  write_dxf_group(out, 6, b.linetype);
  put_triple(out, 10, b.base);
}

void write_dxf_block_end(DxfOutput& out) { write_dxf_group(out, 0, "ENDBLK"); }

void write_dxf_header_section(DxfOutput& out) {
  if (out.failed()) return;
  begin_section(out, "HEADER");
  const auto& rows = dxf_header_table();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const DxfHeaderRow& r = rows[i];
    if (r.name) write_dxf_group(out, 9, r.name);
    const int code = dxf_header_group_code(static_cast<int>(i));
    switch (r.kind) {
      case DxfVarKind::Integer:
      case DxfVarKind::Colour: write_dxf_group(out, code, r.integer); break;
      case DxfVarKind::Real:
      case DxfVarKind::Angle:
      case DxfVarKind::Point2:
      case DxfVarKind::Point3:
      case DxfVarKind::Continuation: write_dxf_group(out, code, r.real); break;
      default: write_dxf_group(out, code, r.text); break;
    }
  }
  end_section(out);
}

void write_dxf_tables_section(DxfOutput& out) {
  if (out.failed()) return;
  DxfLists& l = dxf_lists();
  if (l.linetypes.empty() && l.layers.empty() && l.styles.empty() && l.views.empty() &&
      l.appids.empty() && l.dimstyles.empty() && l.ucs.empty() && l.vports.empty())
    return;
  begin_section(out, "TABLES");
  write_table(out, "LTYPE", l.linetypes, write_ltype);
  write_table(out, "LAYER", l.layers, write_layer);
  write_other_table(out, "STYLE", l.styles);
  write_other_table(out, "VIEW", l.views);
  write_other_table(out, "APPID", l.appids);
  write_other_table(out, "DIMSTYLE", l.dimstyles);
  write_other_table(out, "UCS", l.ucs);
  write_other_table(out, "VPORT", l.vports);
  end_section(out);
}

void write_dxf_lights(DxfOutput& out) {
  for (const auto& light : dxf_lists().lights) {
    if (!light) continue;
    const double v[7] = {light->position[0], light->position[1], light->position[2],
                         light->colour[0],   light->colour[1],   light->colour[2],
                         light->weight};
    write_dxf_comment(out, comment_text("LIGHT", std::to_string(light->number), v, 7));
  }
}

void write_dxf_materials(DxfOutput& out) {
  for (const auto& m : dxf_lists().materials) {
    if (!m) continue;
    write_dxf_comment(out, comment_text("MATCOL", m->name, m->colour, 3));
    write_dxf_comment(out, comment_text("MATPROP", m->name, m->props, 5));
    if (m->mirror_switch > 0.5) write_dxf_comment(out, comment_text("MATMIR", m->name, &m->mirror, 1));
    if (m->transparency_switch > 0.5)
      write_dxf_comment(out, comment_text("MATTRA", m->name, m->transparency, 2));
  }
}

int write_dxf_file(int32_t* record, const std::filesystem::path& path, int header,
                   int layers_by_material, int all_to_entities, int polyface, int tables,
                   DxfWriteSummary* summary) {
  DxfWriteSummary local;
  DxfWriteSummary& sum = summary ? *summary : local;
  sum = DxfWriteSummary{};
  ReplacementFile file(path);
  if (!file.is_open()) {
    sum.error = file.error();
    return 0;
  }
  dxf_build_keyword_table();
  DxfOutput out(file);
  DxfExportState& st = dxf_export_state();
  st.out = &out;
  st.layers_by_material = layers_by_material;
  st.all_to_entities = all_to_entities;
  st.polyface = polyface;
  st.converted_curves = false;
  st.current_block.reset();
  st.block_counter = 0;
  st.block_names.clear();
  st.summary = &sum;
  free_dxf_tables();
  free_dxf_lights();
  free_dxf_materials();
  dxf_collect_scene_lights();
  dxf_collect_materials();
  if (header) dxf_set_extents(record);
  if (tables) dxf_prepare_tables(record);
  if (header) write_dxf_header_section(out);
  if (tables) write_dxf_tables_section(out);

  if (!out.failed()) {
    begin_section(out, "BLOCKS");
    if (!all_to_entities && record) {
      st.block_counter = 0;
      const bool sub = get_record_listdepth(record) == LEVEL_SUBOBJECT;
      if (sub) dxf_begin_group_block(record);
      dxf_export_record(record);
      if (sub) dxf_end_group_block(record);
    }
    end_section(out);
  }
  if (!out.failed()) {
    begin_section(out, "ENTITIES");
    write_dxf_lights(out);
    write_dxf_materials(out);
    if (all_to_entities) {
      if (record) dxf_export_record(record);
    } else {
      write_dxf_entity_list(out, dxf_lists().entities);
    }
    end_section(out);
  }
  free_dxf_lights();
  free_dxf_materials();
  write_dxf_group(out, 0, "EOF");
  out.flush();
  if (!out.failed() && !file.commit()) out.fail(file.error() ? file.error() : EIO);
  st.out = nullptr;
  st.current_block.reset();
  st.block_names.clear();
  st.summary = nullptr;
  free_dxf_tables();
  if (out.failed()) {
    file.discard();
    sum.write_failed = true;
    sum.error = out.error();
    return 0;
  }
  return 1;
}
