/*
 * Starts with the default theme; setSpec stores before signalling, so listeners read new values.
 */
#include "renderer/theme_scope.h"

namespace korvane {

ThemeScope::ThemeScope(QWidget* parent) : QWidget(parent), spec_(defaultThemeSpec()) {}

void ThemeScope::setSpec(const ThemeSpec& desc) {
  spec_ = desc;
  emit specChanged();
}

}  // namespace korvane
