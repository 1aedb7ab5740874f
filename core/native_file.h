// The native model file: the word image of a ROOT tree, plain or protected.
//
// A plain file is exactly (datalen + headlen) of the ROOT words, written
// little-endian word by word; readers also take images of the other byte
// order. A protected file (".rve") holds the same image sealed with the
// password (core/sealed_file.h: "RVE-GCM1" header, AES-256-GCM, tag).
//
// Run-time handles (header word 26 of ICKTXT groups) are never written: the
// file holds 0 there, and every load clears them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "core/sealed_file.h"

// Password of protected native files, set by the document layer before a read
// or write; none for plain files. Its bytes are wiped when it is replaced or
// cleared.
extern SecretText& native_file_password;  // core_settings().native_file_password

// When on, read_native_model_file leaves the image in model_buffer instead of
// work_buffer. Belongs to the model list.
extern int& large_model_switch;  // core_settings().large_model_switch

// Deepest record nesting a model file may have (the ROOT is depth 0).
constexpr int kMaxTreeDepth = 64;

// Reads a native model file. Answers the image's length in words, 0 on
// failure. The image lies at the start of work_buffer (model_buffer under the
// large-model switch), in the machine's byte order, checked as a whole tree.
// Failures: error 313 (does not open or read, or no regular file), message
// 276 (no memory), 3434 (wrong password or damaged protected file), 3301 (not
// a model image). Lengths are checked against the file's size before anything
// is sized by them; the file is read into the work buffer alone, and the model
// buffer grows (to twice a grown work buffer) only once the image checked
// out. A failed read leaves model_buffer as it was.
std::size_t read_native_model_file(const std::filesystem::path& path);

// Writes the record tree (normally the ROOT) to path. The file is replaced
// whole or not at all: the image goes to a new file in the same folder that is
// renamed over the old one. With `ask` set an existing file is replaced only
// when the user agrees. The model_buffer ROOT is written protected while
// native_file_password is set. Answers the words written, 0 on failure
// (message 315 with the system's text when no file can be created, the
// write-error message otherwise).
std::size_t write_native_model_file(const int32_t* rec, const std::filesystem::path& path,
                                    int ask);

// Checks the record tree rec before a save: its length in words, or 0 (message
// 2773 shown) when it is no sound tree or would be sealed with an empty
// password. *seal tells whether the file is sealed: rec is model_buffer's ROOT
// while native_file_password is set.
std::size_t checked_save_length(const int32_t* rec, bool* seal);

// Writes the `words` words of the tree at rec to out, little-endian, with 0 in
// every mesh-context handle word; with `seal`, sealed with
// native_file_password from the start. False when a write fails (out.error()).
bool write_model_image(SealingWriter& out, const int32_t* rec, std::size_t words, bool seal);

// Reads folder/stem_name (folder left out when empty) into target, which holds
// capacity words. Answers the words read, 0 on failure (error 313, or message
// 3301 for a file that is not a model image or does not fit). The image is
// converted to the machine's byte order and its display states normalised.
std::size_t read_model_file_by_name(int32_t* target, std::size_t capacity,
                                    const std::filesystem::path& folder,
                                    const std::string& stem, const std::string& name);

// 1 when the file does not exist or the user allows the overwrite (message
// 1657 with the choice between 1708 and 1709, OK and Cancel), else 0.
int confirm_overwrite(const std::filesystem::path& path);

// Shows the message for a failed write by the error number: 2772 file too
// large, 2771 no space left, 2773 any other, with the system's text for the
// number when it has one ("The file could not be written: Permission denied.").
void report_write_error(int err);
// Shows message 315 (the file cannot be created), with the system's text for
// err when it has one.
void report_create_error(int err);
// While one lives on this thread, report_write_error and report_create_error
// show nothing and keep the first error number here, for a caller that names
// the file and gives the reason (file_write_reason) in one box.
class FileErrorCatch {
 public:
  FileErrorCatch();
  ~FileErrorCatch();
  FileErrorCatch(const FileErrorCatch&) = delete;
  FileErrorCatch& operator=(const FileErrorCatch&) = delete;
  int error() const { return err_; }
  void keep(int err) {
    if (err_ == 0) err_ = err;
  }

 private:
  FileErrorCatch* outer_;
  int err_ = 0;
};
// The innermost catch's error number on this thread, 0 without one.
int caught_file_error();
// The reason report_write_error gives for err: the catalogue's text of a
// file too large (2772) or a full disk (2771), else the system's text.
std::string file_write_reason(int err);

// Shows 3020 device full, 3021 file too large, 3022 any other failure (with
// the system's text, as report_write_error).
void show_write_error(int err);

// Length in bytes of an open file, 0 when it cannot be had.
std::uint64_t file_size_of(int fd);
std::uint64_t file_size_of(std::FILE* f);
int file_exists(const std::filesystem::path& path);
int model_file_exists(const std::filesystem::path& name);
// The name itself: names without a folder are relative to the current folder.
std::filesystem::path complete_model_path(const std::filesystem::path& name);
// 1 when the completed path exists; otherwise message 1157 and the path go to
// the message hooks and the answer is 0.
int completed_path_exists(const std::filesystem::path& name);
// The name with ext (".rve") appended unless the text from its last "." equals
// ext (case-insensitive); "" for a null name.
std::string path_with_extension(const char* name, const char* ext);
// sub/name.ext and sub/name (sub left out when empty); with `report`, message
// 674 and the path go to the message hooks.
std::string data_file_path(const std::string& sub, const std::string& name,
                           const std::string& ext, int report);
std::string data_folder_path(const std::string& sub, const std::string& name, int report);

// Checks a whole record tree at image: every record has a header of 4 to 99
// words, no negative length, lies inside its parent, the children of a NODE
// list fill its data exactly and nesting stays within kMaxTreeDepth. With
// `exact` the top record must be exactly `words` long, else at most that.
bool model_tree_is_valid(const int32_t* image, std::size_t words, bool exact);

// Sets header word 26 (the mesh-context handle) of every ICKTXT group in the
// tree to 0.
void clear_mesh_context_handles(int32_t* tree);

// Test support: the PBKDF2 iteration count of protected files written from
// now on (clamped to what readers accept); 0 restores the standard count.
// One setting with mesh_model_file_set_kdf_iterations (sealed_file.h).
void native_file_set_kdf_iterations(uint32_t n);

// Restores the start state of this module (no password, switch off, the
// standard iteration count).
void native_file_reset();
