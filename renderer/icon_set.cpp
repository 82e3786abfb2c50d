/*
 * Turns an icon name and a colour into pixels. setIcon wraps both in an icon engine, and its paint
 * and pixmap requests end in renderIcon, which writes the colour into the SVG text, rasterises it
 * at the asked size and keeps the result in QPixmapCache. An unknown name becomes the circle
 * there, so callers need not check names first. Static tables and caches are shared without locks,
 * and pixmaps belong to the GUI thread, so the drawing has to stay on it. dataObjectIcon stands
 * apart and draws text instead of an SVG.
 */
#include "renderer/icon_set.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QWidget>

#include <utility>

namespace korvane {
namespace {

// Keys are the words a node may use, values are set names; several words may share a drawing, as
// "done" and "check" do. A value that iconSetNames lacks would be drawn as the circle.
const QHash<QString, QString>& namedIcons() {
  static const QHash<QString, QString> table{
      {"add", "add"},         {"check", "check"},       {"done", "check"},        {"delete", "trash"},
      {"trash", "trash"},     {"edit", "edit"},         {"send", "send"},         {"save", "save"},
      {"extension", "extension"}, {"upload", "file_download"}, {"folder", "folder"}};
  return table;
}

// The drawing of one icon, with its strokes and fills still in "currentColor".
QByteArray iconSource(const QString& name) {
  static QHash<QString, QByteArray> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return *it;
  QFile file(QStringLiteral(":/renderer/icons/%1.svg").arg(name));
  // A failed read is cached as an empty source too, so the file is tried once per name.
  const QByteArray source = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  cache.insert(name, source);
  return source;
}

QPixmap renderIcon(const QString& name, const QColor& colour, QSize size) {
  if (size.isEmpty()) return {};
  // The fallback is chosen before the cache key is built, so all unknown names share the circle's
  // entries.
  const QString known = hasSetIcon(name) ? name : QString::fromLatin1(kIconCircle);
  // The key holds everything that changes the pixels, alpha included:
  // "korvane-icon/add/#80ff0000/16x16" is half-transparent red at 16 pixels.
  const QString cacheKey = QStringLiteral("korvane-icon/%1/%2/%3x%4")
                               .arg(known, colour.name(QColor::HexArgb))
                               .arg(size.width())
                               .arg(size.height());
  QPixmap pixmap;
  if (QPixmapCache::find(cacheKey, &pixmap)) return pixmap;
  QByteArray source = iconSource(known);
  // Only the RGB part goes into the SVG; alpha is applied to the finished image below, so
  // overlapping strokes fade evenly. The replacement detaches this copy, and the cached source
  // keeps its "currentColor".
  source.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
  // The buffer points at source without copying it, so source must outlive the reader.
  QBuffer buffer(&source);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "svg");
  reader.setScaledSize(size);
  QImage image = reader.read();
  // A drawing that cannot be decoded gives a null pixmap and is not cached, so the next request
  // decodes it again.
  if (image.isNull()) return {};
  if (colour.alpha() < 255) {
    QImage faded(image.size(), QImage::Format_ARGB32_Premultiplied);
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(colour.alphaF());
    painter.drawImage(0, 0, image);
    painter.end();
    image = std::move(faded);
  }
  pixmap = QPixmap::fromImage(image);
  QPixmapCache::insert(cacheKey, pixmap);
  return pixmap;
}

// Draws the set's icon at whatever size the control asks for, in one colour (faded when disabled).
class TintedIconEngine : public QIconEngine {
 public:
  TintedIconEngine(QString name, QColor colour) : name_(std::move(name)), colour_(std::move(colour)) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    // The rect is in logical units, so a 16x16 rect at ratio 2 needs a 32x32 pixmap. Marking it
    // with the ratio makes it cover 16x16 again, and does so on a detached copy, leaving the
    // cached pixmap at its own ratio.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap image = pixmap(rect.size() * ratio, mode, state);
    image.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, image);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    QColor colour = colour_;
    // Scales the alpha the colour already has: an opaque colour drops to about 97 of 255. The
    // changed alpha also gives the disabled look its own cache entry.
    if (mode == QIcon::Disabled) colour.setAlphaF(colour.alphaF() * 0.38);
    return renderIcon(name_, colour, size);
  }
  // Claims every size as available, because the drawing is rasterised afresh for the size asked.
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  QIconEngine* clone() const override { return new TintedIconEngine(name_, colour_); }
  QString key() const override { return QStringLiteral("korvane-tinted"); }
  QString iconName() override { return name_; }

 private:
  QString name_;
  QColor colour_;
};

}  // namespace

QString iconForName(const Json* value) {
  if (value && value->is_string()) {
    auto it = namedIcons().find(QString::fromStdString(value->get<std::string>()));
    if (it != namedIcons().end()) return *it;
  }
  return QString::fromLatin1(kIconCircle);
}

const QStringList& iconSetNames() {
  // A name must be listed here to be drawn; an SVG whose name is left out shows as the circle.
  static const QStringList names{"add",    "check",  "trash",         "edit",  "send",        "save",
                                 "extension", "file_download", "folder", "circle", "arrow_outward",
                                 "drag_handle", "close",  "visibility",    "description",
                                 "play",      "stop_circle",   "copy",  "key",         "magic_wand",
                                 "add_box",   "search",        "help",  "camera",      "bookmark",
                                 "move",      "file_upload",   "create_new_folder", "note_add",
                                 "chevron_left", "chevron_right", "expand_more", "code"};
  return names;
}

bool hasSetIcon(const QString& name) { return iconSetNames().contains(name); }

// The QIcon takes ownership of the engine.
QIcon setIcon(const QString& name, const QColor& colour) { return QIcon(new TintedIconEngine(name, colour)); }

// The colour is read once, so a later palette change needs a new icon. Without a control it is
// black.
QIcon setIconFor(const QString& name, const QWidget* control) {
  return setIcon(name, control ? control->palette().color(QPalette::ButtonText) : QColor(Qt::black));
}

QPixmap setIconPixmap(const QString& name, const QColor& colour, QSize size) { return renderIcon(name, colour, size); }

QIcon dataObjectIcon(const QColor& colour) {
  // At ratio 2, 28 pixels make a 14x14 logical area, which is what the font size and text rect
  // below are measured in.
  QPixmap pixmap(28, 28);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(12);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawText(QRect(0, 0, 14, 14), Qt::AlignCenter, QStringLiteral("{}"));
  return QIcon(pixmap);
}

}  // namespace korvane
