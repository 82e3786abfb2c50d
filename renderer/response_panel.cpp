/*
 * Arranges ready-made response widgets in a fixed frame and opens a dialog with the response as
 * JSON text. The constructor builds empty slots and the Body and Headers tabs; setPieces then
 * fills the slots, replacing only widgets that changed, and keeps the record they show. The
 * dialog's text is made from that kept record when the dialog is opened.
 */
#include "renderer/response_panel.h"

#include "renderer/node_values.h"

#include "renderer/response_text_view.h"
#include "renderer/response_viewer.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace korvane {

ResponsePanel::ResponsePanel(QWidget* parent) : QWidget(parent) {
  setFixedHeight(kResponsePanelHeight);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  loadingSlot_ = new QVBoxLayout;
  column->addLayout(loadingSlot_);

  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  titleSlot_ = new QHBoxLayout;
  statusSlot_ = new QHBoxLayout;
  buttonSlot_ = new QHBoxLayout;
  row->addLayout(titleSlot_, 1);
  row->addLayout(statusSlot_);
  row->addSpacing(8);
  row->addLayout(buttonSlot_);
  column->addLayout(row);

  tabBar_ = new QTabBar(this);
  QFont tabFont = tabBar_->font();
  tabFont.setPixelSize(12);
  tabFont.setWeight(QFont::Medium);
  tabBar_->setFont(tabFont);
  tabBar_->setExpanding(false);
  tabBar_->setUsesScrollButtons(true);
  tabBar_->setDocumentMode(true);
  tabBar_->setDrawBase(false);
  tabBar_->setFixedHeight(28);
  tabBar_->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 0px 10px; height: 26px; }"));
  tabBar_->addTab(QStringLiteral("Body"));
  tabBar_->addTab(QStringLiteral("Headers (0)"));
  column->addWidget(tabBar_, 0, Qt::AlignLeft);

  views_ = new QStackedWidget(this);
  // Pages are added in the order of the tabs, because the tab index is passed straight on as the
  // page index below.
  for (QBoxLayout** slot : {&bodySlot_, &headersSlot_}) {
    auto* page = new QWidget(views_);
    *slot = new QVBoxLayout(page);
    (*slot)->setContentsMargins(0, 8, 0, 0);
    views_->addWidget(page);
  }
  column->addWidget(views_, 1);
  connect(tabBar_, &QTabBar::currentChanged, views_, &QStackedWidget::setCurrentIndex);
}

// `current` refers to the panel's own entry for the slot, so it is updated here for the next
// comparison. A replaced widget is only taken out of the layout, neither hidden nor deleted; a
// null control leaves the slot empty.
void ResponsePanel::place(QBoxLayout* slot, QWidget*& current, QWidget* control, int stretch) {
  if (current == control) return;
  if (current) slot->removeWidget(current);
  current = control;
  if (control) {
    slot->addWidget(control, stretch);
    control->show();
  }
}

void ResponsePanel::setPieces(const ResponsePanelPieces& pieces, int headerCount,
                              std::shared_ptr<const ResponseRecord> shown) {
  place(loadingSlot_, pieces_.loading, pieces.loading);
  place(titleSlot_, pieces_.title, pieces.title, 1);
  place(statusSlot_, pieces_.status, pieces.status);
  place(buttonSlot_, pieces_.jsonButton, pieces.jsonButton);
  place(bodySlot_, pieces_.body, pieces.body, 1);
  place(headersSlot_, pieces_.headers, pieces.headers, 1);
  // `shown` must not be null. The label is made before the record is moved into shown_ below.
  const QString label = QString::fromStdString(headersTabLabel(*shown));
  if (tabBar_->tabText(1) != label) tabBar_->setTabText(1, label);
  shown_ = std::move(shown);
}

QDialog* ResponsePanel::showResponseJsonDialog() {
  // Before the first setPieces there is no record, so an empty one supplies the text.
  const QString text = QString::fromStdString(responseJsonText(shown_ ? *shown_ : ResponseRecord{}));
  dialog_ = openResponseJsonDialog(window(), text);
  return dialog_;
}

QDialog* openResponseJsonDialog(QWidget* parent, const QString& text) {
  auto* dialog = new QDialog(parent);
  // The dialog deletes itself once closed, so the returned pointer must not be used after that.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QString::fromUtf8(kResponseJsonDialogTitle));
  auto* layout = new QVBoxLayout(dialog);
  auto* label = new QLabel(QString::fromUtf8(kResponseJsonDialogTitle), dialog);
  layout->addWidget(label);
  auto* field = new ResponseTextView(dialog);
  field->setObjectName(QStringLiteral("responseJsonField"));
  field->setAccessibleName(QString::fromUtf8(kResponseJsonDialogTitle));
  field->setFrameShape(QFrame::StyledPanel);
  // In a style sheet selector "--" stands for the "::" of a namespaced class name.
  field->setStyleSheet(QStringLiteral("korvane--ResponseTextView { border: 1px solid palette(mid); border-radius: 4px;"
                                      " background: %1; }")
                           .arg(themeSetupOf(parent).surface.name(QColor::HexArgb)));
  field->setFixedSize(640, 460);
  field->setText(text);
  label->setBuddy(field);
  layout->addWidget(field);
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
  // The box's rejected signal is not connected, so this connection is what makes the button close
  // the dialog.
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
  layout->addWidget(buttons);
  // open() shows the dialog as window modal and returns at once, so the caller gets the pointer
  // while it is still open.
  dialog->open();
  return dialog;
}

}  // namespace korvane
