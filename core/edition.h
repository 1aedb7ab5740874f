// The edition the program runs as and the variants of edition 2. Start-up
// fixes them once, from the executable's name and the command line; every
// other part only reads them.
#pragma once

struct EditionValues {
  int edition = 0;      // 1 to 5; 0 until start-up fixed it
  int mvp_flag = 0;     // Morvel Pro
  int sizvet_flag = 0;  // Sizvet Veltra
  int prinzo_flag = 0;  // Prinzo Veltra

  bool operator==(const EditionValues&) const = default;
};

extern EditionValues g_edition;

int IsMvpEdition();
int IsSizvetEdition();
int IsPrinzoEdition();

// Back to the values before start-up (edition 0, no variant).
void edition_reset();
