// Drain holes: square or round hole shapes placed at picked points of a
// shell along the negated surface normal, gathered in a group
// "drain_hole____" and subtracted from the shell in one boolean run.
//
// The command calls drain_hole_begin, drain_hole_add once per picked point,
// then drain_hole_finish. One run at a time: the target and the hole group
// are kept as word offsets into the model buffer, so that they survive
// buffer moves.
#pragma once

#include <cstdint>

// The hole group's name.
inline constexpr const char* kDrainHoleGroupName = "drain_hole____";
// Shapes.
constexpr int kDrainHoleSquare = 0;
constexpr int kDrainHoleRound = 1;

// Display colour of the hole group and its shapes.
float (&drain_hole_colour())[3];

// Remembers the target and appends an empty hole group to the model, which
// becomes the current node (a node is linked at the list's end when the
// group has none). The group; null without a target in the model.
int32_t* drain_hole_begin(int32_t* target);

// One hole shape of diameter |d| (square side or circle) and length 2.1 w,
// centred on (px, py, pz), its axis along (-nx, -ny, -nz): a faceted box or
// cylinder made from the primitive settings, which are put back afterwards.
// The fix point goes to the picked point. 1; 0 when no shape was made.
int drain_hole_add(double d, double w, int shape, double px, double py, double pz, double nx,
                   double ny, double nz);

// Turns the current node's shape about the fix point so that its z axis runs
// along the current hole direction (a direction opposite to z: half a turn
// about x); nothing else, selected or not, moves. 1; 0 without a current
// record. The record argument is not used.
int drain_hole_orient(int32_t* record);

// The hole group made into a triangle model and subtracted from the target;
// the hole group goes and the result takes the target's place, named with
// the suffix. The result (also in *target_out), or null: no hole group in
// the model, or the boolean failed (the target unchanged, the converted hole
// group left for the user).
int32_t* drain_hole_finish(int32_t** target_out, const char* suffix);

// Tests: forgets the run and puts the colour back.
void drain_hole_reset();
