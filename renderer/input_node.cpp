/*
 * Turns a text input node into a Qt line edit or multi-line edit and keeps it in step with the
 * view's text controller. On each build describeInput settles the controller's text and packs an
 * InputConfig into the description, from which InputBuilder creates the control or updates an
 * existing one. User edits travel from the control's signals to its InputBinding, while
 * programmatic sets come back through the controller's textSet signal to showText. The view's
 * focus handles link builds: update stores the control under the input's key, and the next
 * describeInput looks there before it replaces any bound text.
 */
#include "renderer/input_node.h"

#include "renderer/bind_paths.h"
#include "renderer/input_binding.h"
#include "renderer/input_config.h"
#include "renderer/line_edits.h"
#include "renderer/node_builder.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/studio_view_state.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

#include <cmath>

namespace korvane {
namespace {

// An unknown key or an empty handle counts as not focused, so an input without a control yet is
// free to take its display text.
bool focusHeld(const StudioViewState& view, const std::string& key) {
  auto it = view.inputFocusHandles.find(key);
  return it != view.inputFocusHandles.end() && it->second && it->second->hasFocus();
}

// Releases the keyboard focus of an input when the user presses the mouse anywhere outside it.
// Nothing is committed: a pending auto-commit still fires on its own.
class TapOutsideFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  // The cast below needs a widget, and an application-wide filter also sees events of other
  // objects. A press on the field's own children, such as the viewport of a multi-line edit, or in
  // another window leaves the focus alone. Each path returns false, so the press still reaches its
  // target.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !focused->property("korvaneInput").toBool()) return false;
    auto* target = static_cast<QWidget*>(watched);
    if (target == focused || focused->isAncestorOf(target)) return false;
    if (target->window() != focused->window()) return false;
    focused->clearFocus();
    return false;
  }
};

// The QPointer turns null when the application object deletes the filter it owns, so a later
// application gets a new one, while repeated calls under the same application do nothing.
void installTapOutsideFilter() {
  static QPointer<TapOutsideFilter> filter;
  if (filter || !qApp) return;
  filter = new TapOutsideFilter(qApp);
  qApp->installEventFilter(filter);
}


class SingleLineInput : public QLineEdit {
 public:
  SingleLineInput() { allowFullLength(this); }
  InputBinding* binding = nullptr;
  QLabel* floatingLabel = nullptr;
};

// A multi-line field: the action key completes editing instead of starting a new line; only user
// edits reach the change handler.
class MultiLineInput : public QPlainTextEdit {
 public:
  InputBinding* binding = nullptr;
  QLabel* floatingLabel = nullptr;
  bool settingText = false;

  // setPlainText emits textChanged just as typing does; the flag lets the handler connected in
  // create tell the two apart. The caret is moved because setPlainText leaves it at the start.
  void setTextQuietly(const QString& text) {
    settingText = true;
    setPlainText(text);
    moveCursor(QTextCursor::End);
    settingText = false;
  }

 protected:
  // Modifiers are not checked, so Shift+Enter completes editing too. The base class must not see
  // the key, or it would insert a line break.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      if (binding) binding->actionKey();
      event->accept();
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }
};

// Each numeric arg fills the lowest-numbered marker still left, so the calls must stay in marker
// order; %4 occurs twice and serves both sides. Room for the label goes to the top alone: paddingY
// 8 and labelRoom 14 give 22px above the text and 8px below.
QString styleSheetFor(const InputConfig& c, const char* type, double labelRoom) {
  const QString border = c.borderless ? QStringLiteral("border: none;")
                                      : QStringLiteral("border: 1px solid palette(mid); border-radius: 4px;");
  const double top = (c.compact && c.borderless ? 0 : c.paddingY) + labelRoom;
  const double side = c.compact && c.borderless ? 0 : c.paddingX;
  const double bottom = c.compact && c.borderless ? 0 : c.paddingY;
  return QStringLiteral("%1 { %2 padding: %3px %4px %5px %4px; margin: %6px 0px; font-size: %7px; background: %8; color: %9; }")
      .arg(QLatin1String(type), border)
      .arg(top)
      .arg(side)
      .arg(bottom)
      .arg(c.marginY)
      .arg(std::max(1.0, c.fontSize))
      .arg(c.surface.name(QColor::HexArgb), c.text.name(QColor::HexArgb));
}

