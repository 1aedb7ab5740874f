// Printing of the drawing on one page: the frame of the sheet area, the grid
// (leaving out the header block's corner) and every view's lines, hatches,
// hidden lines and measures, on a print sink. The sheet maps at one
// millimetre per millimetre with the area's lower right corner on the page's
// last pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PrintPen {
  int width = 1;  // device units
  int red = 0, green = 0, blue = 0;
  bool operator==(const PrintPen&) const = default;
};

struct PrintBrush {
  int red = 0, green = 0, blue = 0;
  bool operator==(const PrintBrush&) const = default;
};

// Where a drawing is printed: a page in device pixels and millimetres, pens,
// brushes, lines and filled polygons in device pixels (y down).
class PrintSink {
 public:
  virtual ~PrintSink() = default;
  // Printable width and height in pixels and in millimetres.
  virtual void page_size(double* width_px, double* height_px, double* width_mm,
                         double* height_mm) = 0;
  virtual void begin_document(const std::string& name) = 0;
  virtual void begin_page() = 0;
  virtual void end_page() = 0;
  virtual void end_document() = 0;
  virtual void set_pen(const PrintPen& pen) = 0;
  virtual void set_brush(const PrintBrush& brush) = 0;
  virtual void segment(int x0, int y0, int x1, int y1) = 0;
  // A filled polygon (x, y pairs) with the pen and the brush.
  virtual void polygon(const std::vector<int>& xy) = 0;
};

// The sink that keeps what was printed (for tests and benchmarks).
class RecordingPrintSink : public PrintSink {
 public:
  struct Segment {
    int x0, y0, x1, y1;
    PrintPen pen;
  };
  struct Polygon {
    std::vector<int> xy;
    PrintPen pen;
    PrintBrush brush;
  };
  RecordingPrintSink(double width_px, double height_px, double width_mm, double height_mm)
      : width_px_(width_px), height_px_(height_px), width_mm_(width_mm), height_mm_(height_mm) {}

  void page_size(double* width_px, double* height_px, double* width_mm,
                 double* height_mm) override;
  void begin_document(const std::string& name) override;
  void begin_page() override { ++pages; }
  void end_page() override {}
  void end_document() override { ++ended; }
  void set_pen(const PrintPen& pen) override { pen_ = pen; }
  void set_brush(const PrintBrush& brush) override { brush_ = brush; }
  void segment(int x0, int y0, int x1, int y1) override;
  void polygon(const std::vector<int>& xy) override;

  std::string document;
  int pages = 0, ended = 0;
  std::vector<Segment> segments;
  std::vector<Polygon> polygons;
  // Polygons of three points.
  std::size_t triangles() const;

 private:
  double width_px_, height_px_, width_mm_, height_mm_;
  PrintPen pen_;
  PrintBrush brush_;
};

// The pen of a line kind: ceil(line width) device units, the kind's colour
// scaled by 255 and truncated.
PrintPen print_pen_of_kind(int kind);

// Prints the whole drawing as one document "2D drawing" of one page. 1, or
// 0 for a null sink.
int print_drawing(PrintSink* sink);

// The page mapping of the last print_drawing's page and area (sheet mm to
// device pixels).
void sheet_to_device(double x, double y, int* dx, int* dy);
