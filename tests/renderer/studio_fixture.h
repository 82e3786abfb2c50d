#pragma once
// A studio view on a real store inside a top-level window of a fixed size, for the renderer's tests.

#include "workspace/workspace_store.h"
#include "renderer/studio_view.h"
#include "renderer/target_registry.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>

namespace korvane::test {

class StudioFixture {
 public:
  explicit StudioFixture(QSize size = QSize(1000, 700), StudioViewRole role = StudioViewRole::main) {
    TargetRegistry::instance().clear();
    window = std::make_unique<QWidget>();
    window->resize(size);
    view = new StudioView(&store, nullptr, role, window.get());
    view->setGeometry(QRect(QPoint(0, 0), size));
    window->show();
  }
  ~StudioFixture() {
    window.reset();
    TargetRegistry::instance().clear();
  }

  // Draws a root node and lets layout settle.
  void render(const Json& root) {
    view->setRoot(root);
    settle();
  }
  void settle() {
    view->rebuildNow();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  QWidget* control(const std::string& id) const { return view->controlForTarget(id); }
  QRect rectOf(const std::string& id) const {
    QWidget* c = control(id);
    if (!c) return {};
    return QRect(c->mapTo(window.get(), QPoint(0, 0)), c->size());
  }
  const Json* record(const std::string& id) const { return TargetRegistry::instance().record(id); }
  RuntimeUiRegistry& registry() { return view->state().runtimeUiRegistry(); }

  WorkspaceStore store;
  std::unique_ptr<QWidget> window;
  StudioView* view = nullptr;
};

}  // namespace korvane::test