// Setting a style sheet polishes the control again even when the text is the same, which an update
// of an unchanged input would pay on every build.
void setStyleSheetIfNew(QWidget* control, const QString& sheet) {
  if (control->styleSheet() != sheet) control->setStyleSheet(sheet);
}

// The label is made on first need and remembered through the reference parameter. When its text
// goes away it is hidden, not deleted, and a later build reuses it. Being a child of the edit, it
// dies with it.
QLabel* ensureFloatingLabel(QWidget* edit, QLabel*& label, const InputConfig& c) {
  if (c.label.isEmpty()) {
    if (label) label->hide();
    return nullptr;
  }
  if (!label) {
    label = new QLabel(edit);
    label->setObjectName(QStringLiteral("inputLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QFont font = label->font();
  font.setPixelSize(std::max(8, static_cast<int>(std::lround(c.fontSize * 0.85))));
  label->setFont(font);
  label->setText(c.label);
  label->adjustSize();
  label->move(static_cast<int>(c.paddingX) + 1, static_cast<int>(c.marginY) + 2);
  label->show();
  return label;
}

// Font size 12 gives 10.2, rounded to 10, plus 4: 14 pixels. The style sheet and the automatic
// multi-line height must both use this figure, or the text area loses the height the label takes.
double labelRoomOf(const InputConfig& c) { return c.label.isEmpty() ? 0 : std::lround(c.fontSize * 0.85) + 4; }

// A builder holds nothing but the choice of control class, so one instance can serve many
// controls. A control must go back to the kind of builder that made it, because update casts by
// multiLine_ without a check.
class InputBuilder : public NodeBuilder {
 public:
  explicit InputBuilder(bool multiLine) : multiLine_(multiLine) {}

  void describe(RenderPass& pass, NodeDescription& d) const override { describeInput(pass, d); }

  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    installTapOutsideFilter();
    QWidget* edit;
    if (multiLine_) {
      auto* multi = new MultiLineInput;
      multi->setTabChangesFocus(true);
      multi->binding = new InputBinding(multi, c.view);
      QObject::connect(multi, &QPlainTextEdit::textChanged, multi, [multi] {
        if (multi->settingText || !multi->binding) return;
        multi->binding->changed(multi->toPlainText(), multi->textCursor().position());
      });
      edit = multi;
    } else {
      auto* line = new SingleLineInput;
      line->binding = new InputBinding(line, c.view);
      // textEdited is emitted for user edits but not for setText, so this control needs no
      // counterpart of settingText.
      QObject::connect(line, &QLineEdit::textEdited, line,
                       [line](const QString& text) { line->binding->changed(text, line->cursorPosition()); });
      QObject::connect(line, &QLineEdit::cursorPositionChanged, line, [line](int, int now) {
        if (TextController* controller = line->binding->controller())
          if (controller->text() == line->text()) controller->syncFromControl(line->text(), now);
      });
      QObject::connect(line, &QLineEdit::returnPressed, line, [line] { line->binding->actionKey(); });
      edit = line;
    }
    edit->setProperty("korvaneInput", true);
    update(edit, d, c);
    return edit;
  }

  void update(QWidget* control, const NodeDescription& d, BuildContext& c) const override {
    const auto& config = std::any_cast<const InputConfig&>(d.extra);
    InputBinding* binding = multiLine_ ? static_cast<MultiLineInput*>(control)->binding
                                       : static_cast<SingleLineInput*>(control)->binding;
    binding->config = config;
    c.view.inputFocusHandles[config.key] = control;
    TextController* controller = c.view.inputController(config.key);
    // A fresh control follows no controller yet, so its first update connects it. When the key
    // leads to a different controller, the old connection has to go, or sets on the old one would
    // still change this control. The lambda keeps a pointer to the builder, which must therefore
    // outlive the control.
    if (controller != binding->shown) {
      if (binding->shown) QObject::disconnect(binding->shown.data(), &TextController::textSet, control, nullptr);
      binding->shown = controller;
      if (controller)
        QObject::connect(controller, &TextController::textSet, control,
                         [control, this](const QString& text) { showText(control, text); });
    }
    if (controller) showText(control, controller->text());

    const double labelRoom = labelRoomOf(config);
    if (multiLine_) {
      auto* multi = static_cast<MultiLineInput*>(control);
      multi->setPlaceholderText(config.hint);
      setStyleSheetIfNew(multi, styleSheetFor(config, "QPlainTextEdit", labelRoom));
      ensureFloatingLabel(multi, multi->floatingLabel, config);
      const QFontMetricsF metrics(multi->font());
      const double lines = std::max(1, config.lines) * std::max<double>(metrics.lineSpacing(), config.fontSize * 1.2);
      // Three lines at font size 12 with a line spacing of 14 take 3 * 14.4 = 43.2; paddingY 8, a
      // border and no label make it 69.2. With marginY 3 the fixed height is 75.2, rounded up to
      // 76.
      const double inner = config.height ? *config.height
                                         : lines + 2 * config.paddingY + labelRoom + (config.borderless ? 0 : 2) + 8;
      multi->setFixedHeight(static_cast<int>(std::ceil(inner + 2 * config.marginY)));
    } else {
      auto* line = static_cast<SingleLineInput*>(control);
      line->setPlaceholderText(config.hint);
      setStyleSheetIfNew(line, styleSheetFor(config, "QLineEdit", labelRoom));
      line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);  // also centres the text of a compact field
      ensureFloatingLabel(line, line->floatingLabel, config);
      if (config.height)
        line->setFixedHeight(static_cast<int>(std::ceil(*config.height + 2 * config.marginY)));
      else {
        // An earlier build may have fixed the height, which sets both limits; they are reset so
        // the layout can size the field again.
        line->setMinimumHeight(0);
        line->setMaximumHeight(QWIDGETSIZE_MAX);
      }
    }
    control->setEnabled(true);  // inputs stay editable while a request is being sent
  }

  // Programmatic sets skip equal text, so the caret, selection and undo history stay.
  void showText(QWidget* control, const QString& text) const {
    if (multiLine_) {
      auto* multi = static_cast<MultiLineInput*>(control);
      if (multi->toPlainText() != text) multi->setTextQuietly(text);
    } else {
      auto* line = static_cast<QLineEdit*>(control);
      if (line->text() != text) line->setText(text);
    }
  }

 private:
  bool multiLine_;
};

}  // namespace

