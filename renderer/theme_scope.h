#pragma once
// The holder that hands the current ThemeSetup down the widget tree: the renderer reads the theme of the
// nearest scope above a control (themeSetupOf). Replacing it rebuilds every studio view below.

#include "renderer/theme.h"

#include <QWidget>

namespace korvane {

class ThemeScope : public QWidget {
  Q_OBJECT
 public:
  explicit ThemeScope(QWidget* parent = nullptr);
  const ThemeSetup& desc() const { return setup_; }
  // Takes new theme values and tells the dependants. The application root calls it only when the
  // values differ from the current ones.
  void setSetup(const ThemeSetup& desc);
 signals:
  void setupChanged();

 private:
  ThemeSetup setup_;
};

}  // namespace korvane
