// STUB: placeholder until the message catalogue lands; replaced whole by its owner.
#include "core/msgcat.h"

int32_t msg_current_language = 2;
int open_msg_catalogue(const char*) { return 0; }
const char* get_msg(int32_t, int32_t) { return nullptr; }
int close_msg_catalogue() { return 1; }
int32_t swap_int32_bytes(int32_t v) { return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(v))); }
int select_msg_language() { msg_current_language = 2; return 0; }
const char* get_msg_current(int32_t) { return ""; }
