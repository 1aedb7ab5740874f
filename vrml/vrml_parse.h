// Reading whole VRML nodes (NULL, USE, DEF, PROTO, built-in and unknown
// types) and the parse of one file into a scene graph.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vrml/vrml_input.h"
#include "vrml/vrml_node.h"

// One parsed file: its top-level nodes in file order and what the parse met.
struct VrmlScene {
  VrmlScene();
  ~VrmlScene();
  VrmlScene(const VrmlScene&) = delete;
  VrmlScene& operator=(const VrmlScene&) = delete;

  QvNodeList nodes;  // the top-level nodes, one reference each
  int result = 0;  // 1 when at least one top-level node was read
  int read_errors = 0;  // read errors reported during the parse
  int unknown_classes = 0;  // nodes of a type neither built in nor self-describing
  int routes = 0;  // ROUTE statements read and dropped
  std::vector<std::string> messages;  // the read errors, when asked to keep them

  // Every node the parse made, one reference each, so that nodes outside the
  // graph (PROTO definitions, failed reads) go with the scene.
  QvNodeList made;
};

// Parses the file at path. Read errors go to the trace file when level is not
// 0 and a trace path is given; they never stop the parse. With convert set,
// once the file was read, what its traversal would make is counted against
// the expansion budget (vrml_expansion.h: VrmlBudgetExceeded past it), then
// the top-level nodes are traversed in file order with one traversal state
// for the whole file (shapes convert as they are met); an exception of the
// conversion ends it and is passed on. Never null.
std::unique_ptr<VrmlScene> parse_vrml_file(const std::filesystem::path& path,
                                           const std::filesystem::path& trace_path = {},
                                           int level = 0, bool keep_messages = false,
                                           int convert = 0);

// Reads one node value. True with no node: nothing stands here (the end of
// the input, a closing brace or bracket, NULL, a PROTO definition). False: a
// read error; node may still be set. Only during parse_vrml_file.
bool parseNode(QvReader& in, QvNode*& node);

// Reads the top-level nodes of the file an Inline names into node's child
// list. The reader's refusals and open errors are read errors that leave the
// list empty. During parse_vrml_file each file is read once: an Inline of a
// file read before takes the nodes that reading made (shared, as USE shares
// a node), so that a tree of Inlines costs the sum of its files; one whose
// files or nodes would then nest deeper than a reading allows is refused as
// nested too deep.
void readInlineFile(QvReader& in, std::string_view name, QvNode& node);

// The built-in type names (and "Proto"); not the PROTO names of the file.
bool isBuiltInTypeName(QvAtom name);

// A new node of the built-in type, or null.
QvNode* newBuiltInNode(QvAtom typeName);

// Consumes the rest of a ROUTE statement (node.event TO node.event) after
// the word ROUTE; a malformed one is a read error.
void skipRouteStatement(QvReader& in);

// Consumes the input up to the brace that closes the body being read.
void skipNodeBody(QvReader& in);

// How deep nodes may nest inside nodes.
inline constexpr int kVrmlNodeDepth = 200;

// What a scene graph holds, each node counted once however often it is used.
struct VrmlSceneCounts {
  int64_t face_sets = 0;  // IndexedFaceSet nodes
  int64_t points = 0;  // points of the Coordinate and Coordinate3 nodes
  int64_t coord_index = 0;  // coordIndex entries of the face sets
  int64_t materials = 0;
  int64_t transforms = 0;  // Transform nodes
};
VrmlSceneCounts count_vrml_scene(const VrmlScene& scene);
