// curvebench's tube-end and tracer-file commands: extend, cap, fill, tracer.
#pragma once

// Runs the command named by argv[1] when it is one of these; -1 otherwise.
int curvebench_ends(int argc, char** argv);
