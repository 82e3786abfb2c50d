/*
 * Reads an input's node map into one InputConfig. The order of steps matters: height decides
 * compact, compact picks the default padding and margin, and height together with the label's text
 * decides whether the label floats or moves into the hint. The surface and text colours are left
 * unset.
 */
#include "renderer/input_config.h"

#include "renderer/node_values.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace korvane {
namespace {

std::optional<int>& commitDelayOverride() {
  static std::optional<int> ms;
  return ms;
}

std::string trimmedText(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

QString hintFromLabel(const QString& label) {
  // A run of line breaks with the blanks around it counts as one break, so "Name\n\n First"
  // becomes "Name / First".
  static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
  QStringList pieces;
  for (const QString& piece : label.split(breaks))
    if (!piece.trimmed().isEmpty()) pieces << piece;
  return pieces.join(QStringLiteral(" / "));
}

}  // namespace

void setDefaultCommitDelayForTesting(std::optional<int> milliseconds) { commitDelayOverride() = milliseconds; }

bool InputConfig::hasBind() const { return !QString::fromStdString(bind).trimmed().isEmpty(); }

InputConfig inputConfigOf(const Json& node) {
  InputConfig c;
  c.node = node;
  c.bind = textFormOf(node, "bind");
  const std::string id = textFormOf(node, "id");
  // Without an id the untrimmed bind path is the key, so two such inputs on one path share a
  // controller key.
  c.key = id.empty() ? c.bind : id;
  c.changeCommand = trimmedText(textFormOf(node, "changeCommand"));
  c.submitCommand = trimmedText(textFormOf(node, "submitCommand"));
  c.autoCommit = isTrue(find(node, "autoCommitOnChange")) || isTrue(find(node, "autoSave")) || isTrue(find(node, "autosave"));
  const std::optional<double> delay = numberOf(node, "commitDelayMs");
  // Fractions are cut off, so 99.9 gives 99. A result of 0 or less makes InputBinding commit at
  // once instead of starting a timer.
  c.commitDelayMs = delay ? static_cast<int>(std::trunc(*delay)) : commitDelayOverride().value_or(kDefaultCommitDelayMs);
  if (const auto lines = numberOf(node, "maxLines")) c.lines = static_cast<int>(std::trunc(*lines));

  c.height = nodeOrStyleNumber(node, "height");
  // A height of exactly 28 is still compact; no height means not compact.
  c.compact = c.height && *c.height <= 28;
  c.fontSize = nodeOrStyleNumber(node, "fontSize").value_or(12);
  const std::optional<double> padding = nodeOrStyleNumber(node, "padding");
  // The axis value wins over padding, and padding over the default: padding 4 with paddingX 10
  // gives 10 across and 4 down.
  c.paddingX = nodeOrStyleNumber(node, "paddingX").value_or(padding.value_or(c.compact ? 6 : 12));
  c.paddingY = nodeOrStyleNumber(node, "paddingY").value_or(padding.value_or(c.compact ? 1 : 8));
  c.marginY = nodeOrStyleNumber(node, "marginY").value_or(c.compact ? 1 : 3);
  const Json style = mapOf(node, "style");
  c.borderless = isTrue(find(node, "borderless")) || isTrue(find(style, "borderless")) ||
                 textOf(style, "border") == "none";

  const QString label = QString::fromStdString(has(node, "label") && !node["label"].is_null() ? textFormOf(node, "label") : c.bind);
  // A field under 44 high or a label with line breaks gets no floating label. With height 40 and
  // label "Name", the label stays empty and the hint becomes "Name", unless the node gives its
  // own.
  const bool intoHint = label.contains(QLatin1Char('\n')) || label.contains(QLatin1Char('\r')) || (c.height && *c.height < 44);
  if (!intoHint && !label.trimmed().isEmpty()) c.label = label;
  const Json* hintText = find(node, "hintText");
  const Json* placeholder = find(node, "placeholder");
  // Only a missing or null hintText lets placeholder through; an empty one still wins.
  if (hintText && !hintText->is_null())
    c.hint = QString::fromStdString(textForm(*hintText));
  else if (placeholder && !placeholder->is_null())
    c.hint = QString::fromStdString(textForm(*placeholder));
  else if (intoHint)
    c.hint = hintFromLabel(label);
  return c;
}

}  // namespace korvane
