// The page list of an operation host without windows: at most ten pages in
// the order handed in, their save exchange in that order, and the host's
// size and button places.
#pragma once

#include <array>
#include <vector>

constexpr int kMaxHostPages = 10;

// What the host asks of a page when OK is pressed: convert and check the
// controls into the page's fields; false keeps the host open (the page has
// shown its message and put the focus on the offending control).
class PageExchange {
 public:
  virtual ~PageExchange() = default;
  virtual bool SavePageData() = 0;
};

class PageSlots {
 public:
  // Stores the page in the first free slot: 1, or 0 when ten are stored (the
  // page is then neither shown nor exchanged).
  int Add(PageExchange* page);
  int Count() const { return count_; }
  PageExchange* At(int i) const { return i >= 0 && i < count_ ? pages_[i] : nullptr; }
  // Saves the pages in order, stopping at the first that fails: -1 when all
  // saved, else the failing page's index (pages before it keep their values).
  int SaveAll() const;

 private:
  std::array<PageExchange*, kMaxHostPages> pages_{};
  int count_ = 0;
};

struct PageSize {
  int width = 0;
  int height = 0;
};

// Outer size of a host around stacked pages: the widest page but at least
// three OK buttons, and the pages' heights plus the button row and 35.
PageSize host_outer_size(const std::vector<PageSize>& pages, int ok_width, int ok_height);

struct HostButtons {
  int ok_x = 0;
  int cancel_x = 0;
  int help_x = -1;  // -1: Help hidden
};

// Button places across the host's client width, spread evenly.
HostButtons host_button_places(int client_width, int ok_width, bool has_help);