// The key is moved before the controller is looked up, so an input keeps its text under the new
// key. The stamp is taken after both text rules below have run, and config is moved away last
// because the earlier steps still read it.
void describeInput(RenderPass& pass, NodeDescription& d) {
  InputConfig config = inputConfigOf(d.node);
  StudioViewState& view = pass.view();
  // A generated id that took a new suffix in this build still names the same input.
  if (!d.previousTargetId.empty() && textOf(d.node, "targetId") == config.key)
    view.moveInputKey(d.previousTargetId, config.key);

  // Display text: the bound value when it is not empty, else the node's own text.
  const std::string own = ownNodeText(d.node);
  std::string display = own;
  if (!config.bind.empty()) {
    std::string bound = resolveBindPath(view, config.bind);
    if (!bound.empty()) display = std::move(bound);
  }
  TextController* controller = view.ensureInputController(config.key, QString::fromStdString(display));
  if (config.hasBind()) inputBinds()[config.key] = config.bind;

  // Mirroring: text areas, read-only inputs and response fields show their own text at every build.
  const bool mirror = textOf(d.node, "type") == "textarea" || isTrue(find(d.node, "readonly")) ||
                      isTrue(find(d.node, "readOnly")) ||
                      QString::fromStdString(config.key).toLower().contains(QStringLiteral("response"));
  if (mirror && controller->text() != QString::fromStdString(own)) controller->setText(QString::fromStdString(own));

  // Bound refresh: a focused field is never overwritten.
  if (!focusHeld(view, config.key) && controller->text() != QString::fromStdString(display))
    controller->setText(QString::fromStdString(display));

  d.builder = config.lines == 1 ? "input" : "input.multi";
  config.surface = pass.theme().surface;
  config.text = pass.theme().text;
  // The stamp holds what is shown but does not come from the node itself: the controller's text
  // and the two theme colours.
  d.stamp = controller->text().toStdString() + '\x1f' + config.surface.name(QColor::HexArgb).toStdString() +
            config.text.name(QColor::HexArgb).toStdString();
  d.extra = std::move(config);
}

void registerInputNodeBuilders() {
  registerNodeBuilder("input", std::make_shared<InputBuilder>(false));
  registerNodeBuilder("input.multi", std::make_shared<InputBuilder>(true));
}

}  // namespace korvane
