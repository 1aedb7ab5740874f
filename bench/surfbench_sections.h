// surfbench --sections A L1,L2,...: the planar sections of one surface net.
#pragma once

#include <string_view>
#include <vector>

#include "bench/stage_clock.h"

struct PatchNet;
struct KernelResultList;

// Levels separated by commas; false when one is no number.
bool parse_section_levels(std::string_view s, std::vector<double>* out);

// Prints each curve of list as "curve K closed|open N" and its N points
// "point X Y Z", numbered from k; the next number.
int print_result_curves(const KernelResultList* list, int k);

// Runs the sections driver on net and prints
//   stage sections SECONDS
//   count result R                         (the driver's result)
//   count curves N / count closed_curves K
//   level Z N                              (per level, its curve count)
//   curve K closed|open N                  (per curve, numbered from 0)
//   point X Y Z                            (per point of that curve)
//   stage total SECONDS / peak_mb MB
// 0, or 1 when the driver failed or refused the levels.
int run_sections(PatchNet* net, const std::vector<double>& levels, Clock::time_point start);
