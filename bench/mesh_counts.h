// meshbench's counts of a matched mesh: distinct vertices, and edges used by
// one triangle or by more than two, by vertex identity (what exact matching
// sees). A vertex is named by its slot in the vertex pool; the triangles are
// those of the context's tree with three pool vertices, each record once.
#pragma once

#include <cstdint>

struct MeshContext;

struct MeshEdgeCounts {
  std::int64_t vertices = 0;
  std::int64_t open_edges = 0;
  std::int64_t multi_edges = 0;
  bool operator==(const MeshEdgeCounts&) const = default;
};

// From the neighbour links: a pair of triangles linked to each other across
// the same two vertices stands for its edge once, every other edge use on its
// own; the uses are then grouped by their lower end as below. Takes two visit
// stamps.
MeshEdgeCounts count_mesh_edges(MeshContext* ctx);

// Every edge use on its own, grouped by its lower end, without the links
// (the reference the linked counting is checked against). Takes a visit stamp.
MeshEdgeCounts count_mesh_edges_by_corners(MeshContext* ctx);
