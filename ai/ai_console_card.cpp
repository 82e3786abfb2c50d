/*
 * Draws the newest plugin console entries as framed boxes under a title row with a Clear button.
 * refresh() copies the entries to show out of the store, compares their compact JSON with what was
 * drawn last, and rebuilds the boxes only on a difference. Clear does not touch the boxes: it
 * empties the list in the store, saves and asks the view to rebuild, so the card changes only when
 * refresh() runs again.
 */
#include "ai/ai_console_card.h"

#include "ai/plugin_build_flow.h"
#include "core/tasks.h"
#include "renderer/studio_view_state.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {
namespace {

constexpr int kCardPadding = 12;

QLabel* selectableLabel(const QString& text, QWidget* parent, const QString& name) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  // Without the plain format QLabel guesses, and a message that looks like HTML would be rendered
  // instead of shown as written.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return label;
}

QFrame* entryBox(const Json& entry, QWidget* parent) {
  auto* box = new QFrame(parent);
  box->setObjectName(QStringLiteral("aiConsoleEntry"));
  box->setFrameShape(QFrame::StyledPanel);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(8, 6, 8, 6);
  column->setSpacing(2);
  const std::string level = textOf(entry, "level");
  auto* heading = new QLabel(QString::fromStdString(level.empty() ? std::string("info") : level).toUpper(), box);
  heading->setObjectName(QStringLiteral("aiConsoleLevel"));
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  column->addWidget(heading);
  const Json* message = find(entry, "message");
  const QString messageText = message && !message->is_null() ? QString::fromStdString(textForm(*message)) : QString();
  if (!messageText.isEmpty()) column->addWidget(selectableLabel(messageText, box, QStringLiteral("aiConsoleMessage")));
  // Only a missing or null value is skipped here; unlike an empty message, an empty details string
  // still adds a label.
  if (const Json* details = find(entry, "details"); details && !details->is_null())
    column->addWidget(selectableLabel(consoleDetailsText(*details), box, QStringLiteral("aiConsoleDetails")));
  return box;
}

}  // namespace

QString consoleDetailsText(const Json& details) {
  // Dumping a string as JSON would add quotes and escapes, turning a line break into \n.
  if (details.is_string()) return QString::fromStdString(details.get<std::string>());
  return QString::fromStdString(dumpIndented(details));
}

AiConsoleCard::AiConsoleCard(StudioViewState& view, QWidget* parent) : QFrame(parent), view_(&view) {
  setObjectName(QStringLiteral("aiConsoleCard"));
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Raised);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(QString::fromUtf8(kAiConsoleTitle), this);
  title->setObjectName(QStringLiteral("aiConsoleTitle"));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  header->addWidget(title, 1);
  clear_ = new QPushButton(QString::fromUtf8(kAiConsoleClearText), this);
  clear_->setObjectName(QStringLiteral("aiConsoleClear"));
  clear_->setFlat(true);
  header->addWidget(clear_);
  column->addLayout(header);
  entries_ = new QVBoxLayout;
  entries_->setSpacing(6);
  column->addLayout(entries_);
  // The task gets its own copy of the view pointer, so it does not depend on the card while it
  // saves.
  connect(clear_, &QPushButton::clicked, this, [this] {
    startDetached(clearAiPluginConsole(view_), QStringLiteral("AI console clear"));
  });
  refresh();
}

void AiConsoleCard::refresh() {
  Json shown = Json::array();
  if (view_ && view_->store())
    if (const Json* console = korvane::find(view_->store()->pluginData, kAiConsoleEntry); console && console->is_array())
      for (const Json& entry : *console) {
        if (shown.size() >= static_cast<size_t>(kAiConsoleEntriesShown)) break;
        // An entry that is not an object becomes {}, which still takes one of the shown places and
        // draws as a bare INFO box.
        shown.push_back(entry.is_object() ? entry : Json::object());
      }
  const std::string signature = dumpCompact(shown);
  // The signature covers just the shown entries, so a change further down the list redraws
  // nothing.
  if (drawn_ && signature == shown_) return;
  drawn_ = true;
  shown_ = signature;
  while (QLayoutItem* item = entries_->takeAt(0)) {
    // The layout item does not own its widget, so both need deleting. The widget goes later, from
    // the event loop, in case one of its handlers is still running.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  if (shown.empty()) {
    auto* empty = new QLabel(QString::fromUtf8(kAiConsoleEmpty), this);
    empty->setObjectName(QStringLiteral("aiConsoleEmpty"));
    entries_->addWidget(empty);
    return;
  }
  for (const Json& entry : shown) entries_->addWidget(entryBox(entry, this));
}

QList<QFrame*> AiConsoleCard::entryBoxes() const {
  QList<QFrame*> boxes;
  for (int i = 0; i < entries_->count(); ++i)
    if (auto* box = qobject_cast<QFrame*>(entries_->itemAt(i)->widget());
        box && box->objectName() == QStringLiteral("aiConsoleEntry"))
      boxes << box;
  return boxes;
}

QCoro::Task<> clearAiPluginConsole(QPointer<StudioViewState> view) {
  if (!view || !view->store()) co_return;
  QPointer<WorkspaceStore> store(view->store());
  store->setPluginDataEntry(kAiConsoleEntry, Json::array());
  co_await saveNow(*store);
  // The view may have been destroyed during the save.
  if (view) view->scheduleRebuild();
}

}  // namespace korvane
