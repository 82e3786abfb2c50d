/*
 * Shows a bound colour as a card with three sliders and writes slider moves back to the bind path.
 * The builder reads the text at that path, turns it into a 24-bit number and packs it with theme
 * colours into a ColourPickerConfig, which the card's apply puts on screen. A move goes the other
 * way: setChannel merges the new channel into the last applied colour, stores the resulting text
 * and schedules a rebuild. The card keeps no colour beyond its last config, so the bound text
 * stays the source of truth.
 */
#include "renderer/colour_picker_node.h"

#include "renderer/bind_paths.h"
#include "renderer/node_box.h"
#include "renderer/node_builder.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/studio_view_state.h"
#include "renderer/wheel_guard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace korvane {
namespace {

constexpr int kCardPadding = 12;
constexpr int kSwatchSize = 32;
constexpr double kSwatchRadius = 6;
constexpr int kChannelCaptionWidth = 56;
constexpr int kChannelValueWidth = 44;
constexpr const char* kChannelCaptions[] = {"Red", "Green", "Blue"};
constexpr const char* kChannelSliderNames[] = {"redSlider", "greenSlider", "blueSlider"};

// Bit position of a channel in the 0xRRGGBB number. channelOf and colourWithChannel both use it,
// so reading and writing agree on the layout.
int channelShift(ColourChannel channel) {
  switch (channel) {
    case ColourChannel::red: return 16;
    case ColourChannel::green: return 8;
    case ColourChannel::blue: return 0;
  }
  return 0;
}

// Shifts the channel to the low byte and masks the rest: green of 0x2196F3 is 0x2196 & 255 = 0x96
// = 150.
int channelOf(int colour, ColourChannel channel) { return (colour >> channelShift(channel)) & 255; }

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

struct ColourPickerConfig {
  std::string bind;
  QString caption;
  int colour = kDefaultColourValue;
  QColor surface;
  QColor divider;
  double radius = 10;
};

class ColourPickerCard : public NodeBox {
 public:
  explicit ColourPickerCard(StudioViewState& view) : view_(&view) {
    setObjectName(QStringLiteral("colourPickerCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    caption_ = new QLabel;
    caption_->setObjectName(QStringLiteral("colourCaption"));
    caption_->setTextFormat(Qt::PlainText);
    QFont bold = caption_->font();
    bold.setWeight(QFont::Bold);
    caption_->setFont(bold);
    swatch_ = new NodeBox;
    swatch_->setObjectName(QStringLiteral("colourSwatch"));
    swatch_->setFixedSize(kSwatchSize, kSwatchSize);
    header->addWidget(caption_, 1);
    header->addWidget(swatch_);
    column->addLayout(header);
    column->addSpacing(8);

    text_ = new QLabel;
    text_->setObjectName(QStringLiteral("colourText"));
    text_->setTextFormat(Qt::PlainText);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(text_);

    // The index serves as ColourChannel value, caption index and slider name index, so the enum
    // and both arrays must keep the same red, green, blue order.
    for (int i = 0; i < 3; ++i) {
      auto* row = new QHBoxLayout;
      auto* caption = new QLabel(QString::fromLatin1(kChannelCaptions[i]));
      caption->setFixedWidth(kChannelCaptionWidth);
      auto& channel = channels_[static_cast<std::size_t>(i)];
      channel.slider = new QSlider(Qt::Horizontal);
      channel.slider->setObjectName(QString::fromLatin1(kChannelSliderNames[i]));
      channel.slider->setRange(0, 255);
      takeWheelOnlyWhenFocused(channel.slider);
      channel.value = new QLabel;
      channel.value->setFixedWidth(kChannelValueWidth);
      channel.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      row->addWidget(caption);
      row->addWidget(channel.slider, 1);
      row->addWidget(channel.value);
      column->addLayout(row);
      const auto which = static_cast<ColourChannel>(i);
      QObject::connect(channel.slider, &QSlider::valueChanged, this, [this, which](int position) { setChannel(which, position); });
    }
  }

  void apply(const ColourPickerConfig& config) {
    // Kept for setChannel, which later takes the bind path and the two unmoved channels from it.
    config_ = config;
    BoxDecoration card;
    card.background = config.surface;
    card.border = config.divider;
    card.borderAllSides = true;
    card.radius = config.radius;
    setDecoration(card);
    caption_->setText(config.caption);
    const QColor colour(channelOf(config.colour, ColourChannel::red), channelOf(config.colour, ColourChannel::green),
                        channelOf(config.colour, ColourChannel::blue));
    BoxDecoration swatch;
    swatch.background = colour;
    swatch.border = config.divider;
    swatch.borderAllSides = true;
    swatch.radius = kSwatchRadius;
    swatch_->setDecoration(swatch);
    text_->setText(QString::fromStdString(formatColourValue(config.colour)));
    for (int i = 0; i < 3; ++i) {
      auto& channel = channels_[static_cast<std::size_t>(i)];
      const int value = channelOf(config.colour, static_cast<ColourChannel>(i));
      // Without the blocker setValue would emit valueChanged, and showing a colour would write it
      // back and schedule another rebuild.
      const QSignalBlocker quiet(channel.slider);
      channel.slider->setValue(value);
      channel.slider->setToolTip(QString::number(value));
      channel.value->setText(QString::number(value));
    }
  }

 private:
  // A slider moved by the user: the other two channels are the ones this card was last built with.
  void setChannel(ColourChannel channel, double position) {
    if (!view_) return;
    setBoundValue(*view_, config_.bind, colourWithChannel(config_.colour, channel, position));
    // Tested again because the QPointer turns null if the view is destroyed while the value is
    // being written.
    if (view_) view_->scheduleRebuild();
  }

  struct ChannelRow {
    QSlider* slider = nullptr;
    QLabel* value = nullptr;
  };
  QPointer<StudioViewState> view_;
  ColourPickerConfig config_;
  QLabel* caption_;
  NodeBox* swatch_;
  QLabel* text_;
  std::array<ChannelRow, 3> channels_;
};

class ColourPickerBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    ColourPickerConfig c;
    c.bind = textFormOf(d.node, "bind");
    const Json* label = find(d.node, "label");
    // A missing or null label falls back to the bind path itself as the caption.
    c.caption = QString::fromStdString(label && !label->is_null() ? textForm(*label) : c.bind);
    c.colour = parseColourValue(QString::fromStdString(resolveBindPath(pass.view(), c.bind)).trimmed().toStdString());
    c.surface = pass.theme().surface;
    c.divider = pass.theme().text;
    // 0x1f is 31 of 255, so the divider is the text colour at about 12% opacity.
    c.divider.setAlpha(0x1f);
    c.radius = radiusValueFor(d.node, pass.viewRoot(), "cardRadius");
    // The stamp gathers the values that can come from outside the node: the bound colour, the
    // theme colours and the radius. The caption is left out because it follows from the node
    // alone.
    d.stamp = formatColourValue(c.colour) + c.surface.name(QColor::HexArgb).toStdString() +
              c.divider.name(QColor::HexArgb).toStdString() + "/" + std::to_string(c.radius);
    d.extra = c;
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* card = new ColourPickerCard(c.view);
    update(card, d, c);
    return card;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    // The any_cast throws unless `extra` holds exactly a ColourPickerConfig, so describe and
    // update must agree on the type.
    static_cast<ColourPickerCard*>(control)->apply(std::any_cast<const ColourPickerConfig&>(d.extra));
  }
};

}  // namespace

