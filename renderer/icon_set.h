#pragma once
// The icons the renderer draws, compiled into the program as small SVG drawings (":/renderer/icons/")
// and tinted with the colour their control asks for, so they look the same on every desktop whatever
// icon theme it has.

#include "core/json.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QWidget;

namespace korvane {

// Names of the icon set that several builders ask for by name.
inline constexpr const char* kIconAdd = "add";
inline constexpr const char* kIconCircle = "circle";
inline constexpr const char* kIconClose = "close";
inline constexpr const char* kIconDragHandle = "drag_handle";
inline constexpr const char* kIconArrowOutward = "arrow_outward";
inline constexpr const char* kIconCheck = "check";
inline constexpr const char* kIconEdit = "edit";
inline constexpr const char* kIconTrash = "trash";
inline constexpr const char* kIconExtension = "extension";
inline constexpr const char* kIconVisibility = "visibility";
inline constexpr const char* kIconDescription = "description";
inline constexpr const char* kIconPlay = "play";
inline constexpr const char* kIconStopCircle = "stop_circle";
inline constexpr const char* kIconCopy = "copy";
inline constexpr const char* kIconKey = "key";
inline constexpr const char* kIconMagicWand = "magic_wand";
inline constexpr const char* kIconAddBox = "add_box";
inline constexpr const char* kIconSave = "save";
inline constexpr const char* kIconFolder = "folder";
inline constexpr const char* kIconSearch = "search";
inline constexpr const char* kIconHelp = "help";
inline constexpr const char* kIconCamera = "camera";
inline constexpr const char* kIconBookmark = "bookmark";
inline constexpr const char* kIconMove = "move";
inline constexpr const char* kIconFileDownload = "file_download";
inline constexpr const char* kIconFileUpload = "file_upload";
inline constexpr const char* kIconNewFolder = "create_new_folder";
inline constexpr const char* kIconNoteAdd = "note_add";
inline constexpr const char* kIconChevronLeft = "chevron_left";
inline constexpr const char* kIconChevronRight = "chevron_right";
inline constexpr const char* kIconExpandMore = "expand_more";
inline constexpr const char* kIconCode = "code";

// The icon of an `iconButton`'s `icon` value: an exact, case-sensitive match of the names plugins use
// ("add", "check", "done", "delete", "trash", "edit", "send", "save", "extension", "upload", "folder");
// anything else, a missing value or one that is not text gives the filled circle.
QString iconForName(const Json* value);

// Every icon of the set, by name.
const QStringList& iconSetNames();
bool hasSetIcon(const QString& name);

// The named icon drawn in `colour` at any size it is asked for (the circle for an unknown name). The
// disabled mode draws it faded.
QIcon setIcon(const QString& name, const QColor& colour);
// The named icon in the colour the control draws its button text with.
QIcon setIconFor(const QString& name, const QWidget* control);
QPixmap setIconPixmap(const QString& name, const QColor& colour, QSize size);

// A small data-object glyph ("{}") in `colour`, for the buttons that show a part as JSON.
QIcon dataObjectIcon(const QColor& colour);

}  // namespace korvane
