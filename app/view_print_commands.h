// The view's printing commands on the toolkit: File > Print... and Print
// Preview through wxPrinter / wxPrintPreview (GTK's print dialog; its
// Print to File writes PDF), the page laid out between the page setup's
// margins (app/page_setup), Edit > Copy Image onto the clipboard, and
// Print Curves... with the curve printing dialog.
//
// The application's printer is one wxPrintData, preset from the page setup
// before each print and taken back from the print dialog after it.
#pragma once

#include <string>
#include <vector>

class wxWindow;

void OnFilePrint();
void OnFilePrintPreview();
// Print and Print Preview: a view exists and no operation runs.
bool print_view_enabled();

// The view's client area as a bitmap on the clipboard.
void OnCopyImage();
// No macro being recorded, a current node, no operation running.
bool copy_image_enabled();

// The curve printing dialog with the remembered choices; OK remembers them
// and prints the model's curves at the chosen scale.
void OnPrintCurves();
// Not the four-pane layout, no macro being recorded, a current node.
bool print_curves_enabled();
// Prints the shown curves of the model, seen from above (x to the right, y
// up), with scale mode 0-5 and the factor: mode 0 fits them to the
// printable area, the others print one model millimetre as factor
// millimetres on paper, centred. 1 when a page was printed.
int print_curves(wxWindow* parent, int mode, double scale);
