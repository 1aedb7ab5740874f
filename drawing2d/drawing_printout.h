// The drawing printed through the toolkit's printing (GTK): a printout of
// one landscape page of the drawing's paper whose device context is the
// print sink of print_drawing.
#pragma once

#include <string>

// With prompt the print dialog first; a non-empty pdf_path prints to that
// file. 1 printed, 0 cancelled by the user, -1 failed (error says why).
int print_drawing_on_printer(bool prompt, const std::string& pdf_path, std::string* error);

// For programs without the toolkit running (the benchmarks): starts GTK on
// the display and prints the drawing to the PDF file without a dialog. As print_drawing_on_printer; -1 also without a display.
int print_drawing_to_pdf_standalone(const char* argv0, const std::string& pdf_path, std::string* error);
