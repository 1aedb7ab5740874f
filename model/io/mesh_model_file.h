// Model file with mesh sections: the native model image followed by one
// triangle-mesh section (mesh/exchange.h) per triangle model, so that a load
// gives every ICKTXT group back its mesh context, spatial tree and neighbour
// links. The format of model files, undo snapshots and clipboard copies.
//
// Plain files: the image (little-endian words, 0 in every handle word), then
// the sections. Protected files (model_buffer saved while
// native_file_password is set): the sealed container of the native model
// file (core/sealed_file.h) whose plain text is the image followed by the
// sections, so that one tag authenticates both.
//
// Mesh numbers: before a ROOT is saved its ICKTXT groups that hold a context
// are numbered 1, 2, 3 ... (header word 28 and the context's mesh_number);
// each section carries its group's number, and a load attaches the section's
// new context to the group of that number (a fresh handle in header word 26).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>

// Set by the undo snapshot writer and reader around their calls: progress then
// goes to the file progress window and cannot be stopped; otherwise to the
// main progress window, whose Stop ends a save or load with 0.
extern int undo_write_mode;
extern int undo_read_mode;

// Objects of the model buffer's groups and triangles of its triangle models.
// 1; 0 when an address is null.
int count_model_objects(int* objects, int* triangles);

// Saves the record (normally the model's ROOT) with the sections of its
// triangle models to path, replacing an existing file only when everything
// was written (a new file in the same folder renamed over it; flushed to the
// disk unless undo_write_mode is set). A record of
// length 0 writes nothing and succeeds. A record that is itself an ICKTXT
// group gets its own section. Groups with word 57 bit 0 set are written
// without neighbour numbers. 1; 0 when the tree is not sound (message 2773),
// the file cannot be created (message 315), a write fails (the write-error
// message), memory runs out (message 276) or the user stops.
int save_model_with_meshes(int32_t* rec, const std::filesystem::path& path);

// As save_model_with_meshes for an undo snapshot (undo_write_mode set) of a
// model with at least undo_write_behind_from triangles whose file is not
// protected: the image is written at once, the sections are encoded into
// memory, which a thread of their own writes after it block by block (each
// block given back or taken again once written) and then commits the file;
// *written gets that write's answer (the file is whole once it answered
// true, and removed when it answered false). Otherwise *written stays empty
// and the file is whole on return.
int save_model_with_meshes_behind(int32_t* rec, const std::filesystem::path& path,
                                  std::shared_future<bool>* written);
// Triangles from which an undo snapshot is written behind (100000; tests
// lower it).
extern int undo_write_behind_from;
// Bytes of each block such a file goes through (16 MiB; tests lower it).
extern std::size_t undo_write_behind_block_bytes;

// Loads a model file with mesh sections: the image lies at the start of
// work_buffer afterwards and its groups hold their new contexts. Files of
// version below 800 (and images of the other byte order) are read by
// read_native_model_file. Every count and length is checked against the file
// before anything is sized by it. A section whose number names no group
// ("Data mismatch in backup file, b.") or a group that has a context already
// ("Data mismatch in backup file, a.") is reported every time and dropped; the
// load goes on. 1; 0 when the file does not open (error 313), is not a model
// file or a section is malformed (message 3301), the password is wrong or the
// file damaged (message 3434), memory runs out (message 276) or the user
// stops; then no context of the load is left and model_buffer is unchanged.
// An undo snapshot (undo_read_mode set) is mapped, not copied, while it is
// read, and its triangles keep the status they were saved with (those of
// another file are marked loaded). With before_meshes, the whole file is read and checked first and
// before_meshes is called before the first mesh is made: a file that is not
// sound fails before it, and after it only a lack of memory can fail the
// load.
int load_model_with_meshes(const std::filesystem::path& path, void (*before_meshes)() = nullptr);

// Reads a native model file with its meshes into the work buffer (as
// load_model_with_meshes, whose messages it shows); the work buffer, or null
// when the file cannot be read. A path that is no regular file gives null
// without a message.
int32_t* read_model_file_aux(const std::filesystem::path& path);

// Test support: the key-derivation count of protected saves from now on
// (clamped to what readers accept); 0 restores the standard count. One
// setting with native_file_set_kdf_iterations (core/sealed_file.h).
void mesh_model_file_set_kdf_iterations(uint32_t n);
// Back to the start state (undo modes off, standard count).
void mesh_model_file_reset();
