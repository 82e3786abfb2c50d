/*
 * Holds one theme setup; setSetup stores it before signalling, without comparing values.
 */
#include "renderer/theme_scope.h"

namespace korvane {

ThemeScope::ThemeScope(QWidget* parent) : QWidget(parent), setup_(defaultThemeSetup()) {}

void ThemeScope::setSetup(const ThemeSetup& desc) {
  setup_ = desc;
  emit setupChanged();
}

}  // namespace korvane
