// The operation status and the unfinished-operation text.
//
// While a long operation runs the status is nonzero (255) and the text says
// what would be left unfinished ("Sorry, repair operation unfinished"); the
// document shows the text when the user tries to close or save meanwhile.
#pragma once

#include <string>

// Operation status of a running operation.
constexpr int kOperationBusy = 255;

// Stores the text of the operation that starts.
void SetOperationError(const char* text);
// The stored text, or interface text 40673 ("Cannot close while
// calculating.") when none is stored.
std::string GetOperationError();
// Empties the text.
void ClearOperationError();
// Sets the status and stores the text, or empties it when text is null.
void SetOperationStatus(int status, const char* text);
// The status: 0 idle, nonzero while an operation runs.
int GetOperationStatus();