int parseColourValue(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (c != '#') digits.push_back(c);
  const QString trimmed = QString::fromStdString(digits).trimmed();
  std::string hex = trimmed.toStdString();
  // One length counts UTF-16 units and the other bytes; both being 3 means three ASCII characters,
  // so doubling by byte cannot split a character. "#abc" becomes "aabbcc".
  if (trimmed.size() == 3 && hex.size() == 3) hex = std::string{hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
  // This check also keeps std::stoi from throwing: six hexadecimal digits always parse, and the
  // largest, 0xffffff, fits in an int.
  if (hex.size() != 6 || !std::all_of(hex.begin(), hex.end(), isHexDigit)) return kDefaultColourValue;
  return std::stoi(hex, nullptr, 16);
}

std::string formatColourValue(int value) {
  // Exactly "#", six digits and the terminating zero; the mask below keeps the number from needing
  // more digits.
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(value) & 0xffffffu);
  return text;
}

std::string colourWithChannel(int colour, ColourChannel channel, double position) {
  // NaN and infinities become 0, since lround has no meaningful result for them.
  const int value = std::isfinite(position) ? std::clamp(static_cast<int>(std::lround(position)), 0, 255) : 0;
  const int shift = channelShift(channel);
  // Clears the channel's eight bits, then puts the new value there: green of 0x2196F3 moved to 16
  // gives 0x2100F3 | 0x1000, or "#2110f3".
  return formatColourValue((colour & ~(255 << shift)) | (value << shift));
}

void registerColourPickerNodeBuilder() {
  auto builder = std::make_shared<ColourPickerBuilder>();
  for (const char* type : {"colourPicker", "colorPicker", "colourSlider", "colorSlider"}) registerNodeBuilder(type, builder);
}

}  // namespace korvane
