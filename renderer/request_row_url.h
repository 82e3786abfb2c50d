#pragma once
// The URL line of a request row: the URL on one line, cut at its start when it does not fit so that
// its end (path and query) stays visible, never inside a user-perceived character. A click copies
// the stored URL.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvane {

inline constexpr char kNoUrlText[] = "No URL yet";
inline constexpr char kCopyRequestUrlLabel[] = "Copy request URL";
inline constexpr char kUrlCopiedNotice[] = "URL copied";
inline constexpr int kUrlCopiedNoticeMs = 1000;

// The width of a one-line text in the line's font.
using TextWidth = std::function<double(const QString&)>;

// The text drawn for a URL in `width` pixels (none: unbounded): the text whole when it fits in
// width - 2, else "…" and the longest tail of whole grapheme clusters that fits. An empty URL is
// drawn as "No URL yet", shortened the same way.
QString fitUrlTail(const QString& url, std::optional<double> width, const TextWidth& measure);

// The line itself; it refits at every resize. A click on a line with a URL calls `copied` after the
// URL is on the clipboard.
class RequestUrlLine : public QWidget {
  Q_OBJECT
 public:
  explicit RequestUrlLine(QWidget* parent = nullptr);
  void setUrl(const QString& url);
  void setColour(const QColor& colour);
  const QString& url() const { return url_; }
  // What is drawn at the current width.
  QString shownText() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  std::function<void()> copied;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString url_;
  QColor colour_;
};

}  // namespace korvane
