#pragma once
// The dialogs of plugin management: the manifest and source viewer, the source editor, the yes/no
// question (delete, installs that plugin code asks for) and the pickers of plugin files and plugin
// directories. The Qt implementation opens modal dialogs without a nested loop; tests install fakes.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

namespace korvane {

inline constexpr const char* kManifestTabTitle = "Manifest";
inline constexpr const char* kSourceTabTitle = "Source";
inline constexpr const char* kPluginSourceLabel = "Plugin Source";
inline constexpr const char* kCancelLabel = "Cancel";

class PluginDialogs {
 public:
  virtual ~PluginDialogs() = default;
  // Two tabs, "Manifest" first; completes when the dialog closes.
  virtual QCoro::Task<> showManifest(QString title, QString manifestJson, QString source) = 0;
  // The edited text when the user accepts, nothing when they cancel.
  virtual QCoro::Task<std::optional<QString>> editSource(QString title, QString text, QString acceptLabel, QSize size) = 0;
  virtual QCoro::Task<bool> confirm(QString title, QString text, QString acceptLabel) = 0;
  // Nothing when cancelled.
  virtual QCoro::Task<std::optional<QString>> pickDirectory() = 0;
  // ".js" and ".json" files, several at once; empty when cancelled.
  virtual QCoro::Task<QStringList> pickPluginFiles() = 0;
};

class QtPluginDialogs final : public PluginDialogs {
 public:
  explicit QtPluginDialogs(QPointer<QWidget> parent) : parent_(std::move(parent)) {}
  QCoro::Task<> showManifest(QString title, QString manifestJson, QString source) override;
  QCoro::Task<std::optional<QString>> editSource(QString title, QString text, QString acceptLabel, QSize size) override;
  QCoro::Task<bool> confirm(QString title, QString text, QString acceptLabel) override;
  QCoro::Task<std::optional<QString>> pickDirectory() override;
  QCoro::Task<QStringList> pickPluginFiles() override;

 private:
  QWidget* parentWidget() const;
  QPointer<QWidget> parent_;
};

// What the plugin dialogs of a view are: the installed ones (tests), else Qt dialogs over `parent`.
void setPluginDialogs(std::shared_ptr<PluginDialogs> dialogs);
std::shared_ptr<PluginDialogs> pluginDialogsFor(QWidget* parent);

}  // namespace korvane
