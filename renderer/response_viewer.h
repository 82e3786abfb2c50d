#pragma once
// What the response viewer shows, as plain data: the response chosen for display, its texts, the
// node maps of the viewer's pieces (each a built-in UI target) and the text of its JSON dialog.
// The widgets that draw these maps sit on top of the renderer.

#include "core/json.h"
#include "workspace/records.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace korvane {

class WorkspaceStore;

inline constexpr const char* kResponseTitle = "Response";
inline constexpr const char* kResponseJsonDialogTitle = "Response JSON";
inline constexpr const char* kEmptyPlaceholder = "-";
inline constexpr int kResponsePanelHeight = 260;
// Body lines published as their own targets; a 5 MB body would otherwise register one per line.
inline constexpr int kMaxResponseLineTargets = 500;

// The store's response, unless it has no status and an empty body: then the `lastResponse` entry
// when it is a readable map, else the (empty) store response.
ResponseRecord shownResponse(const WorkspaceStore& store);
// The same without copying the store's response: either that response or `scratch`, filled from
// `lastResponse`.
const ResponseRecord& shownResponse(const WorkspaceStore& store, ResponseRecord& scratch);
bool sameResponse(const ResponseRecord& a, const ResponseRecord& b);

std::string responseBodyText(const ResponseRecord& response);    // "-" when empty
std::string responseHeaderLines(const ResponseRecord& response); // "name: value" lines, "-" when none
std::string responseStatusText(const ResponseRecord& response);  // decimal or "-"
int responseHeaderCount(const ResponseRecord& response);
std::string headersTabLabel(const ResponseRecord& response);     // "Headers (<N>)"

// Node maps of the pieces, keyed "viewer", "title", "status", "jsonButton", "loading" (only while
// sending), "body", "headers"; each carries `type`, `id`, `targetId` and the keys of its piece.
Json responseViewerNodes(const ResponseRecord& shown, bool sending);

// JSON indented by two spaces: {status, headers, body} with the body decoded when it is JSON, the
// raw text when not, null when blank.
std::string responseJsonText(const ResponseRecord& shown);

// Keeps the store's response as last seen (the fallback response does not count); true when its
// JSON form changed since the last call (the caller then drops the runtime overrides of the
// response targets). Compares the record's fields rather than encoding a large body on every build.
class ResponseChangeTracker {
 public:
  bool responseChanged(const WorkspaceStore& store);
  // The copy of the store's response kept by the last call (null before the first): the viewer shows
  // this same copy rather than making another one of a large body.
  const std::shared_ptr<const ResponseRecord>& lastSeen() const { return lastSeen_; }

 private:
  std::shared_ptr<const ResponseRecord> lastSeen_;
};

// Canonical ids whose overrides go when the response changes: "responseViewer" and "response.*".
bool isResponseTargetId(const std::string& canonicalId);

}  // namespace korvane
