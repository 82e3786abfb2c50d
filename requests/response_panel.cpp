/*
 * Builds a response view of fixed height once and then refills it from a JSON map of nodes. The
 * constructor lays out the progress bar, the title row and the two text tabs; setNodes shows or
 * hides a control by whether its node is present and sets its text. setNodes also stores the JSON
 * text, which the button's click handler reads when it builds the dialog, so a dialog shows the
 * text of the last setNodes call before it was opened.
 */
#include "requests/response_panel.h"

#include "requests/response_viewer.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace korvane {

namespace {

// A missing key, a null and an empty text all give the fallback, so {"value": ""} shows the same
// placeholder as a node without a value.
QString text(const Json& node, const char* key, const QString& fallback) {
  const Json* v = find(node, key);
  if (!v || v->is_null()) return fallback;
  const QString t = QString::fromStdString(textForm(*v));
  return t.isEmpty() ? fallback : t;
}

QPlainTextEdit* monospaceView(QWidget* parent) {
  auto* view = new QPlainTextEdit(parent);
  view->setReadOnly(true);
  view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  view->setLineWrapMode(QPlainTextEdit::NoWrap);  // long single-line bodies stay cheap to lay out
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(12);
  view->setFont(font);
  view->setFrameShape(QFrame::NoFrame);
  return view;
}

}  // namespace

ResponsePanel::ResponsePanel(QWidget* parent)
    : QWidget(parent),
      title_(new QLabel(this)),
      status_(new QLabel(this)),
      jsonButton_(new QPushButton(this)),
      loading_(new QProgressBar(this)),
      tabs_(new QTabWidget(this)),
      body_(monospaceView(this)),
      headers_(monospaceView(this)) {
  setFixedHeight(kResponsePanelHeight);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // With minimum and maximum both 0, QProgressBar shows its busy animation instead of a share of
  // work done.
  loading_->setRange(0, 0);
  loading_->setTextVisible(false);
  loading_->setFixedHeight(2);
  column->addWidget(loading_);

  QFont titleFont = title_->font();
  titleFont.setPixelSize(12);
  titleFont.setWeight(QFont::DemiBold);
  title_->setFont(titleFont);
  QFont statusFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  statusFont.setPixelSize(12);
  statusFont.setWeight(QFont::DemiBold);
  status_->setFont(statusFont);
  jsonButton_->setFlat(true);
  connect(jsonButton_, &QPushButton::clicked, this, &ResponsePanel::showResponseJsonDialog);
  auto* row = new QHBoxLayout();
  row->addWidget(title_, 1);
  row->addWidget(status_);
  row->addSpacing(8);
  row->addWidget(jsonButton_);
  column->addLayout(row);

  QFont tabFont = tabs_->tabBar()->font();
  tabFont.setPixelSize(12);
  tabFont.setWeight(QFont::Medium);
  tabs_->tabBar()->setFont(tabFont);
  tabs_->tabBar()->setExpanding(false);
  tabs_->tabBar()->setUsesScrollButtons(true);
  tabs_->setDocumentMode(true);
  tabs_->addTab(body_, QStringLiteral("Body"));
  tabs_->addTab(headers_, QStringLiteral("Headers (0)"));
  column->addWidget(tabs_, 1);
}

// Compares with the text last set, kept as a property on the view, and leaves the view alone when
// they are equal: setPlainText would reset the cursor, the selection and the scroll position. On a
// fresh view the property reads as an empty text, which matches the empty view.
void ResponsePanel::setTextIfChanged(QPlainTextEdit* view, const QString& text) {
  if (view->property("korvaneText").toString() == text) return;
  view->setProperty("korvaneText", text);
  view->setPlainText(text);
}

void ResponsePanel::setNodes(const Json& nodes, int headerCount, std::string jsonText) {
  jsonText_ = std::move(jsonText);
  const Json* title = korvane::find(nodes, "title");
  title_->setVisible(title != nullptr);
  if (title) title_->setText(text(*title, "text", kResponseTitle));
  const Json* status = korvane::find(nodes, "status");
  status_->setVisible(status != nullptr);
  if (status) status_->setText(text(*status, "value", kEmptyPlaceholder));
  const Json* button = korvane::find(nodes, "jsonButton");
  jsonButton_->setVisible(button != nullptr);
  if (button) jsonButton_->setText(text(*button, "text", "JSON"));
  loading_->setVisible(korvane::find(nodes, "loading") != nullptr);
  const Json* body = korvane::find(nodes, "body");
  body_->setVisible(body != nullptr);
  // A missing node clears the view, while a node with an empty value shows the placeholder.
  setTextIfChanged(body_, body ? text(*body, "value", kEmptyPlaceholder) : QString());
  const Json* headers = korvane::find(nodes, "headers");
  headers_->setVisible(headers != nullptr);
  setTextIfChanged(headers_, headers ? text(*headers, "value", kEmptyPlaceholder) : QString());
  // Index 1 is the headers tab because the constructor adds it second; changing that order would
  // relabel the wrong tab.
  tabs_->setTabText(1, QStringLiteral("Headers (%1)").arg(headerCount));
}

void ResponsePanel::showResponseJsonDialog() {
  auto* dialog = new QDialog(window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(kResponseJsonDialogTitle);
  auto* layout = new QVBoxLayout(dialog);
  auto* field = monospaceView(dialog);
  field->setAccessibleName(kResponseJsonDialogTitle);
  field->setPlaceholderText(kResponseJsonDialogTitle);
  // The field gets its own copy of the text, so a later setNodes does not change a dialog that is
  // already open.
  field->setPlainText(QString::fromStdString(jsonText_));
  field->setFixedSize(640, 460);
  field->setFrameShape(QFrame::StyledPanel);
  layout->addWidget(field);
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
  connect(close, &QPushButton::clicked, dialog, &QDialog::close);
  layout->addWidget(buttons);
  dialog_ = dialog;
  dialog->open();
}

}  // namespace korvane
