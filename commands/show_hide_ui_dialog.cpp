/*
 * Lists the studio's target ids with their class names and lets a click hide or show one. Rows are
 * built from JSON: RowCollector gathers ids from the layout and the registry entry, and refresh()
 * filters them and marks the hidden ones. A click or "Show all" starts a coroutine that rewrites
 * the hidden list in the store, saves, and rebuilds through the host; applyThenRefresh then
 * redraws the dialog. The store's plugin data is the shared state, and the dialog keeps no hidden
 * list of its own. Store, host and dialog are held as QPointers because they may go away during an
 * await.
 */
#include "commands/show_hide_ui_dialog.h"

#include "commands/dialog_widgets.h"
#include "core/tasks.h"
#include "plugins/plugin_host.h"
#include "renderer/line_edits.h"
#include "renderer/runtime_ui_registry.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <map>
#include <set>

namespace korvane {
namespace {

constexpr int kContentWidth = 520;
constexpr int kContentHeight = 560;
constexpr int kFilterGap = 10;
constexpr int kIconSize = 18;
// Item data roles: the row's id, and whether it was drawn as hidden at the last refresh.
constexpr int kIdRole = Qt::UserRole;
constexpr int kHiddenRole = Qt::UserRole + 1;
constexpr char kClassSeparator[] = "  ";

// QString compares UTF-16 code units, which differs from the byte order of std::string above
// U+FFFF: U+1F600 starts with the unit D83D and so sorts before U+FF5E, while its UTF-8 bytes
// (F0...) sort after (EF...).
bool codeUnitLess(const std::string& a, const std::string& b) {
  return QString::fromStdString(a) < QString::fromStdString(b);
}

void sortByCodeUnits(std::vector<std::string>& texts) { std::sort(texts.begin(), texts.end(), codeUnitLess); }

// The text of a value as ids and class names read it: texts as they are, null as nothing.
std::string plainText(const Json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  return textForm(value);
}

// Flattens nested lists and splits texts at blanks, so ["a b", ["c", "a"]] adds a, b and c; the
// set drops the repeat.
void collectClassValue(const Json& value, std::set<std::string>& into) {
  if (value.is_null()) return;
  if (value.is_array()) {
    for (const Json& element : value) collectClassValue(element, into);
    return;
  }
  // Without the Unicode option this pattern splits at ASCII blanks, so the trimmed() below still
  // has work to do: it strips others, such as a no-break space, from a word's ends.
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  for (const QString& word : QString::fromStdString(plainText(value)).split(blanks, Qt::SkipEmptyParts))
    if (const QString trimmed = word.trimmed(); !trimmed.isEmpty()) into.insert(trimmed.toStdString());
}

// Ids in the order first seen, each with the class names of every node that named it.
class RowCollector {
 public:
  void add(const Json* idValue, const Json* node) {
    // A missing or null id becomes empty text here and adds no row.
    const QString text = QString::fromStdString(idValue ? plainText(*idValue) : std::string()).trimmed();
    if (text.isEmpty()) return;
    const std::string id = canonicalTargetId(text.toStdString());
    // try_emplace leaves an existing entry as it is, so a repeated id keeps one row and gains the
    // class names of the later node.
    auto [it, added] = classesById_.try_emplace(id);
    if (added) order_.push_back(id);
    if (!node) return;
    for (std::string& name : collectNodeClasses(*node)) it->second.insert(std::move(name));
  }
  // Both id keys are tried on the same map: {"targetId": "a", "id": "b", "class": "x"} gives rows
  // a and b, each with class x, when the two have different canonical forms. Members are walked
  // whatever their key, so ids nested at any depth are found.
  void walk(const Json& value) {
    if (value.is_object()) {
      add(find(value, "targetId"), &value);
      add(find(value, "id"), &value);
      for (const auto& [key, member] : value.items()) walk(member);
    } else if (value.is_array()) {
      for (const Json& element : value) walk(element);
    }
  }
  // Takes the preferred ids that were collected, in their fixed order, then sorts the remainder.
  // Collecting zeta, bodyEditor, alpha and mainPanel gives mainPanel, bodyEditor, alpha, zeta.
  std::vector<HiddenDialogRow> rows() const {
    std::vector<std::string> order;
    for (const std::string& id : preferredHiddenDialogIds())
      if (classesById_.count(id)) order.push_back(id);
    std::vector<std::string> rest;
    for (const std::string& id : order_)
      if (std::find(order.begin(), order.end(), id) == order.end()) rest.push_back(id);
    sortByCodeUnits(rest);
    order.insert(order.end(), rest.begin(), rest.end());
    std::vector<HiddenDialogRow> rows;
    for (const std::string& id : order) {
      const auto& names = classesById_.at(id);
      HiddenDialogRow row{id, std::vector<std::string>(names.begin(), names.end())};
      // The set holds the names in byte order, so they are sorted again to get the same UTF-16
      // order as collectNodeClasses.
      sortByCodeUnits(row.classes);
      rows.push_back(std::move(row));
    }
    return rows;
  }

