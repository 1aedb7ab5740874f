// Join Two Curves: the user clicks two curves of a set, which become one.
#pragma once

#include <cstdint>

// The record (an OBJECT or SUBOBJECT of the model buffer) names the set: a
// NODE list is the set, a curve its parent. Two curves are picked in the 3D
// view (prompts 1220 and 2136), turned so that their picked ends meet and
// joined; the earlier record takes the joined curve, the later goes. Answers
// the joined curve, or null: 192 no object, 2135 fewer than two curves, 2231
// no curve near a click, 2594 curves of different forms; a cancelled pick
// ends it without a message. Nothing changes on null.
int32_t* join_two_curves(int32_t* record);
