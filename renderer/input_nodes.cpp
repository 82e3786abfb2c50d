/*
 * Builds text inputs and checkboxes from nodes and carries what the user does in them back to
 * bound values and commands. For an input, describeInput reads the node into an InputConfig and
 * settles the text in the view's controller, then InputBuilder applies both to a Qt control. Each
 * control owns an InputBinding, which writes edits to the bind path, delays automatic commits with
 * a timer kept in the view under the input's key, and queues the change and submit commands. A
 * checkbox has no controller: its state is read from the bound value at each build, and a click
 * writes the value and schedules a rebuild.
 */
#include "renderer/input_nodes.h"

#include "core/debug_log.h"
#include "core/error.h"
#include "renderer/bind_paths.h"
#include "renderer/node_builder.h"
#include "renderer/node_events.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/studio_view_state.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {
namespace {

// Holds the replacement for the default commit delay; while it is empty, kDefaultCommitDelayMs
// applies. A delay given by the node wins over both.
std::optional<int>& commitDelayOverride() {
  static std::optional<int> ms;
  return ms;
}

// Mostly used to test for content: a bind path or command of blanks alone becomes empty and is
// treated as absent.
std::string trimmedText(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// What one build of an input decided: the commit record and the look.
struct InputConfig {
  // The node's id, or its bind path when it has no id. The view's controller, focus handle and
  // commit timer are all found under this key.
  std::string key;
  std::string bind;  // untrimmed
  std::string changeCommand;
  std::string submitCommand;
  bool autoCommit = false;
  int commitDelayMs = kDefaultCommitDelayMs;
  int lines = 1;
  // A copy of the node as last built, handed along with each command so that the receiver knows
  // which input it came from.
  Json node;

  QString label;       // floating label; empty when none
  QString hint;        // empty when none
  // Height without the margins; update adds marginY twice, since a style sheet margin lies inside
  // the widget's own rectangle.
  std::optional<double> height;
  double fontSize = 12;
  double paddingX = 12, paddingY = 8, marginY = 3;
  bool compact = false;
  bool borderless = false;

  bool hasCommand() const { return !changeCommand.empty() || !submitCommand.empty(); }
};

// Joins the lines of a label into one: "First\n\nSecond\n" becomes "First / Second". The pattern
// takes a run of breaks and the blanks around it as one separator, and the empty piece after a
// trailing break is dropped.
QString hintFromLabel(const QString& label) {
  static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
  QStringList pieces;
  for (const QString& piece : label.split(breaks))
    if (!piece.trimmed().isEmpty()) pieces << piece;
  return pieces.join(QStringLiteral(" / "));
}

// Settings are read in order of dependence: the height decides compact, compact decides the
// default paddings and margin, and the height and label text together decide whether the label
// floats or moves into the hint.
InputConfig inputConfigOf(const Json& node) {
  InputConfig c;
  c.node = node;
  c.bind = textFormOf(node, "bind");
  const std::string id = textFormOf(node, "id");
  c.key = id.empty() ? c.bind : id;
  c.changeCommand = trimmedText(textFormOf(node, "changeCommand"));
  c.submitCommand = trimmedText(textFormOf(node, "submitCommand"));
  c.autoCommit = isTrue(find(node, "autoCommitOnChange")) || isTrue(find(node, "autoSave")) || isTrue(find(node, "autosave"));
  const std::optional<double> delay = numberOf(node, "commitDelayMs");
  // Fractions are cut off, so 250.9 becomes 250. A result of zero or less makes InputBinding
  // commit within the edit itself, without a timer.
  c.commitDelayMs = delay ? static_cast<int>(std::trunc(*delay)) : commitDelayOverride().value_or(kDefaultCommitDelayMs);
  if (const auto lines = numberOf(node, "maxLines")) c.lines = static_cast<int>(std::trunc(*lines));

  c.height = nodeOrStyleNumber(node, "height");
  c.compact = c.height && *c.height <= 28;
  c.fontSize = nodeOrStyleNumber(node, "fontSize").value_or(12);
  const std::optional<double> padding = nodeOrStyleNumber(node, "padding");
  // The specific padding wins over the general one, which wins over the default. With padding 10
  // and paddingX 4 the sides get 4 and the top and bottom 10; with neither, a field 28 high gets 6
  // and 1, and one without a height gets 12 and 8.
  c.paddingX = nodeOrStyleNumber(node, "paddingX").value_or(padding.value_or(c.compact ? 6 : 12));
  c.paddingY = nodeOrStyleNumber(node, "paddingY").value_or(padding.value_or(c.compact ? 1 : 8));
  c.marginY = nodeOrStyleNumber(node, "marginY").value_or(c.compact ? 1 : 3);
  const Json style = mapOf(node, "style");
  c.borderless = isTrue(find(node, "borderless")) || isTrue(find(style, "borderless")) ||
                 textOf(style, "border") == "none";

  // A missing or null label falls back to the bind path, so a bound input still shows what it is
  // for.
  const QString label = QString::fromStdString(has(node, "label") && !node["label"].is_null() ? textFormOf(node, "label") : c.bind);
  // A floating label needs one line of text and enough height. At height 40 the label becomes the
  // hint; at 44, or with no height given, it floats. A compact field therefore has no floating
  // label.
  const bool intoHint = label.contains(QLatin1Char('\n')) || label.contains(QLatin1Char('\r')) || (c.height && *c.height < 44);
  if (!intoHint && !label.trimmed().isEmpty()) c.label = label;
  const Json* hintText = find(node, "hintText");
  const Json* placeholder = find(node, "placeholder");
  // hintText comes before placeholder, and each wins as soon as it is present and not null. The
  // label is used as the hint when neither is given and it could not float.
  if (hintText && !hintText->is_null())
    c.hint = QString::fromStdString(textForm(*hintText));
  else if (placeholder && !placeholder->is_null())
    c.hint = QString::fromStdString(textForm(*placeholder));
  else if (intoHint)
    c.hint = hintFromLabel(label);
  return c;
}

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
  // Qt delivers mouse presses to window objects as well as widgets, hence the type test before the
  // cast. The property test limits the effect to controls made by InputBuilder, and focus is kept
  // when the press lands inside the field or in a different window, such as a popup.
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

void installTapOutsideFilter() {
  // Create calls this for each input, but one filter per application is enough. It is owned by
  // qApp, and the QPointer notices when it is gone.
  static QPointer<TapOutsideFilter> filter;
  if (filter || !qApp) return;
  filter = new TapOutsideFilter(qApp);
  qApp->installEventFilter(filter);
}

// The handlers of one input control: they read the latest build's commit record.
class InputBinding : public QObject {
 public:
  // The edit becomes the parent, so the binding is deleted with its control and needs no other
  // owner.
  InputBinding(QWidget* edit, StudioViewState& view) : QObject(edit), edit_(edit), view_(&view) {}

  InputConfig config;
  QPointer<TextController> shown;  // the controller whose sets the control follows

  // The controller is looked up by key on each call and can be null, so callers test the result.
  TextController* controller() const { return view_ ? view_->inputController(config.key) : nullptr; }

  // After every user edit, with the new text.
  void changed(const QString& text, int cursor) {
    if (!view_) return;
    // The controller is brought up to date first, because commit takes its text from there and not
    // from the control.
    if (TextController* c = controller()) c->syncFromControl(text, cursor);
    // The bound value follows each edit even without autoCommit; the delay below holds back the
    // change command, not this write.
    if (!trimmedText(config.bind).empty()) setBoundValue(*view_, config.bind, text.toStdString());
    if (!config.autoCommit || !view_) return;
    // Each edit restarts the wait. With a delay of 500, edits at 0, 200 and 400 ms lead to one
    // commit at 900 ms.
    cancelPendingCommit();
    if (config.commitDelayMs > 0) {
      // The timer belongs to the view and is listed there by key, so it does not depend on the
      // control's lifetime. If the control goes first, self is null at the timeout and nothing is
      // committed.
      auto* timer = new QTimer(view_);
      timer->setSingleShot(true);
      QPointer<InputBinding> self(this);
      QObject::connect(timer, &QTimer::timeout, view_, [self, timer] {
        timer->deleteLater();
        if (self) self->commit();
      });
      view_->inputCommitTimers[config.key] = timer;
      timer->start(config.commitDelayMs);
    } else {
      commit();
    }
  }

  // The action key: editing completes (commit, focus released), then the submit. A field without a
  // submit command has already committed once; the submit does not commit a second time.
  void actionKey() {
    if (!view_) return;
    // A waiting automatic commit is dropped first, otherwise the change command would be queued
    // now and once more when the timer ran out.
    cancelPendingCommit();
    commit();
    // Losing focus can run other code that deletes this control and the binding with it. self must
    // be tested before view_, because view_ is a member and may not be read once the binding is
    // gone.
    QPointer<InputBinding> self(this);
    if (edit_) edit_->clearFocus();
    if (!self || !view_) return;
    // Drops a commit that was scheduled while the focus was being released. With both commands
    // set, one key press thus queues the change command once and then the submit command.
    cancelPendingCommit();
    if (config.submitCommand.empty()) return;
    const std::string text = controllerText();
    // The bound value is written again so that it matches the controller's text at the moment the
    // submit command is queued.
    if (!trimmedText(config.bind).empty()) setBoundValue(*view_, config.bind, text);
    if (!view_) return;
    queue(config.submitCommand);
  }

  // Writes the bound value, then queues the change command if there is one. If queuing leads back
  // here, commitRunning_ stops a second command, though the nested call still writes the value.
  void commit() {
    if (!view_) return;
    if (!trimmedText(config.bind).empty()) setBoundValue(*view_, config.bind, controllerText());
    if (config.changeCommand.empty() || commitRunning_ || !view_) return;
    commitRunning_ = true;
    queue(config.changeCommand);
    commitRunning_ = false;
  }

 private:
  std::string controllerText() const {
    if (TextController* c = controller()) return c->text().toStdString();
    return {};
  }
  // The timer is stopped as well as scheduled for deletion, since deleteLater waits for the event
  // loop and the timer could still fire before that.
  void cancelPendingCommit() {
    if (!view_) return;
    auto it = view_->inputCommitTimers.find(config.key);
    if (it == view_->inputCommitTimers.end()) return;
    if (it->second) {
      it->second->stop();
      it->second->deleteLater();
    }
    view_->inputCommitTimers.erase(it);
  }
  // Failures are logged and end here: the callers run inside Qt event handling, which exceptions
  // must not pass through. It also lets commit reset commitRunning_ after such a failure.
  void queue(const std::string& command) {
    try {
      view_->nodeEvents().inputCommandSubmitted(*view_, command, config.node);
    } catch (const std::exception& e) {
      logLine(QStringLiteral("INPUT COMMAND QUEUE ERROR command=%1 error=%2")
                  .arg(QString::fromStdString(command), QString::fromStdString(errorText(e))));
    }
  }

  QPointer<QWidget> edit_;
  // Turns null when the view is deleted. Methods test it again after calls that can run other
  // code, not just on entry.
  QPointer<StudioViewState> view_;
  bool commitRunning_ = false;
};

class SingleLineInput : public QLineEdit {
 public:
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

  void setTextQuietly(const QString& text) {
    settingText = true;
    setPlainText(text);
    moveCursor(QTextCursor::End);
    settingText = false;
  }

 protected:
  // Both the main and the keypad Enter key take this path, whatever modifiers are held. Accepting
  // the event keeps it from going on to parent widgets.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      if (binding) binding->actionKey();
      event->accept();
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }
};

// A compact field without a border drops its own padding entirely; otherwise the label room comes
// on top of paddingY. The font size is held at 1 or more. The arg calls follow the marker numbers,
// as each call fills the lowest one left.
QString styleSheetFor(const InputConfig& c, const char* type, double labelRoom) {
  const QString border = c.borderless ? QStringLiteral("border: none;")
                                      : QStringLiteral("border: 1px solid palette(mid); border-radius: 4px;");
  const double top = (c.compact && c.borderless ? 0 : c.paddingY) + labelRoom;
  const double side = c.compact && c.borderless ? 0 : c.paddingX;
  const double bottom = c.compact && c.borderless ? 0 : c.paddingY;
  return QStringLiteral("%1 { %2 padding: %3px %4px %5px %4px; margin: %6px 0px; font-size: %7px; }")
      .arg(QLatin1String(type), border)
      .arg(top)
      .arg(side)
      .arg(bottom)
      .arg(c.marginY)
      .arg(std::max(1.0, c.fontSize));
}

QLabel* ensureFloatingLabel(QWidget* edit, QLabel*& label, const InputConfig& c) {
  if (c.label.isEmpty()) {
    if (label) label->hide();
    return nullptr;
  }
  if (!label) {
    label = new QLabel(edit);
    label->setObjectName(QStringLiteral("inputLabel"));
    label->setTextFormat(Qt::PlainText);
    // A press on the label goes through to the field beneath, so clicking it places the caret.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QFont font = label->font();
  font.setPixelSize(std::max(8, static_cast<int>(std::lround(c.fontSize * 0.85))));
  label->setFont(font);
  label->setText(c.label);
  label->adjustSize();
  label->move(static_cast<int>(c.paddingX) + 1, static_cast<int>(c.marginY) + 2);
  // A child added to a parent that is already visible stays hidden until shown, and an earlier
  // build without label text may have hidden this one.
  label->show();
  return label;
}

double labelRoomOf(const InputConfig& c) { return c.label.isEmpty() ? 0 : std::lround(c.fontSize * 0.85) + 4; }

class InputBuilder : public NodeBuilder {
 public:
  explicit InputBuilder(bool multiLine) : multiLine_(multiLine) {}

  void describe(RenderPass& pass, NodeDescription& d) const override { describeInput(pass, d); }

  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    installTapOutsideFilter();
    QWidget* edit;
    InputBinding* binding;
    if (multiLine_) {
      auto* multi = new MultiLineInput;
      multi->setTabChangesFocus(true);
      binding = multi->binding = new InputBinding(multi, c.view);
      // textChanged also fires for setPlainText. Without the settingText test, text coming from
      // the controller would be handled as typing and could start a commit.
      QObject::connect(multi, &QPlainTextEdit::textChanged, multi, [multi] {
        if (multi->settingText || !multi->binding) return;
        multi->binding->changed(multi->toPlainText(), multi->textCursor().position());
      });
      edit = multi;
    } else {
      auto* line = new SingleLineInput;
      binding = line->binding = new InputBinding(line, c.view);
      QObject::connect(line, &QLineEdit::textEdited, line,
                       [line](const QString& text) { line->binding->changed(text, line->cursorPosition()); });
      // Passes on caret moves made without an edit. The texts are compared first, so a caret
      // signal sent while control and controller differ cannot write the control's text over the
      // controller's.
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

  // Used for new and reused controls alike. d.extra must hold an InputConfig, or any_cast throws,
  // and the control must come from a builder with the same multiLine_.
  void update(QWidget* control, const NodeDescription& d, BuildContext& c) const override {
    const auto& config = std::any_cast<const InputConfig&>(d.extra);
    InputBinding* binding = multiLine_ ? static_cast<MultiLineInput*>(control)->binding
                                       : static_cast<SingleLineInput*>(control)->binding;
    // The signal handlers read this record, so a reused control acts on the new key, bind path and
    // commands from here on.
    binding->config = config;
    c.view.inputFocusHandles[config.key] = control;
    TextController* controller = c.view.inputController(config.key);
    if (controller != binding->shown) {
      if (binding->shown) QObject::disconnect(binding->shown.data(), &TextController::textSet, control, nullptr);
      binding->shown = controller;
      if (controller)
        QObject::connect(controller, &TextController::textSet, control,
                         [control, this](const QString& text) { showText(control, text); });
    }
    // The textSet signal reports later sets only; text placed in the controller before the
    // connection was made is fetched here.
    if (controller) showText(control, controller->text());

    const double labelRoom = labelRoomOf(config);
    if (multiLine_) {
      auto* multi = static_cast<MultiLineInput*>(control);
      multi->setPlaceholderText(config.hint);
      multi->setStyleSheet(styleSheetFor(config, "QPlainTextEdit", labelRoom));
      ensureFloatingLabel(multi, multi->floatingLabel, config);
      const QFontMetricsF metrics(multi->font());
      // At least one line is reserved, even when maxLines is zero or negative, and a line is no
      // lower than 1.2 times the font size.
      const double lines = std::max(1, config.lines) * std::max<double>(metrics.lineSpacing(), config.fontSize * 1.2);
      const double inner = config.height ? *config.height
                                         : lines + 2 * config.paddingY + labelRoom + (config.borderless ? 0 : 2) + 8;
      multi->setFixedHeight(static_cast<int>(std::ceil(inner + 2 * config.marginY)));
    } else {
      auto* line = static_cast<SingleLineInput*>(control);
      line->setPlaceholderText(config.hint);
      line->setStyleSheet(styleSheetFor(config, "QLineEdit", labelRoom));
      line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);  // also centres the text of a compact field
      ensureFloatingLabel(line, line->floatingLabel, config);
      if (config.height)
        line->setFixedHeight(static_cast<int>(std::ceil(*config.height + 2 * config.marginY)));
      else {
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

// ---- checkbox ----

struct CheckboxConfig {
  // Empty description means none was given, in which case update hides the second label.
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
  // Rewritten at each update and read by the click handler, so a reused row writes to the path of
  // its current node.
  std::string bind;
};

class CheckboxBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    CheckboxConfig c;
    c.bind = textFormOf(d.node, "bind");
    const QString value = QString::fromStdString(resolveBindPath(pass.view(), c.bind)).toLower();
    // The comparison ignores case: "TRUE" and "Yes" tick the box, while an empty value or any
    // other text leaves it unticked.
    c.ticked = value == "true" || value == "1" || value == "yes";
    c.title = QString::fromStdString(has(d.node, "label") && !d.node["label"].is_null() ? textFormOf(d.node, "label") : c.bind);
    if (has(d.node, "description")) c.description = QString::fromStdString(textFormOf(d.node, "description"));
    // The tick is the one shown thing that comes from outside the node, so the stamp needs nothing
    // else.
    d.stamp = c.ticked ? "1" : "0";
    d.extra = c;
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* row = new CheckboxRow;
    QPointer<StudioViewState> view(&c.view);
    // clicked reports user clicks but not setChecked, so the sync in update does not write the
    // value back. The row is the connection's context, which ends the connection before its
    // pointer can dangle.
    QObject::connect(row->box, &QCheckBox::clicked, row, [row, view](bool ticked) {
      if (!view) return;
      setBoundValue(*view, row->bind, ticked ? "true" : "false");
      // The rebuild lets other nodes that depend on the bound value follow the change.
      if (view) view->scheduleRebuild();
    });
    update(row, d, c);
    return row;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    auto* row = static_cast<CheckboxRow*>(control);
    const auto& c = std::any_cast<const CheckboxConfig&>(d.extra);
    row->bind = c.bind;
    row->box->setText(c.title);
    if (row->box->isChecked() != c.ticked) row->box->setChecked(c.ticked);
    row->description->setVisible(c.description.has_value());
    if (c.description) row->description->setText(*c.description);
  }
};

}  // namespace

// Takes effect when an input is next described, since the delay is copied into its InputConfig. An
// empty value restores the built-in default.
void setDefaultCommitDelayForTesting(std::optional<int> milliseconds) { commitDelayOverride() = milliseconds; }

// The text is settled in steps: carry the state over to the current key, get the controller,
// mirror, then refresh from the bound value. The key move has to come first, or the lookup under
// the new key would miss the input's existing text.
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
  // A bind path of blanks alone is not recorded here, in line with InputBinding, which does not
  // write to such a path.
  if (!trimmedText(config.bind).empty()) inputBinds()[config.key] = config.bind;

  // Mirroring: text areas, read-only inputs and response fields show their own text at every build.
  const bool mirror = textOf(d.node, "type") == "textarea" || isTrue(find(d.node, "readonly")) ||
                      isTrue(find(d.node, "readOnly")) ||
                      QString::fromStdString(config.key).toLower().contains(QStringLiteral("response"));
  // This step does not look at focus. An unfocused field goes on to the next step, where a bound
  // value that is not empty replaces the node's own text.
  if (mirror && controller->text() != QString::fromStdString(own)) controller->setText(QString::fromStdString(own));

  // Bound refresh: a focused field is never overwritten.
  if (!focusHeld(view, config.key) && controller->text() != QString::fromStdString(display))
    controller->setText(QString::fromStdString(display));

  // Any count other than 1 selects the multi-line control, including zero, which update then shows
  // one line high.
  d.builder = config.lines == 1 ? "input" : "input.multi";
  d.stamp = controller->text().toStdString();
  d.extra = std::move(config);
}

// The first two names must match those describeInput writes to d.builder, because that is how a
// described input reaches its control class.
void registerInputNodeBuilders() {
  registerNodeBuilder("input", std::make_shared<InputBuilder>(false));
  registerNodeBuilder("input.multi", std::make_shared<InputBuilder>(true));
  registerNodeBuilder("checkbox", std::make_shared<CheckboxBuilder>());
}

}  // namespace korvane