 private:
  std::map<std::string, std::set<std::string>> classesById_;
  std::vector<std::string> order_;
};

// Classes a and b become ".a  .b"; the row's second line and its tooltip both come from here.
QString classesLine(const HiddenDialogRow& row) {
  QStringList parts;
  for (const std::string& name : row.classes) parts << QStringLiteral(".") + QString::fromStdString(name);
  return parts.join(QString::fromLatin1(kClassSeparator));
}

enum class RowIcon { check, cross, search };

QIcon paintedIcon(RowIcon kind, const QColor& colour) {
  // The pixmap has 36 x 36 device pixels at ratio 2, so drawing uses an 18 x 18 logical square and
  // stays sharp on high-density screens. Points are fractions of that side: 0.5 is 9.
  QPixmap pixmap(kIconSize * 2, kIconSize * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  const double s = kIconSize;
  QPainterPath path;
  switch (kind) {
    case RowIcon::check:
      path.moveTo(s * 0.2, s * 0.55);
      path.lineTo(s * 0.42, s * 0.75);
      path.lineTo(s * 0.8, s * 0.3);
      painter.drawPath(path);
      break;
    case RowIcon::cross:
      painter.drawLine(QPointF(s * 0.25, s * 0.25), QPointF(s * 0.75, s * 0.75));
      painter.drawLine(QPointF(s * 0.75, s * 0.25), QPointF(s * 0.25, s * 0.75));
      break;
    case RowIcon::search:
      painter.drawEllipse(QPointF(s * 0.42, s * 0.42), s * 0.24, s * 0.24);
      painter.drawLine(QPointF(s * 0.6, s * 0.6), QPointF(s * 0.82, s * 0.82));
      break;
  }
  return QIcon(pixmap);
}

// Waits for the change and then redraws whether it succeeded or failed, since the list may already
// have been rewritten when a later step throws. The exception is kept and rethrown last, so the
// caller still learns of it.
QCoro::Task<> applyThenRefresh(QPointer<ShowHideUiDialog> dialog, QCoro::Task<> change) {
  std::exception_ptr failure;
  try {
    co_await std::move(change);
  } catch (...) {
    failure = std::current_exception();
  }
  // The user may have closed the dialog during the await; the change itself has run regardless.
  if (dialog) {
    dialog->refresh();
    emit dialog->changeApplied();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

const std::vector<std::string>& preferredHiddenDialogIds() {
  static const std::vector<std::string> ids{"leftSidebar",  "mainPanel",     "rightPanel", "requestList",
                                            "pluginList",   "requestTopBar", "sendButton", "headersEditor",
                                            "bodyEditor",   "responseViewer"};
  return ids;
}

std::vector<std::string> hiddenTargetSet(const Json& pluginData) {
  std::vector<std::string> ids;
  const Json* list = find(pluginData, kHiddenTargetsEntry);
  if (!list || !list->is_array()) return ids;
  for (const Json& element : *list) {
    // Compared in canonical form, so two spellings of one id count once. The search is linear to
    // keep the list's own order.
    const std::string id = canonicalTargetId(plainText(element));
    if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

std::vector<std::string> collectNodeClasses(const Json& node) {
  std::set<std::string> names;
  for (const char* key : {"class", "className", "classes"})
    if (const Json* value = find(node, key)) collectClassValue(*value, names);
  // The set removes repeats but orders by bytes, hence the second sort.
  std::vector<std::string> sorted(names.begin(), names.end());
  sortByCodeUnits(sorted);
  return sorted;
}

std::vector<HiddenDialogRow> collectHiddenDialogRows(const Json& appDefinition, const Json& pluginData) {
  RowCollector collector;
  if (const Json* layout = find(appDefinition, "layout")) collector.walk(*layout);
  const Json* registry = find(pluginData, "uiTargetRegistry");
  if (registry && registry->is_object()) {
    for (const auto& [key, record] : registry->items()) {
      const Json keyText(key);
      // The key counts as an id even if its record is not a map. It brings no classes: key x with
      // record {"targetId": "y", "class": "c"} gives x without classes and y with c, unless both
      // have the same canonical form.
      collector.add(&keyText, nullptr);
      if (!record.is_object()) continue;
      collector.add(find(record, "targetId"), &record);
      collector.add(find(record, "id"), &record);
    }
  }
  return collector.rows();
}

bool matchesHiddenFilter(const HiddenDialogRow& row, const std::string& query) {
  if (query.empty()) return true;
  // Id and classes are joined into one lower-case text: id sendButton with class primary is
  // searched as "sendbutton .primary", so ".prim" matches, and so does "button .p" across the gap.
  QStringList parts{QString::fromStdString(row.id)};
  for (const std::string& name : row.classes) parts << QStringLiteral(".") + QString::fromStdString(name);
  return parts.join(QLatin1Char(' ')).toLower().contains(QString::fromStdString(query));
}

QCoro::Task<> toggleHiddenTarget(QPointer<WorkspaceStore> store, QPointer<PluginHost> host, std::string id) {
  if (!store) co_return;
  const std::string target = canonicalTargetId(id);
  // Works on a fresh copy of the stored list, so the outcome depends on the store and not on what
  // the row showed. With [a, b], toggling a writes [b]; toggling it again writes [b, a], as a
  // shown id is appended at the end.
  std::vector<std::string> hidden = hiddenTargetSet(store->pluginData);
  if (auto it = std::find(hidden.begin(), hidden.end(), target); it != hidden.end()) hidden.erase(it);
  else if (!target.empty()) hidden.push_back(target);
  store->setPluginDataEntry(kHiddenTargetsEntry, Json(hidden));
  co_await saveNow(*store);
  // Tested after the save because the host may have been destroyed or disposed while it ran.
  if (host && !host->isDisposed()) co_await host->rebuildAppDefinition();
}

QCoro::Task<> clearHiddenTargets(QPointer<WorkspaceStore> store, QPointer<PluginHost> host) {
  if (!store) co_return;
  // Writes an empty list rather than removing the entry; hiddenTargetSet reads either as nothing
  // hidden.
  store->setPluginDataEntry(kHiddenTargetsEntry, Json::array());
  co_await saveNow(*store);
  if (host && !host->isDisposed()) co_await host->rebuildAppDefinition();
}

QCoro::Task<> showAllHiddenUi(QPointer<WorkspaceStore> store, QPointer<PluginHost> host) {
  if (!store) co_return;
  store->setPluginDataEntry(kHiddenTargetsEntry, Json::array());
  co_await saveNow(*store);
  // The store may be gone after the await, so it is tested again before notify(); in that case the
  // rebuild is skipped too.
  if (!store) co_return;
  store->notify();
  if (host && !host->isDisposed()) co_await host->rebuildAppDefinition();
}

// ---- the dialog ----

ShowHideUiDialog::ShowHideUiDialog(WorkspaceStore* store, PluginHost* host, Json appDefinition, QWidget* parent)
    : QDialog(parent), store_(store), host_(host), definition_(std::move(appDefinition)) {
  setObjectName(QStringLiteral("showHideUiDialog"));
  setWindowTitle(QString::fromUtf8(kShowHideDialogTitle));
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(QString::fromUtf8(kShowHideDialogTitle), this);
  heading->setObjectName(QStringLiteral("dialogTitle"));
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  layout->addWidget(heading);

  auto* content = new QWidget(this);
  // The fixed size keeps the dialog from resizing as the filter changes the number of rows.
  content->setFixedSize(kContentWidth, kContentHeight);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  filter_ = newLineEdit({}, content);
  filter_->setObjectName(QStringLiteral("hiddenTargetsFilter"));
  filter_->setPlaceholderText(QString::fromUtf8(kHiddenFilterHint));
  filter_->addAction(paintedIcon(RowIcon::search, palette().color(QPalette::PlaceholderText)), QLineEdit::LeadingPosition);
  column->addWidget(filter_);
  column->addSpacing(kFilterGap);
  // Holds the list and the "no match" label in the same place; refresh() picks which one shows.
  stack_ = new QStackedWidget(content);
  list_ = new QListWidget(stack_);
  list_->setObjectName(QStringLiteral("hiddenTargetsList"));
  list_->setUniformItemSizes(false);
  list_->setIconSize(QSize(kIconSize, kIconSize));
  list_->setTextElideMode(Qt::ElideRight);
  list_->setWordWrap(false);
  noMatch_ = new QLabel(QString::fromUtf8(kNoMatchingIds), stack_);
  noMatch_->setObjectName(QStringLiteral("hiddenTargetsNoMatch"));
  noMatch_->setAlignment(Qt::AlignCenter);
  stack_->addWidget(list_);
  stack_->addWidget(noMatch_);
  column->addWidget(stack_, 1);
  layout->addWidget(content);

  auto* buttons = new QDialogButtonBox(this);
  showAll_ = buttons->addButton(QString::fromUtf8(kShowAllHiddenText), QDialogButtonBox::ActionRole);
  close_ = buttons->addButton(QString::fromUtf8(kCloseButtonText), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);

  connect(filter_, &QLineEdit::textChanged, this, &ShowHideUiDialog::refresh);
  // rowId copies the id out of the item before the change runs, which matters because the refresh
  // afterwards clears the list and deletes the item.
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    runChange(toggleHiddenTarget(store_, host_, rowId(item)));
  });
  connect(showAll_, &QPushButton::clicked, this, [this] { runChange(clearHiddenTargets(store_, host_)); });
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  // Comes last because refresh() uses the filter, the list, the label and the stack, which must
  // all exist by now.
  refresh();
}

void ShowHideUiDialog::refresh() {
  // Trimmed and lowered here, as matchesHiddenFilter expects; it does not normalise the query
  // itself.
  const std::string query = filter_->text().trimmed().toLower().toStdString();
  const Json noData = Json::object();
  // Once the store is gone, the rows come from the layout alone and all show as visible. noData is
  // a named local because the reference must stay valid to the end of the method.
  const Json& pluginData = store_ ? store_->pluginData : noData;
  const std::vector<std::string> hidden = hiddenTargetSet(pluginData);
  const QColor textColour = palette().color(QPalette::Text);
  // Painted at each refresh, so the icons take the palette's current text colour.
  const QIcon check = paintedIcon(RowIcon::check, textColour);
  const QIcon cross = paintedIcon(RowIcon::cross, textColour);
  const QFontMetrics metrics(list_->font());

  list_->clear();
  for (const HiddenDialogRow& row : collectHiddenDialogRows(definition_, pluginData)) {
    if (!matchesHiddenFilter(row, query)) continue;
    const bool isHidden = std::find(hidden.begin(), hidden.end(), row.id) != hidden.end();
    QString text = QString::fromStdString(row.id);
    // The class line is cut to 520 - 3 * 18 = 466 pixels, within the fixed content width; the
    // tooltip keeps it whole.
    if (!row.classes.empty())
      text += QLatin1Char('\n') + metrics.elidedText(classesLine(row), Qt::ElideRight, kContentWidth - 3 * kIconSize);
    // Passing the list as parent appends the item, so rows keep the order of
    // collectHiddenDialogRows.
    auto* item = new QListWidgetItem(isHidden ? cross : check, text, list_);
    item->setData(kIdRole, QString::fromStdString(row.id));
    item->setData(kHiddenRole, isHidden);
    item->setToolTip(classesLine(row));
  }
  // The label also shows when there are no ids at all. The cast gives both branches a common
  // pointer type.
  stack_->setCurrentWidget(list_->count() > 0 ? static_cast<QWidget*>(list_) : noMatch_);
}

bool ShowHideUiDialog::rowShowsHidden(const QListWidgetItem* item) { return item->data(kHiddenRole).toBool(); }

std::string ShowHideUiDialog::rowId(const QListWidgetItem* item) { return item->data(kIdRole).toString().toStdString(); }

// The task passed in has already begun, as QCoro tasks start when called. It works on the store
// and the host, so closing the dialog does not stop it.
void ShowHideUiDialog::runChange(QCoro::Task<> change) {
  startDetached(applyThenRefresh(QPointer<ShowHideUiDialog>(this), std::move(change)), QString::fromUtf8(kShowHideDialogTitle));
}

QCoro::Task<> showHiddenTargetsDialog(QPointer<QWidget> context, QPointer<WorkspaceStore> store,
                                      QPointer<PluginHost> host, Json appDefinition) {
  QPointer<ShowHideUiDialog> dialog =
      new ShowHideUiDialog(store, host, std::move(appDefinition), context ? context->window() : nullptr);
  // deleteLater waits for the event loop, so other handlers of finished can still use the dialog.
  // It has to be connected before the dialog opens, or an early close would leave it undeleted.
  QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
  co_await openAndAwait(dialog);
}

}  // namespace korvane
