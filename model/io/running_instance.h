// Whether this process is the user's only running instance of the program,
// and the start-up recovery of undo snapshots a crashed run left behind.
// The first instance holds an exclusive lock on "RVrunning" in the private
// temporary folder (temp_files.h) until it exits; a later one finds the lock
// taken and counts as a second instance. Each instance holds a lock of its
// own on the undo snapshots it writes (undo_snapshots.h), so recovery leaves
// the snapshots of every running instance alone.
#pragma once

#include <filesystem>
#include <string>

// Takes the lock (the temporary folder must be set). This process counts as
// the only instance when it got the lock, otherwise (lock held elsewhere, or
// no folder or file to lock) as a second one.
void running_mutex_create();
// Lets the lock go when this process holds it.
void running_mutex_release();
// 1 when this process counts as a second instance.
int another_instance_running();
void set_another_instance_running(int flag);

// How recovery opens a snapshot as the document: 1 when it opened. name is
// the document's file as it was when the snapshot was written at a logout
// (empty: the snapshot of a crash, or an untitled model). The document
// installs it; without one nothing opens.
void set_recovery_document_opener(int (*open)(const std::filesystem::path& path,
                                              const std::string& name));

// The end of a session with unsaved work (SIGTERM, logout): writes the whole
// model as a snapshot of this process, which the next start offers as after a
// crash, with the document's file `name` (may be empty) in a file beside it,
// "RVname" + the snapshot's ending. Replaces the one written before. 1, or 0
// when no snapshot could be written.
int logout_snapshot_write(const std::string& name);
// Deletes the snapshot of logout_snapshot_write and its name file (a clean
// exit after a session end that did not come).
void logout_snapshot_discard();

// Start-up crash recovery, after running_mutex_create. Looks only at regular
// files of this user named "RVundo..." in the private temporary folder
// (never through a symbolic link) whose program is gone (undo_owner_gone):
// the newest (latest birth time, else modification time, ties to the greater
// name) is kept, the others are deleted, then the user is asked whether to
// recover. Yes: the file becomes its name + ".rv", is opened as the document
// with the name its name file holds ("Sorry, could not recover." when that
// fails) and deleted; No: it is deleted. The snapshots of running programs
// stay untouched, whichever instance this is; the name and lock files of
// programs that are gone are removed. 0
// without a temporary folder, else 1.
int recover_undo_files();
