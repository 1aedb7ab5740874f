// The parting line of a surface shell for a mold opening along +z.
//
// Every surface of the shell (closed ones split, trims prepared and cropped
// first) is cut along its silhouette seen along z, and each piece is told
// up-facing (kind and colour index 76), down-facing (74), vertical on the
// parting (77) or undecided (75). The shell keeps the up-facing pieces and
// its name gets ".upper"; ".lower" and ".parting" groups follow it always,
// ".problem" only with members; the joined silhouette curves go last into
// ".parting". A shell that has "silhouette" trims already is refused.
#pragma once

#include <cstdint>

constexpr int32_t kPartingUp = 76, kPartingDown = 74, kPartingVertical = 77, kPartingProblem = 75;
constexpr int32_t kMsgPartingWrongRecord = 200, kMsgPartingMadeBefore = 3540, kMsgPartingNoSurface = 38;
constexpr int32_t kStatusNormalsNotOriented = 3420;
constexpr const char* kPartingNormalsQuestion = "Are all surface normals oriented properly?";

// Counts of the last make_parting_line.
struct PartingCounts {
  int up = 0, down = 0, parting = 0, problem = 0;
};

// The parting line of the shell (a GROUP of the main model); the model
// buffer, or null with nothing changed (message 200 for another record,
// "Please select shell!" for a single surface, 3540 when made before, 38
// without surfaces, status 3420 when the normals are not confirmed).
int32_t* make_parting_line(int32_t* shell, PartingCounts* counts = nullptr);
