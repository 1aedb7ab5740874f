#include "commands/pick_loop.h"

void set_pick_loop_mode(int) {}
int get_pick_loop_mode() { return 0; }
void set_pick_message_hook(PickMessageObserver) {}
void clear_pick_message_hook() {}
void set_pick_message_filter(PickMessageFilter) {}
void clear_pick_message_filter() {}
int run_pick_loop(int*, int*) { return 0; }
int pick_loop_with_cursor(int*, int*, int, int*) { return 0; }
int pick_point(int*, int*, int) { return 0; }
void set_pick_result(int, int) {}
void cancel_pick_loop() {}
bool pick_loop_running() { return false; }
