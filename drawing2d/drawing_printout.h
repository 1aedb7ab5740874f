// The drawing printed through the toolkit's printing (GTK): a printout of
// one landscape page of the drawing's paper whose device context is the
// print sink of print_drawing.
#pragma once

#include <string>

// With prompt the print dialog first; a non-empty pdf_path prints to that
// file. 1 printed, 0 cancelled by the user, -1 failed (error says why).
int print_drawing_on_printer(bool prompt, const std::string& pdf_path, std::string* error);
