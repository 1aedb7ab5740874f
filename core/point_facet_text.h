// Text point and facet lists: a plain text of coordinates read into a record
// tree, a cloud of points or a set of triangular facets.
//
// Line 1 is a title. When it contains "START FACETS" the file is a facet list,
// otherwise a point list. Every further line is a coordinate line read by
// parse_xyz_line (CR-LF line ends accepted); a line that gives no three
// numbers is passed over. A line containing "END" ends the list, as does the
// end of the file. In a facet list three coordinate lines in a row make a
// facet; when the second or third is passed over, the facet is dropped and the
// next line begins a new one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// Reads the file into `target`, which becomes the tree:
// - point list: GROUP (NODE / 600) > POINTCLOUD (NODE / 209) > one POLYL3 /
//   PDATA list of all points in file order;
// - facet list: GROUP (NODE / 600) > POLYHD (NODE / 201) > one POLYG3 / FACE
//   record of three points per facet, in file order.
// A file that does not open shows message 110, one without a line message
// 313, a read error message 313, a tree too large for a record's length
// message 276; the target is then left as it was.
void read_point_facet_text(const std::filesystem::path& path, std::vector<int32_t>* target);
