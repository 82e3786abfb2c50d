#pragma once
// The holder that hands the current ThemeSpec down the widget tree: the renderer reads the spec of the
// nearest scope above a control (themeSpecOf). Replacing the spec rebuilds every studio view below.

#include "app/theme.h"

#include <QWidget>

namespace korvane {

class ThemeScope : public QWidget {
  Q_OBJECT
 public:
  explicit ThemeScope(QWidget* parent = nullptr);
  const ThemeSpec& spec() const { return spec_; }
  // Takes a new spec; every change of the definition brings a fresh one, so dependants always rebuild.
  void setSpec(const ThemeSpec& spec);
 signals:
  void specChanged();

 private:
  ThemeSpec spec_;
};

}  // namespace korvane
