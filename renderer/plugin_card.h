#pragma once
// One installed plugin in the plugin list: painted texts (name, "<id> · v<version>", "priority <n>",
// status) with the switch, a progress indicator and the three buttons as its only child controls,
// placed by hand. With no layouts inside, showing and hiding 200 cards on a keystroke stays cheap.
// The texts are also its properties "pluginName", "pluginIdVersion" and "pluginStatus".

#include <QFrame>
#include <QPointer>
#include <QString>

#include <vector>

class QProgressBar;
class QToolButton;

namespace korvane {

class PluginCard : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kHeight = 96;
  static constexpr int kPad = 8;
  static constexpr int kButton = 30;

  PluginCard();
  QSize sizeHint() const override { return QSize(280, kHeight); }

  void setTexts(const QString& name, const QString& idLine, const QString& priority, const QString& status, bool enabled);
  // The card's switch; it stays where the card puts it.
  void setSwitch(QWidget* control);
  // A progress indicator in place of the switch.
  void setToggling(bool toggling);
  void addButton(QToolButton* button);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect statusRect() const;
  void place();

  QString name_, idLine_, priority_, status_;
  bool enabled_ = true;
  QPointer<QWidget> switch_;
  QProgressBar* progress_;
  std::vector<QToolButton*> buttons_;
};

}  // namespace korvane
