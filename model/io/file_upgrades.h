// Upgrades of native models of older file versions, run on the model buffer
// after a read: below 510 the curve-set step, below 700 the header-widening
// step, below 800 the step that moves triangle objects into mesh groups.
// Each rebuilds the whole tree, keeps the ROOT's current-record mark on the
// same record and stamps the new version.
#pragma once

#include <cstdint>

// The next number given to a TEXTURE_SPACE (shared with the mesh readers).
extern int32_t texture_space_counter;

// Each works on model_buffer (its ROOT); 1 done, 0 when nothing was changed.
int upgrade_to_510();
// Also serves the 2D drawing's reader.
int upgrade_to_700();
// 0 (model as read) when a mesh context cannot be had.
int upgrade_to_800();
// Runs the steps a model of the given version needs.
void upgrade_model_from(int32_t version);
