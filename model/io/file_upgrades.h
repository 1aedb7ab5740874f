// Upgrades of native models of older file versions, run on the model buffer
// after a read: below 510 the curve-set step, below 700 the header-widening
// step, below 800 the step that moves triangle objects into mesh groups.
// Each rebuilds the whole tree, keeps the ROOT's current-record mark on the
// same record and stamps the new version. The header-widening step and the
// plain image read also serve trees of their own (drawing files), in a
// buffer the caller gives, never the model buffer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// The next number given to a TEXTURE_SPACE (shared with the mesh readers).
extern int32_t texture_space_counter;

// Each works on model_buffer (its ROOT); 1 done, 0 when nothing was changed.
int upgrade_to_510();
int upgrade_to_700();
// 0 (model as read) when a mesh context cannot be had.
int upgrade_to_800();
// Runs the steps a model of the given version needs.
void upgrade_model_from(int32_t version);

// The step of upgrade_to_700 on a tree of its own: the tree in buffer (its
// ROOT at the start) is rebuilt with 99-word ROOT, GROUP and OBJECT headers
// and replaces the buffer's content. 0 (nothing changed) when the buffer
// holds no sound tree.
int rebuild_old_record_tree(std::vector<int32_t>& buffer);

// Reads a plain native model file into buffer, nothing else: the file's
// length must be the top record's, in either byte order (converted, texts
// kept; *swapped tells which), and the image a sound tree. Its ROOT (the
// buffer's data), or null with the buffer unchanged: error 313 when the file
// does not open or read, message 3301 when it is no model image, 276 when
// memory runs out.
int32_t* read_model_file_aux(const std::filesystem::path& path, std::vector<int32_t>& buffer,
                             bool* swapped = nullptr);
