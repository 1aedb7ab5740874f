// Undo snapshots: the whole model saved to a file in the private temporary
// folder before an operation changes it, put back by an undo, deleted when
// the undo step goes.
//
// A snapshot is a model file with mesh sections (mesh_model_file.h) named
// "RVundo" + the process id + "_" + a counter, created with O_CREAT|O_EXCL.
// While the process runs it holds a lock on "RVowner" + its process id in the
// same folder. The files outlive a crashed run; recover_undo_files
// (running_instance.h) offers the newest one whose process is gone at the
// next start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

// Name prefix of the snapshot files.
inline constexpr const char* kUndoFilePrefix = "RVundo";
// Name prefix of the lock files of the processes that write snapshots.
inline constexpr const char* kUndoOwnerPrefix = "RVowner";

// One undo step's model state, handed to the undo history.
struct UndoRecord {
  int32_t size = 16;                   // the size the undo history expects
  int32_t kind = 0;                    // 0 snapshot file, 1 memory block
  std::vector<int32_t> memory_block;   // kind 1
  std::filesystem::path file_name;     // kind 0
  // Kind 0 written behind: true once the file is whole, false when its write
  // failed (the file is then empty); not valid when written at once.
  std::shared_future<bool> written;
};
using UndoSlot = std::unique_ptr<UndoRecord>;

// Undo error codes; the undo history words its message as string 40410 + code.
enum UndoError : int {
  UNDO_OK = 0,
  UNDO_NO_DIR = 1,      // no temporary folder
  UNDO_FILE_OPEN = 6,   // the snapshot could not be written
  UNDO_FILE_READ = 7,   // the snapshot could not be read
  UNDO_MEM_END = 10,    // memory ran out
};
// Set by the functions below, read by the undo history.
extern int undo_error_code;

// The snapshot callback of the undo history: op 0 takes a snapshot into the
// slot, 1 and 2 restore the slot's record, 3 frees it; any other op does
// nothing and answers 1.
int undo_snapshot_callback(int op, UndoSlot& slot);

// Saves the whole model (the view stored in its ROOT first) to a new snapshot
// file and puts a kind 0 record into the slot. 16, or 0 with the error code
// set (no file is left behind). A big model's meshes are written behind
// (save_model_with_meshes_behind): restoring and freeing the record wait
// for that write.
int undo_snapshot_take(UndoSlot& slot);
// Creates a new empty snapshot file (O_CREAT|O_EXCL, mode 0600) and answers
// its path in out, once this process holds its lock in the folder
// (undo_owner_lock). 1; 0 without a temporary folder (error 1) or when no
// file or lock can be had (error 6).
int undo_temp_name(std::filesystem::path& out);
// Takes this process's lock on its snapshots in folder: an exclusive flock on
// kUndoOwnerPrefix + the process id, held until the process ends (a folder
// that was removed and made again is locked anew). 1, or 0 when it cannot be
// had.
int undo_owner_lock(const std::filesystem::path& folder);
// Whether the process that wrote the snapshot `name` of the folder dirfd is
// gone: nobody holds the lock file of the process id in its name, or there is
// none. A name without a process id counts as gone. (While another process
// of the same id runs, a dead one's snapshots wait for it to end.)
bool undo_owner_gone(int dirfd, const std::string& name);
// A new record of the kind with a copy of the name in the slot; 16, or 0
// with error 10 when memory runs out.
int undo_record_new(int32_t kind, const std::filesystem::path& name, UndoSlot& slot);

// Puts the slot's snapshot back as the model: the model's meshes and display
// lists are released, the snapshot's tree replaces the model's (the buffer
// grows when needed), and the view is set from its ROOT. Model list nodes keep
// their word offsets; the undo history rebuilds the list. A kind 1 record
// restores nothing. 1; 0 with the error code set (the model stays as it was).
// The snapshot file stays: a step can be restored again. A snapshot written
// behind is waited for; when its write failed, error 6 and 0.
int undo_snapshot_restore(UndoSlot& slot);
// Deletes a kind 0 record's file and clears the slot. 1. The name goes at
// once; a big file's pages are freed behind, on a thread of its own
// (undo_snapshots_reset and the end of the process wait for it).
int undo_record_free(UndoSlot& slot);

// The question about the latest undo file is never asked: 0.
int undo_latest_file_available();
// The temporary folder, or empty with error 1.
std::filesystem::path undo_temp_dir();

// Back to the start state (no error, counter from 0, no locks held, every
// freed file's pages gone).
void undo_snapshots_reset();
