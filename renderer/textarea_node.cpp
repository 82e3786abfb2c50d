/*
 * Shows a textarea node either as an input or as a read-only preview. The describe step chooses
 * with isEditableTextarea: an editable node is completed and handed to describeInput, any other
 * becomes PreviewParams in the description's `extra`, which update reads back to fill a
 * PreviewBox. Preview text is cut twice, by characters while describing and by lines while
 * updating.
 */
#include "renderer/textarea_node.h"

#include "renderer/input_node.h"
#include "renderer/node_builder.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"

#include <QPlainTextEdit>

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {


struct PreviewParams {
  QString text;
  int lines = 18;
  double fontSize = 13;
  std::optional<double> height;
  double marginY = 8;
  QColor divider;
  QColor surface;
};

// The first key holding a number wins; a value of another type is passed over. Fractions are
// dropped before clamping, so with bounds 4 and 80, 7.9 gives 7 and 2 gives 4.
int clampedWhole(const Json& node, const char* first, const char* second, int low, int high, int fallback) {
  for (const char* key : {first, second}) {
    const Json* v = find(node, key);
    if (v && v->is_number()) return std::clamp(static_cast<int>(std::trunc(v->get<double>())), low, high);
  }
  return fallback;
}

class PreviewBox : public QPlainTextEdit {
 public:
  PreviewBox() {
    setReadOnly(true);
    // Must follow setReadOnly, which sets interaction flags of its own and would replace these.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
};

class TextareaBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    const std::string content = ownNodeText(d.node);
    if (isEditableTextarea(d.node)) {
      d.node["value"] = content;
      // A missing or null limit becomes 8 for an input; previews use their own default of 18.
      if (!has(d.node, "maxLines") || d.node["maxLines"].is_null()) d.node["maxLines"] = 8;
      describeInput(pass, d);
      return;
    }
    PreviewParams p;
    p.text = QString::fromStdString(textareaPreviewText(content, d.node));
    p.lines = textareaPreviewLines(d.node);
    p.fontSize = nodeOrStyleNumber(d.node, "fontSize").value_or(13);
    p.height = nodeOrStyleNumber(d.node, "height");
    p.marginY = nodeOrStyleNumber(d.node, "marginY").value_or(8);
    p.divider = pass.theme().text;
    p.divider.setAlphaF(0.12);
    p.surface = pass.theme().surface;
    // These colours are the only parameters taken from the theme; the others come from the node.
    d.stamp = p.divider.name(QColor::HexArgb).toStdString() + p.surface.name(QColor::HexArgb).toStdString();
    d.extra = p;
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* box = new PreviewBox;
    update(box, d, c);
    return box;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    auto* box = static_cast<PreviewBox*>(control);
    const auto& p = std::any_cast<const PreviewParams&>(d.extra);
    QStringList lines = p.text.split(QLatin1Char('\n'));
    // Counts the text's own lines, not wrapped ones. A truncation notice from textareaPreviewText
    // counts too.
    if (lines.size() > p.lines) lines = lines.mid(0, p.lines);
    const QString shown = lines.join(QLatin1Char('\n'));
    // Setting the text again would lose the user's selection and scroll position, so equal text is
    // left alone.
    if (box->toPlainText() != shown) box->setPlainText(shown);
    box->setStyleSheet(QStringLiteral("QPlainTextEdit { font-family: monospace; font-size: %1px; border: 1px solid %2; "
                                      "border-radius: 8px; padding: 12px; margin: %3px 0px; background: %4; }")
                           .arg(std::max(1, roundPx(p.fontSize)))
                           .arg(p.divider.name(QColor::HexArgb))
                           .arg(roundPx(p.marginY))
                           .arg(p.surface.name(QColor::HexArgb)));
    // The style sheet's margin lies inside the widget's height, so top and bottom are added: with
    // marginY 8, a height of 200 gives 216 and the default minimum is 136.
    const int margin = 2 * roundPx(p.marginY);
    if (p.height) {
      box->setFixedHeight(std::max(0, roundPx(*p.height)) + margin);
    } else {
      box->setMinimumHeight(120 + margin);
      // Undoes the maximum an earlier setFixedHeight left on a reused box, so it can grow again.
      box->setMaximumHeight(QWIDGETSIZE_MAX);
    }
  }
};


}  // namespace

int textareaPreviewLimit(const Json& node) { return clampedWhole(node, "previewLimit", "maxPreviewChars", 240, 6000, 1600); }

int textareaPreviewLines(const Json& node) { return clampedWhole(node, "previewMaxLines", "maxLines", 4, 80, 18); }

// Lengths are in UTF-16 units, and the notice comes on top of the limit: 2000 units at a limit of
// 1600 keep 1600 and report 400 truncated.
std::string textareaPreviewText(const std::string& content, const Json& node) {
  const QString text = QString::fromStdString(content);
  const int limit = textareaPreviewLimit(node);
  if (text.size() <= limit) return content;
  return (text.left(limit) + QStringLiteral("\n... truncated %1 chars ...").arg(text.size() - limit)).toStdString();
}

// Without a read-only flag the id decides: one containing "response" in any case, such as
// "ApiResponse", makes a preview, while a missing or null id leaves the node editable.
bool isEditableTextarea(const Json& node) {
  if (isTrue(find(node, "readonly")) || isTrue(find(node, "readOnly"))) return false;
  const Json* id = find(node, "id");
  if (!id || id->is_null()) return true;
  return !QString::fromStdString(textForm(*id)).toLower().contains(QStringLiteral("response"));
}

void registerTextareaNodeBuilder() { registerNodeBuilder("textarea", std::make_shared<TextareaBuilder>()); }

}  // namespace korvane
