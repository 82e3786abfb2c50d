#include "renderer/key_value_editor_node.h"

#include "renderer/bind_paths.h"
#include "renderer/key_value_grid.h"
#include "renderer/key_value_table_node.h"
#include "renderer/node_box.h"
#include "renderer/node_builder.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/studio_view_state.h"
#include "renderer/typing_pause.h"
#include "workspace/workspace_store.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace korvane {
namespace {

std::string trimmedText(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// A key given on the node in its text form, else the fallback (absent or null).
std::string labelOf(const Json& node, std::string_view key, const std::string& fallback) {
  const Json* value = find(node, key);
  return value && !value->is_null() ? textForm(*value) : fallback;
}

// The source object of an editor: a bound plugin data map is taken as it is, which is what reading
// its two-space text would give, without writing and parsing that text.
Json editorSource(const StudioViewState& view, const std::string& bind) {
  if (const Json* value = boundPluginDataValue(view.store(), bind); value && value->is_object()) return *value;
  return keyValueSourceObject(resolveBindPath(view, bind));
}

// The store's listeners are told of quietly stored typing once typing pauses.
void notifyWhenTypingPauses(StudioViewState& view) {
  whenTypingPauses(view, "notify", [store = QPointer<WorkspaceStore>(view.store())] {
    if (store) store->notify();
  });
}

// Where the editor's edits go. Each edit reads the bound object afresh, so a control kept from an
// earlier build never writes back an older object.
struct EditorTarget {
  QPointer<StudioViewState> view;
  std::string bind;

  Json source() const { return view ? editorSource(*view, bind) : Json::object(); }
  void write(const Json& object) const {
    if (!view) return;
    setBoundValue(*view, bind, dumpIndented(object), object);
    if (view) view->scheduleRebuild();
  }
  // A value typed into a cell: stored at once, while the view (the cell already shows the text) and
  // the store's other listeners are told once typing pauses, so a keystroke costs what it changes.
  void writeTyped(const Json& object) const {
    if (!view) return;
    if (!setBoundValueQuietly(*view, bind, dumpIndented(object), object)) {
      if (view) view->scheduleRebuild();
      return;
    }
    if (view) notifyWhenTypingPauses(*view);
  }
};

QCoro::Task<> addEntry(EditorTarget target, std::string key, std::string value) {
  const std::string k = trimmedText(key);
  if (k.empty()) co_return;
  Json object = target.source();
  object[k] = value;
  target.write(object);
}

QCoro::Task<> renameEntry(EditorTarget target, std::string oldKey, std::string newKey) {
  const std::string k = trimmedText(newKey);
  if (k.empty() || k == oldKey) co_return;
  target.write(keyValueRenamed(target.source(), oldKey, k));
}

std::shared_ptr<const KeyValueGridCallbacks> editorCallbacks(StudioViewState& view, const std::string& bind) {
  EditorTarget target{&view, bind};
  auto callbacks = std::make_shared<KeyValueGridCallbacks>();
  callbacks->add = [target](std::string key, std::string value) {
    return addEntry(target, std::move(key), std::move(value));
  };
  callbacks->rename = [target](std::string oldKey, std::string newKey) {
    return renameEntry(target, std::move(oldKey), std::move(newKey));
  };
  callbacks->remove = [target](const std::string& key) {
    Json object = target.source();
    object.erase(key);
    target.write(object);
  };
  callbacks->changeValue = [target](const std::string& key, const std::string& value) {
    Json object = target.source();
    if (keyValueTextKeepsValue(find(object, key), value)) return;
    object[key] = value;
    target.writeTyped(object);
  };
  return callbacks;
}

struct EditorLook {
  QString title;
  double radius = 10;
  QColor surface;
};

class KeyValueEditorBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    const std::string bind = textFormOf(d.node, "bind");
    KeyValueGridSetup setup;
    setup.keyLabel = labelOf(d.node, "keyLabel", "Key");
    setup.valueLabel = labelOf(d.node, "valueLabel", "Value");
    setup.gridKey = "keyValueEditor:" + d.key;
    setup.callbacks = editorCallbacks(pass.view(), bind);
    // A bound plugin data map is read where it is; anything else is parsed from its text.
    Json parsed;
    const Json* source = boundPluginDataValue(pass.view().store(), bind);
    if (!source || !source->is_object()) {
      parsed = editorSource(pass.view(), bind);
      source = &parsed;
    }
    setup.entries.reserve(source->size());
    for (auto it = source->begin(); it != source->end(); ++it)
      setup.entries.emplace_back(it.key(), keyValueCellText(it.value()));
    d.children.push_back(describeKeyValueGrid(pass, std::move(setup)));

    EditorLook look;
    const Json* label = find(d.node, "label");
    if (!label || label->is_null()) label = find(d.node, "title");
    look.title = QString::fromStdString(label && !label->is_null() ? textForm(*label) : bind);
    look.radius = radiusValueFor(d.node, pass.viewRoot(), "cardRadius");
    look.surface = pass.theme().surface;
    d.stamp = look.title.toStdString() + '\n' + std::to_string(look.radius) + '\n' +
              look.surface.name(QColor::HexArgb).toStdString();
    d.extra = look;
  }

  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* card = new NodeBox;
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    auto* title = new QLabel(card);
    title->setObjectName(QStringLiteral("keyValueEditorTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    update(card, d, c);
    return card;
  }

  void update(QWidget* control, const NodeDescription& d, BuildContext& c) const override {
    auto* card = static_cast<NodeBox*>(control);
    const auto& look = std::any_cast<const EditorLook&>(d.extra);
    BoxDecoration decoration;
    decoration.background = look.surface;
    decoration.radius = look.radius;
    decoration.borderAllSides = true;
    card->setDecoration(decoration);
    card->findChild<QLabel*>(QStringLiteral("keyValueEditorTitle"))->setText(look.title);
    auto* layout = static_cast<QVBoxLayout*>(card->layout());
    QWidget* grid = c.children.empty() ? nullptr : c.children.front();
    if (layout->count() > 1 && layout->itemAt(1)->widget() != grid) delete layout->takeAt(1);
    if (grid && layout->count() == 1) layout->addWidget(grid);
  }
};

}  // namespace

Json keyValueSourceObject(const std::string& boundText) {
  const std::string text = trimmedText(boundText);
  if (text.empty()) return Json::object();
  std::optional<Json> parsed = parseJson(text);
  return parsed && parsed->is_object() ? std::move(*parsed) : Json::object();
}

Json keyValueRenamed(const Json& source, const std::string& oldKey, const std::string& newKey) {
  const std::string key = trimmedText(newKey);
  if (key.empty() || key == oldKey || !source.is_object()) return source;
  const Json* old = find(source, oldKey);
  const Json value = old ? *old : Json("");
  if (source.contains(key) || !old) {
    Json out = source;
    out.erase(oldKey);
    out[key] = value;
    return out;
  }
  Json out = Json::object();
  for (auto it = source.begin(); it != source.end(); ++it) {
    if (it.key() == oldKey) out[key] = value;
    else out[it.key()] = it.value();
  }
  return out;
}

void registerKeyValueNodeBuilders() {
  registerKeyValueGridBuilders();
  registerNodeBuilder("keyValueEditor", std::make_shared<KeyValueEditorBuilder>());
  registerCompactKeyValueTableBuilder();
}

}  // namespace korvane
