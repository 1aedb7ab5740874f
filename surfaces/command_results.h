// Results of the surface commands that are rebuilt from a source curve set
// (Extrude, Build). Each result carries its command's object kind (header
// word 20) and the source set's name, both kept by saving, copying and undo,
// so that a rebuild finds and replaces only its own earlier result, never a
// surface the user made otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int32_t kBuildResultKind = 94;
constexpr int32_t kExtrudeResultKind = 95;
// Faceted results of either command: a triangle object kind.
constexpr int32_t kFacetResultKind = 2;

// The record becomes a result of the command for the source: object kind
// `kind` (kFacetResultKind for a POLYHD set) and the source's name.
void tag_command_result(int32_t* rec, int32_t kind, const std::string& source_name);
// Whether the record is such a result: a SURFACE-class record of object kind
// `kind`, or a POLYHD set of kFacetResultKind, named as the source.
bool is_command_result(const int32_t* rec, int32_t kind, const std::string& source_name);

// What an earlier result handed on.
struct EarlierResults {
  int count = 0;         // results found
  std::string material;  // the last non-empty material name
  bool has_colour = false;
  uint8_t rgb[3] = {0, 0, 0};  // the last one's colour
};

// Visits the records after the child at word offset `after` of the list at
// word offset `group` in the model buffer; the results of the command for the
// source hand on their material name and colour, and with `remove` they are
// deleted (their display lists freed first) with the trim and texture-space
// sets that directly follow them. Every other record stays.
EarlierResults take_over_earlier_results(std::ptrdiff_t group, std::ptrdiff_t after, int32_t kind,
                                         const std::string& source_name, bool remove);

// Material name (when not empty) and colour of the earlier results on rec.
void hand_on_appearance(int32_t* rec, const EarlierResults& from);
