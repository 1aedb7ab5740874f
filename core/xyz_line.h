// One line of a coordinate text: three numbers, the letters X, Y and Z
// ignored.
#pragma once

#include <string>

// Reads three numbers from a text line into x, y and z; 1 when the line gives
// them, else 0 (and x, y, z are not changed). A line that is empty or begins
// with a line feed gives 0. Otherwise every X, Y, Z, x, y and z in the line
// becomes a blank first (the line is changed in place), so that "X1 Y2 Z3"
// reads as "1 2 3". Numbers are read in the C locale whatever the program's
// locale: blanks (space, tab, line ends, form feed, vertical tab) before each,
// an optional sign, decimal digits with an optional point and exponent;
// nothing is needed between numbers that a sign or blank already separates,
// and whatever follows the third number is not read. A number out of the
// float range (or infinity, or not a number) gives 0; one too small for it
// reads as 0.
int parse_xyz_line(std::string& line, float& x, float& y, float& z);
