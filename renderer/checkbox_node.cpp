/*
 * Shows a bound value as a tick box and writes clicks back to it. describe resolves the bind into
 * a CheckboxConfig, which reaches update through d.extra; create wires the click once and leaves
 * the rest to update. A click stores the new value in the view and schedules a rebuild, so the
 * tick is read again from the bound value.
 */
#include "renderer/checkbox_node.h"

#include "renderer/bind_paths.h"
#include "renderer/node_builder.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/studio_view_state.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <optional>

namespace korvane {
namespace {

struct CheckboxConfig {
  std::string bind;
  bool ticked = false;
  QString title;
  std::optional<QString> description;
};

class CheckboxRow : public QWidget {
 public:
  CheckboxRow() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(1);
    box = new QCheckBox(this);
    description = new QLabel(this);
    description->setWordWrap(true);
    description->setTextFormat(Qt::PlainText);
    description->setContentsMargins(24, 0, 0, 0);
    layout->addWidget(box);
    layout->addWidget(description);
  }
  QCheckBox* box;
  QLabel* description;
  std::string bind;
};

class CheckboxBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    CheckboxConfig c;
    c.bind = textFormOf(d.node, "bind");
    const QString value = QString::fromStdString(resolveBindPath(pass.view(), c.bind)).toLower();
    c.ticked = value == "true" || value == "1" || value == "yes";
    // A missing or null label falls back to the bind path.
    c.title = QString::fromStdString(has(d.node, "label") && !d.node["label"].is_null() ? textFormOf(d.node, "label") : c.bind);
    if (has(d.node, "description")) c.description = QString::fromStdString(textFormOf(d.node, "description"));
    // The tick comes from the view, not the node map, so the stamp records it.
    d.stamp = c.ticked ? "1" : "0";
    d.extra = c;
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* row = new CheckboxRow;
    // The row may outlive the view; the QPointer is then null and a click does nothing.
    QPointer<StudioViewState> view(&c.view);
    // clicked is emitted for the user's clicks but not for setChecked, so a refresh in update does
    // not write back.
    QObject::connect(row->box, &QCheckBox::clicked, row, [row, view](bool ticked) {
      if (!view) return;
      setBoundValue(*view, row->bind, ticked ? "true" : "false");
      if (view) view->scheduleRebuild();
    });
    update(row, d, c);
    return row;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    auto* row = static_cast<CheckboxRow*>(control);
    const auto& c = std::any_cast<const CheckboxConfig&>(d.extra);
    // The click handler reads the path from the row, so a reused row writes to its latest bind.
    row->bind = c.bind;
    row->box->setText(c.title);
    if (row->box->isChecked() != c.ticked) row->box->setChecked(c.ticked);
    row->description->setVisible(c.description.has_value());
    if (c.description) row->description->setText(*c.description);
  }
};

}  // namespace

void registerCheckboxNodeBuilder() { registerNodeBuilder("checkbox", std::make_shared<CheckboxBuilder>()); }

}  // namespace korvane
