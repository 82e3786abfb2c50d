#include "renderer/basic_content_nodes.h"

#include "app/workspace_store.h"
#include "renderer/bind_paths.h"
#include "renderer/node_builder.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/studio_view_state.h"
#include "targets/target_ids.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <cmath>

namespace korvane {
namespace {

class TextBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    const NodeTextStyle style = nodeTextStyle(d.node, pass.theme());
    const std::string text = nodeText(pass.view(), d.node);
    d.stamp = text;
    d.stamp += '\x1f';
    const unsigned rgba = style.colour.rgba();
    d.stamp.append(reinterpret_cast<const char*>(&rgba), sizeof rgba);
    const long long size = std::llround(style.fontSize * 100);
    d.stamp.append(reinterpret_cast<const char*>(&size), sizeof size);
    d.stamp += static_cast<char>(style.fontWeight.value_or(0) / 100);
    d.extra = std::make_pair(QString::fromStdString(text), style);
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    update(label, d, c);
    return label;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    auto* label = static_cast<QLabel*>(control);
    const auto& [text, style] = std::any_cast<const std::pair<QString, NodeTextStyle>&>(d.extra);
    label->setText(text);
    QFont font = label->font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(style.fontSize))));
    if (style.fontWeight) font.setWeight(*style.fontWeight >= 700 ? QFont::Bold : QFont::Normal);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.colour);
    label->setPalette(palette);
  }
};

std::string trimmedBind(const Json& node) {
  const Json* bind = find(node, "bind");
  if (!bind || bind->is_null()) return {};
  std::string t = valueText(*bind);
  auto a = t.find_first_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : t.substr(a, t.find_last_not_of(" \t\r\n") - a + 1);
}

struct InputState {
  std::string inputId;
  std::string bind;
  QString shown;  // the bound value, else the controller's text
};

class InputBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    InputState s;
    s.inputId = textOf(d.node, "targetId", d.key);
    s.bind = trimmedBind(d.node);
    StudioViewState& view = pass.view();
    TextController* controller =
        view.ensureInputController(s.inputId, QString::fromStdString(nodeText(view, d.node)));
    if (!s.bind.empty()) {
      inputBinds()[s.inputId] = s.bind;
      controller->setText(QString::fromStdString(resolveBindPath(view, s.bind)));
    }
    s.shown = controller->text();
    d.stamp = s.shown.toStdString();
    d.extra = s;
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* edit = new QLineEdit;
    const auto& s = std::any_cast<const InputState&>(d.extra);
    QPointer<StudioViewState> view(&c.view);
    const std::string inputId = s.inputId;
    QObject::connect(edit, &QLineEdit::textEdited, edit, [view, edit, inputId](const QString& text) {
      if (!view) return;
      if (TextController* controller = view->inputController(inputId))
        controller->syncFromControl(text, edit->cursorPosition());
      const std::string bind = edit->property("korvaneBind").toString().toStdString();
      static const std::string prefix = "activeRequest.";
      if (view->store() && bind.rfind(prefix, 0) == 0)
        view->store()->setActiveRequestField(bind.substr(prefix.size()), text.toStdString());
    });
    update(edit, d, c);
    return edit;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    auto* edit = static_cast<QLineEdit*>(control);
    const auto& s = std::any_cast<const InputState&>(d.extra);
    edit->setProperty("korvaneBind", QString::fromStdString(s.bind));
    // Programmatic sets skip equal text, so the caret and the undo history stay.
    if (edit->text() != s.shown) edit->setText(s.shown);
    edit->setPlaceholderText(QString::fromStdString(textOf(d.node, "placeholder", textOf(d.node, "hint"))));
  }
};

}  // namespace

void registerBasicContentBuilders() {
  registerNodeBuilderIfAbsent("text", std::make_shared<TextBuilder>());
  registerNodeBuilderIfAbsent("input", std::make_shared<InputBuilder>());
}

}  // namespace korvane
