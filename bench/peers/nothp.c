/* nothp PROGRAM ARGS...: runs PROGRAM with transparent huge pages switched
   off for its process (the setting passes through exec), as on machines that
   have none. */
#include <stdio.h>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fputs("usage: nothp PROGRAM ARGS...\n", stderr);
    return 2;
  }
  if (prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) {
    perror("nothp: prctl");
    return 2;
  }
  execvp(argv[1], argv + 1);
  perror(argv[1]);
  return 127;
}
