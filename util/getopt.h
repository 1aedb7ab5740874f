// Single-letter command-line option scanner for the linked-in mesh tools.
//
// Options are letters after a minus; several may be grouped in one element
// ("-ab"); a letter followed by ':' in the option string takes an argument,
// glued to it ("-m0.01") or as the next element ("-m 0.01"). Errors are
// written to the error stream as "<argv[0]>: illegal option -- k" or
// "<argv[0]>: option requires an argument -- k" and answered with '?'.
//
// The state is program-wide and the scanner is not reentrant.
#pragma once

// Index of the element being scanned or to be scanned next (starts at 1).
extern int util_optind;
// Argument of the option last returned, or null for an option without one.
extern char* util_optarg;
// Option character last examined (also set for a rejected one).
extern int util_optopt;

// The next option letter; '?' for an illegal option or a missing argument;
// -1 when the options end ("--" is consumed; "-" alone and an element not
// beginning with '-' are not). argv[0] is the program name of the messages.
int util_getopt(int argc, char* const argv[], const char* optstring);

// Starts the next parse at element 1 with no element half scanned.
void util_getopt_reset();
