// The sum of many values taken from the smallest up, so that it is the same
// whatever order the values come in (and whatever the thread count). Big
// arrays are put in order by a radix sort on all cores; an array holding a
// NaN takes the comparison sort, as before there was a radix sort. The
// values are left in ascending order.
#pragma once

#include <cstddef>
#include <span>

double sum_smallest_first(std::span<double> values);

// Tests: the comparison sort for every size (true) or the radix sort from
// its usual size on (false). Answers the value before.
bool sum_smallest_first_by_comparison(bool always);
