/*
 * Builds message, plugin and node dialogs from their setups and suspends the caller until each has
 * closed. The three show methods share one path: newDialog makes the titled frame and puts it on a
 * stack, the method adds content and buttons, dialogOpened is emitted, and openAndAwait opens the
 * dialog. The stack holds weak pointers, since a dialog deletes itself after finishing. Closing by
 * handle or from the top looks at visible dialogs, so one that has finished but is not yet deleted
 * is passed over.
 */
#include "commands/dialog_widgets.h"

#include "core/tasks.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

#include <algorithm>

namespace korvane {

namespace {

QString qtext(const std::string& text) { return QString::fromStdString(text); }

void clearKeyboardFocus() {
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
}

QLabel* selectableLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

// A vertically scrolling area around `inner`, inside a box of the given size.
QWidget* scrollingBox(QWidget* inner, double width, double height, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidget(inner);
  // The size is fixed only when both sides are positive; otherwise the layout decides, as for the
  // message dialog, which passes 0 and 0. Fractions are cut off, so 560.9 becomes 560 pixels.
  if (width > 0 && height > 0) area->setFixedSize(static_cast<int>(width), static_cast<int>(height));
  return area;
}

}  // namespace

QtDialogService::QtDialogService(QWidget* owner, DialogContentFactory pluginContent, DialogContentFactory nodeChild)
    : owner_(owner), pluginContent_(std::move(pluginContent)), nodeChild_(std::move(nodeChild)) {}

QtDialogService::~QtDialogService() = default;

QWidget* QtDialogService::plainContent(const Json& node, QWidget* parent) {
  const std::string type = textOf(node, "type");
  QWidget* widget = nullptr;
  if (type == "text" || type == "selectableText") {
    const Json* value = find(node, "value");
    // A null value falls through to "text" just like a missing one, while an empty string is kept
    // and shown as an empty label.
    if (!value || value->is_null()) value = find(node, "text");
    widget = selectableLabel(value ? qtext(textForm(*value)) : QString(), parent);
  } else if (type == "textarea") {
    auto* area = new QPlainTextEdit(qtext(textForm(node.value("value", Json("")))), parent);
    area->setReadOnly(boolOf(node, "readonly").value_or(false));
    widget = area;
  } else if (const Json* children = find(node, "children"); children && children->is_array()) {
    widget = new QWidget(parent);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    // Each child object is rendered by the same rules, to any depth; other elements are skipped.
    // The closing stretch keeps the children at the top when there is room to spare.
    for (const Json& child : *children)
      if (child.is_object()) column->addWidget(plainContent(child, widget));
    column->addStretch(1);
  } else {
    widget = selectableLabel(qtext(dumpIndented(node)), parent);
  }
  const std::string id = textOf(node, "id");
  if (!id.empty()) widget->setObjectName(qtext(id));
  return widget;
}

QDialog* QtDialogService::newDialog(const std::string& title, DialogHandle* handle) {
  prune();
  auto* dialog = new QDialog(owner_ ? owner_->window() : nullptr);
  dialog->setWindowTitle(qtext(title));
  // Deletion waits for the event loop, so the other handlers of finished still find a live dialog.
  // Until then the stack entry stays, pointing at a hidden dialog.
  connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
  // This has to stay a QVBoxLayout: the show methods cast dialog->layout() to that type to add
  // their button row.
  auto* layout = new QVBoxLayout(dialog);
  auto* heading = new QLabel(qtext(title), dialog);
  heading->setObjectName("dialogTitle");
  QFont font = heading->font();
  font.setBold(true);
  heading->setFont(font);
  layout->addWidget(heading);
  *handle = nextHandle_++;
  // Handles count up from 1 and are not reused, so a stale handle cannot match a later dialog, and
  // the callers' initial 0 matches none.
  stack_.push_back({*handle, dialog});
  return dialog;
}

QCoro::Task<> QtDialogService::showMessage(MessageDialogSetup desc) {
  DialogHandle handle = 0;
  QDialog* dialog = newDialog(desc.title, &handle);
  auto* body = new QWidget(dialog);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  QLabel* message = selectableLabel(qtext(desc.message), body);
  message->setObjectName("dialogMessage");
  column->addWidget(message);
  column->addStretch(1);
  auto* area = scrollingBox(body, 0, 0, dialog);
  dialog->layout()->addWidget(area);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* close = new QPushButton(kCloseButtonText, dialog);
  // The dialog belongs to the owner's window, not to this service, so a click may come after the
  // service is gone.
  QPointer<QtDialogService> self(this);
  connect(close, &QPushButton::clicked, dialog, [self] {
    if (self) self->closeTopDialog();
  });
  buttons->addWidget(close);
  static_cast<QVBoxLayout*>(dialog->layout())->addLayout(buttons);
  // Listeners get the finished layout, but the dialog is not visible yet, so topDialog does not
  // return it during this signal.
  emit dialogOpened(dialog);
  co_await openAndAwait(dialog);
}

QCoro::Task<> QtDialogService::showPluginModal(PluginModalSetup desc) {
  DialogHandle handle = 0;
  QDialog* dialog = newDialog(desc.title, &handle);
  QWidget* content = pluginContent_ ? pluginContent_(desc.content, dialog) : plainContent(desc.content, dialog);
  dialog->layout()->addWidget(scrollingBox(content, desc.width, desc.height, dialog));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* close = new QPushButton(kCloseButtonText, dialog);
  // The dialog is also the connection's context object, so the raw pointer it captures is not used
  // after the dialog is destroyed. This button finishes its own dialog, wherever that is in the
  // stack.
  connect(close, &QPushButton::clicked, dialog, [dialog] {
    clearKeyboardFocus();
    dialog->done(QDialog::Rejected);
  });
  buttons->addWidget(close);
  static_cast<QVBoxLayout*>(dialog->layout())->addLayout(buttons);
  emit dialogOpened(dialog);
  co_await openAndAwait(dialog);
}

QCoro::Task<> QtDialogService::showNodeModal(NodeModalSetup desc, ModalButtonRunner runButton) {
  DialogHandle handle = 0;
  QDialog* dialog = newDialog(desc.title, &handle);
  // One column of the children; elements that are not node maps have nothing to render and are left out.
  Json column{{"type", "column"}, {"children", Json::array()}};
  for (const Json& child : desc.children)
    if (child.is_object()) column["children"].push_back(child);
  QWidget* body = nodeChild_ ? nodeChild_(column, dialog) : plainContent(column, dialog);
  dialog->layout()->addWidget(scrollingBox(body, desc.width, desc.height, dialog));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (const Json& element : desc.actions) {
    // An element that is not an object still takes a place in the row as an empty widget: three
    // actions with a number in the middle give a button, a blank and a button.
    if (!element.is_object()) {
      buttons->addWidget(new QWidget(dialog));
      continue;
    }
    const Json* text = find(element, "text");
    auto* button = new QPushButton(
        text && !text->is_null() ? qtext(textForm(*text)) : QString(kDefaultModalButtonText), dialog);
    // The click cannot await, so the action runs detached, with its own copies of the element and
    // handle. Clicking does not close the dialog; the action can do that through the handle.
    connect(button, &QPushButton::clicked, dialog, [runButton, element, handle] {
      startDetached(runButton(element, handle), QStringLiteral("node modal button"));
    });
    buttons->addWidget(button);
  }
  static_cast<QVBoxLayout*>(dialog->layout())->addLayout(buttons);
  emit dialogOpened(dialog);
  co_await openAndAwait(dialog);
}

void QtDialogService::closeTopDialog() {
  clearKeyboardFocus();
  if (!owner_) return;
  if (QDialog* top = topDialog()) top->done(QDialog::Rejected);
}

void QtDialogService::closeDialogWith(DialogHandle handle) {
  prune();
  auto it = std::find_if(stack_.begin(), stack_.end(), [handle](const Entry& e) { return e.handle == handle; });
  // After prune the pointer is set, but the dialog may already be finished and waiting for
  // deletion. The visibility check makes a second close in that interval do nothing.
  if (it == stack_.end() || !it->dialog->isVisible()) return;
  if (QDialog* top = topDialog()) top->done(QDialog::Rejected);
}

// Dialogs delete themselves once finished; their entries go with them.
void QtDialogService::prune() {
  std::erase_if(stack_, [](const Entry& e) { return !e.dialog; });
}

std::vector<QDialog*> QtDialogService::openDialogs() const {
  std::vector<QDialog*> out;
  for (const auto& e : stack_)
    if (e.dialog && e.dialog->isVisible()) out.push_back(e.dialog);
  return out;
}

// Searches from the newest entry down, so a finished dialog still on the stack does not hide the
// open one beneath it.
QDialog* QtDialogService::topDialog() const {
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
    if (it->dialog && it->dialog->isVisible()) return it->dialog;
  return nullptr;
}

}  // namespace korvane
