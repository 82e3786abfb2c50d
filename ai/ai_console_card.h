#pragma once
// The AI console card at the bottom of every builder panel: what the assistant and the plugin
// installer did, newest first, from the plugin data list `aiPluginConsole`.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QString>

class QPushButton;
class QVBoxLayout;

namespace korvane {

class StudioViewState;

inline constexpr const char* kAiConsoleTitle = "AI Plugin Console";
inline constexpr const char* kAiConsoleClearText = "Clear";
inline constexpr const char* kAiConsoleEmpty = "No AI/plugin diagnostics yet.";
// How many of the newest entries the card shows (the list itself keeps 30).
inline constexpr int kAiConsoleEntriesShown = 6;

// The text an entry's details show: a text unchanged, any other value as JSON indented by two spaces.
QString consoleDetailsText(const Json& details);

class AiConsoleCard : public QFrame {
  Q_OBJECT
 public:
  explicit AiConsoleCard(StudioViewState& view, QWidget* parent = nullptr);

  // Shows the view store's console as it is now; nothing is redrawn when it did not change.
  void refresh();

  QPushButton* clearButton() const { return clear_; }
  // The entry boxes shown, newest first (empty while the "no diagnostics" line shows).
  QList<QFrame*> entryBoxes() const;

 private:
  QPointer<StudioViewState> view_;
  QPushButton* clear_;
  QVBoxLayout* entries_;
  std::string shown_;
  bool drawn_ = false;
};

// The Clear button: empties `aiPluginConsole`, saves, then rebuilds the view after the next frame.
QCoro::Task<> clearAiPluginConsole(QPointer<StudioViewState> view);

}  // namespace korvane
