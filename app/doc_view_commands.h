// The document's view and help commands (Fit, Fit Object, Box Mode, Object
// Properties, the maker's web page, Send Mail) and the entries through
// which remote control opens a file and clears the model.
#pragma once

#include <string>

// Ids the command table does not carry.
inline constexpr int ID_VIEW_FIT = 20027;
inline constexpr int ID_HELP_TARVOLUNDONTHEWEB = 20092;

class CShellDoc;
class wxEvtHandler;

// Fit Object: only the selected objects stay visible and the view is fitted
// to them; nothing without a selection.
void doc_view_fit_object();
// Fit: the view fitted to all models.
void doc_view_fit();
// The maker's web address, opened in the default browser.
inline constexpr const char* kMakerWebAddress = "https://www.tarvolund.com/";
void doc_open_web_page();
// Box mode (boxes instead of models while the view moves), stored.
void doc_view_boxmode();
// Object Properties of the current node; OK shows its status again.
void doc_popup_properties();
// Send Mail: the model saved as a copy in the private temporary folder and
// handed to xdg-email. Offered only when xdg-email is on the PATH.
bool send_mail_available();
void doc_send_mail(CShellDoc& doc);

// Remote entries: the model cleared (its whole-model question asked),
// and a file opened (the open folder, the title and the recent files
// follow). RemoteOpen answers 1 when opened, else 0.
void doc_remote_clear_model(CShellDoc& doc);
int doc_remote_open(CShellDoc& doc, const std::string& path);

// Binds the commands' rows on the frame.
void bind_doc_view_commands(wxEvtHandler& frame);
