#pragma once
// Turns a description tree into controls, reusing last build's controls: a control whose key and
// builder kind match a described node is updated in place (only when its node map, its stamp or its
// children changed); others are created; those no longer described are hidden and released with
// deleteLater(). Keys need not be unique: the k-th duplicate matches the k-th old control.

#include "renderer/node_description.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class QWidget;

namespace korvane {

class StudioViewState;

class Reconciler : public QObject {
  Q_OBJECT
 public:
  Reconciler(StudioViewState& view, QWidget* viewWidget);
  ~Reconciler() override;

  // The control for the description, reusing `old` when it matches.
  QWidget* reconcile(QWidget* old, NodeDescription& description);
  // Makes controls for child descriptions outside a build and files them after the children of
  // `parent` (a control made here), which the next build then reconciles like the others. Gives the
  // new controls in the order of the descriptions; none when `parent` is not known here.
  std::vector<QWidget*> addChildren(QWidget* parent, std::vector<NodeDescriptionPtr>& descriptions);
  // Drops a control and everything the reconciler made below it.
  void release(QWidget* control);

  // Calls back for every live control that reports target rectangles, with its frame ids.
  void forEachFramed(const std::function<void(QWidget*, const std::vector<std::string>&)>& fn) const;
  // The control framed with the given target id (the first found), or nullptr.
  QWidget* controlForTarget(const std::string& id) const;
  // The node record that the inspect gesture of a control opens (bound value and runtime overrides
  // applied), or null.
  Json recordOf(QWidget* control) const;
  size_t liveControlCount() const { return controls_.size(); }
  // How many controls the last reconcile created (tests and benchmarks read it).
  int createdInLastPass = 0;
  int updatedInLastPass = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct ControlInfo {
    std::string builder;
    std::string key;
    Json node;
    std::string stamp;
    std::vector<QWidget*> children;
    std::vector<RowPlacement> placements;
    std::vector<std::string> frameIds;
    bool inspectable = true;
  };
  std::vector<QWidget*> reconcileList(const std::vector<QWidget*>& old,
                                      std::vector<NodeDescriptionPtr>& descriptions);
  void forget(QWidget* control);

  StudioViewState& view_;
  QWidget* viewWidget_;
  std::unordered_map<QWidget*, ControlInfo> controls_;
};

// Opens the inspect menu for a record at a global position; the inspect panel installs its own.
using InspectMenuHandler = std::function<void(StudioViewState&, const Json& record, const QPoint& globalPos)>;
void setInspectMenuHandler(InspectMenuHandler handler);

}  // namespace korvane
