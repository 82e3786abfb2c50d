#include "app/theme_scope.h"

namespace korvane {

ThemeScope::ThemeScope(QWidget* parent) : QWidget(parent), spec_(defaultThemeSpec()) {}

void ThemeScope::setSpec(const ThemeSpec& spec) {
  spec_ = spec;
  emit specChanged();
}

}  // namespace korvane
