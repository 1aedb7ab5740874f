// Single-letter command-line option scanner.
#include "util/getopt.h"

#include <cstdio>
#include <cstring>

int util_optind = 1;
char* util_optarg = nullptr;
int util_optopt = 0;

namespace {

// Next character to examine inside the current element; empty when the next
// call must start a new element. Never left pointing into a vector once the
// options have ended or the scanner was reset.
char kEmpty[] = "";
char* scan_pos = kEmpty;

void report(char* const argv[], const char* text, int letter) {
  const char* prog = argv[0] ? argv[0] : "";
  std::fprintf(stderr, "%s%s%c\n", prog, text, letter);
}

int end_of_options() {
  scan_pos = kEmpty;
  return -1;
}

}  // namespace

int util_getopt(int argc, char* const argv[], const char* optstring) {
  if (*scan_pos == '\0') {
    if (util_optind < 0 || util_optind >= argc || argv[util_optind] == nullptr) return end_of_options();
    char* elem = argv[util_optind];
    if (elem[0] != '-') return end_of_options();
    if (elem[1] == '\0') return end_of_options();  // "-" alone
    if (elem[1] == '-') {                           // "--"
      ++util_optind;
      return end_of_options();
    }
    scan_pos = elem + 1;
  }

  util_optopt = static_cast<unsigned char>(*scan_pos++);
  const char* spec = util_optopt == ':' ? nullptr : std::strchr(optstring ? optstring : "", util_optopt);
  if (spec == nullptr) {
    if (*scan_pos == '\0') ++util_optind;
    report(argv, ": illegal option -- ", util_optopt);
    return '?';
  }

  if (spec[1] != ':') {
    util_optarg = nullptr;
    if (*scan_pos == '\0') ++util_optind;
    return util_optopt;
  }

  if (*scan_pos != '\0') {
    util_optarg = scan_pos;
  } else if (++util_optind >= argc) {
    scan_pos = kEmpty;
    report(argv, ": option requires an argument -- ", util_optopt);
    return '?';
  } else {
    util_optarg = argv[util_optind];
  }
  ++util_optind;
  scan_pos = kEmpty;
  return util_optopt;
}

void util_getopt_reset() {
  util_optind = 1;
  util_optarg = nullptr;
  scan_pos = kEmpty;
}
