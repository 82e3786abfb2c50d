#pragma once
// A plain control that paints a node's box: background, rounded corners, an outline on all sides or
// single lines along the top and bottom edges, and an outer margin around the painted shape.

#include <QColor>
#include <QWidget>

#include <optional>

namespace korvane {

struct BoxDecoration {
  std::optional<QColor> background;
  std::optional<QColor> border;
  double borderWidth = 1;
  bool borderAllSides = false;  // an outline; otherwise only the lines below
  bool borderTop = false;
  bool borderBottom = false;
  double radius = 0;
  int margin = 0;  // space outside the painted shape
  bool operator==(const BoxDecoration&) const = default;
};

class NodeBox : public QWidget {
  Q_OBJECT
 public:
  explicit NodeBox(QWidget* parent = nullptr);
  void setDecoration(const BoxDecoration& decoration);
  const BoxDecoration& decoration() const { return decoration_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  BoxDecoration decoration_;
};

}  // namespace korvane
