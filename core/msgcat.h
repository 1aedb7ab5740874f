// Message catalogue: numbered texts in up to ten languages ("msg.str"/"msg.inx").
//
// Language numbers: 1 Finnish, 2 English (the fallback), 3 German, 4 Swedish,
// 5 French, 6 Spanish, 7 Portuguese (Brazil), 8 Slovak, 9 Czech.
#pragma once

#include <cstdint>

// Opens the catalogue from RV_MSGDIR, else from the program folder. 1 when open.
int open_msg_catalogue(const char* program_folder);
// Text of message n in language lang (English when lang has none), or null.
// Valid until ten further successful lookups.
const char* get_msg(int32_t n, int32_t lang);
int close_msg_catalogue();
int32_t swap_int32_bytes(int32_t v);

// Current catalogue language number (2 = English).
extern int32_t msg_current_language;
// Sets msg_current_language from the interface language; 1 for a known one.
int select_msg_language();

// Text of message n in the current language, else English; "" when missing.
const char* get_msg_current(int32_t n);

// Closes the catalogue and restores the start state (language 2). For tests.
void msg_catalogue_reset();
