#pragma once
// The holder that hands the current ThemeSpec down the widget tree: the renderer reads the theme of the
// nearest scope above a control (themeSpecOf). Replacing it rebuilds every studio view below.

#include "renderer/theme.h"

#include <QWidget>

namespace korvane {

class ThemeScope : public QWidget {
  Q_OBJECT
 public:
  explicit ThemeScope(QWidget* parent = nullptr);
  const ThemeSpec& desc() const { return spec_; }
  // Takes new theme values; every change of the definition brings a fresh one, so dependants always rebuild.
  void setSpec(const ThemeSpec& desc);
 signals:
  void specChanged();

 private:
  ThemeSpec spec_;
};

}  // namespace korvane
