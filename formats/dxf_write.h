// DXF file writer: one model record as a DXF file (release 12 text layout).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/dxf_records.h"

// What one export wrote.
struct DxfWriteSummary {
  int entities = 0;      // geometric entities (lines, arcs, texts, polylines, faces)
  int blocks = 0;        // blocks written
  // Names of triangle-mesh objects that became empty blocks (or nothing, in
  // all-to-entities mode): their triangles are not exported.
  std::vector<std::string> skipped_meshes;
  // Names of B-spline surfaces that became empty blocks (or nothing): their
  // conversion to Bezier form, which the export writes, is not available.
  std::vector<std::string> skipped_surfaces;
  bool write_failed = false;  // a write failed; reported, the old file kept
  int error = 0;              // errno of the failure
};

// Writes record (ROOT, GROUP, OBJECT or SUBOBJECT of the model buffer) to
// path with the options (header, layers by material, all to entities,
// polyface mesh, tables). The file is written beside the target
// and renamed over it when complete. 1 on success; 0 when the file could not
// be created or a write failed (the old file is kept); the summary's error
// then tells the system's reason.
int write_dxf_file(int32_t* record, const std::filesystem::path& path, int header,
                   int layers_by_material, int all_to_entities, int polyface, int tables,
                   DxfWriteSummary* summary = nullptr);

// Writers of the layout, on the export's output.
void write_dxf_comment(DxfOutput& out, std::string_view text);
void write_dxf_entity(DxfOutput& out, const DxfEntity& e);
void write_dxf_entity_list(DxfOutput& out, const DxfEntityList& list);
// A POLYLINE's own groups, without its vertices and SEQEND.
void write_dxf_polyline_head(DxfOutput& out, const DxfPolyline& p);
void write_dxf_block_begin(DxfOutput& out, const DxfBlock& block);
void write_dxf_block_end(DxfOutput& out);
void write_dxf_header_section(DxfOutput& out);
void write_dxf_tables_section(DxfOutput& out);
void write_dxf_lights(DxfOutput& out);
void write_dxf_materials(DxfOutput& out);
