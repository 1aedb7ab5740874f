// Whether this process is the user's only running instance of the program.
// The first instance holds an exclusive lock on "RVrunning.lock" in the
// private temporary folder (temp_files.h) until it exits; a later one finds
// the lock taken and counts as a second instance, which leaves the undo
// snapshots of the first alone.
#pragma once

// Takes the lock (the temporary folder must be set). This process counts as
// the only instance when it got the lock, otherwise (lock held elsewhere, or
// no folder or file to lock) as a second one.
void running_mutex_create();
// Lets the lock go when this process holds it.
void running_mutex_release();
// 1 when this process counts as a second instance.
int another_instance_running();
void set_another_instance_running(int flag);

// Start-up crash recovery, after running_mutex_create: nothing while another
// instance runs (its snapshots are in use; answers 1); 0 without a temporary
// folder. Undo snapshots are not written yet, so there is nothing to offer:
// answers 1.
int recover_undo_files();
