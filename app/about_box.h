// Help > About...: the product and version, the copyright and contact lines,
// the free memory and the free space of the current folder's file system,
// and the maker's web page.
#pragma once

#include <cstdint>
#include <string>

#include <wx/dialog.h>

class wxEvtHandler;

// "N kB" below 1 MiB, "N MB" below 1 GiB, else "N GB" (rounded down).
std::string about_memory_text(std::uint64_t bytes);
// "N bytes (MOUNT)" below 1 KiB; else the size in the largest unit (kB, MB,
// GB, TB, PB) in which it is 100 or more, the next smaller one otherwise;
// empty from 2^60 bytes.
std::string about_disk_text(std::uint64_t bytes, const std::string& mount);
// MemAvailable of /proc/meminfo in bytes; false when it cannot be read.
bool available_memory_bytes(std::uint64_t* bytes);
// The free bytes (for an unprivileged user) of the file system that holds the
// folder, and the folder where that file system is mounted; false when the
// system cannot tell.
bool free_disk_bytes(const std::string& folder, std::uint64_t* bytes, std::string* mount);

// The maker's web address (the button's caption).
const char* maker_web_address();

class CAboutDlg : public wxDialog {
 public:
  explicit CAboutDlg(wxWindow* parent);
  // The texts the box shows, by control id (tests read them).
  std::string ItemText(int id) const;
  bool WebButtonShown() const;

 private:
  void OnWebLink();
};

// Binds ID_APP_ABOUT on the handler: the box, modally; the menu text names
// the product.
void install_about_command(wxEvtHandler* handler);
