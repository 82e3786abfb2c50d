/*
 * Picks the response to display and turns it into texts, node maps and the dialog's JSON.
 * shownResponse chooses between the store's response and the saved entry; the formatting functions
 * take only the chosen record, so its source makes no difference to them. ResponseChangeTracker
 * works beside them on the store's own response and keeps a copy to compare with.
 */
#include "renderer/response_viewer.h"

#include "workspace/workspace_store.h"

#include <QString>

namespace korvane {

// The result refers either to the store's response or to scratch, so both must outlive it. A
// caller can compare addresses to learn which one was used.
const ResponseRecord& shownResponse(const WorkspaceStore& store, ResponseRecord& scratch) {
  if (store.response.statusCode || !store.response.body.empty()) return store.response;
  if (const Json* last = find(store.pluginData, "lastResponse"); last && last->is_object()) {
    try {
      // scratch is assigned only once the conversion succeeds; after an exception the store's
      // response is returned.
      scratch = responseFromJson(*last);
      return scratch;
    } catch (const std::exception&) {
      // An unreadable entry is ignored like any other non-map value.
    }
  }
  return store.response;
}

ResponseRecord shownResponse(const WorkspaceStore& store) {
  ResponseRecord scratch;
  // The return by value copies the record before scratch goes out of scope.
  return shownResponse(store, scratch);
}

bool sameResponse(const ResponseRecord& a, const ResponseRecord& b) {
  return a.statusCode == b.statusCode && a.body == b.body && a.headers == b.headers;
}

std::string responseBodyText(const ResponseRecord& response) {
  return response.body.empty() ? kEmptyPlaceholder : response.body;
}

std::string responseHeaderLines(const ResponseRecord& response) {
  std::string lines;
  if (!response.headers.is_object()) return kEmptyPlaceholder;
  for (auto it = response.headers.begin(); it != response.headers.end(); ++it) {
    // The separator goes before every line but the first, so the text does not end in a break that
    // would show as an extra empty line.
    if (!lines.empty()) lines += '\n';
    lines += it.key() + ": " + textForm(it.value());
  }
  return lines.empty() ? kEmptyPlaceholder : lines;
}

std::string responseStatusText(const ResponseRecord& response) {
  return response.statusCode ? std::to_string(*response.statusCode) : kEmptyPlaceholder;
}

int responseHeaderCount(const ResponseRecord& response) {
  // The type check keeps the count in step with responseHeaderLines, which lists nothing for
  // headers that are not an object.
  return response.headers.is_object() ? static_cast<int>(response.headers.size()) : 0;
}

std::string headersTabLabel(const ResponseRecord& response) {
  return "Headers (" + std::to_string(responseHeaderCount(response)) + ")";
}

Json responseViewerNodes(const ResponseRecord& shown, bool sending) {
  auto piece = [](const char* type, const char* id) {
    return Json{{"type", type}, {"id", id}, {"targetId", id}};
  };
  const Json status = shown.statusCode ? Json(*shown.statusCode) : Json(nullptr);
  Json nodes = Json::object();
  nodes["viewer"] = piece("responseViewer", "responseViewer");
  nodes["viewer"]["label"] = kResponseTitle;
  nodes["viewer"]["value"] = shown.body;
  nodes["title"] = piece("text", "response.title");
  nodes["title"]["text"] = kResponseTitle;
  nodes["title"]["value"] = kResponseTitle;
  nodes["status"] = piece("responseStatus", "response.statusCode");
  nodes["status"]["label"] = "Status";
  nodes["status"]["value"] = responseStatusText(shown);
  nodes["status"]["statusCode"] = status;
  nodes["jsonButton"] = piece("button", "response.jsonButton");
  nodes["jsonButton"]["text"] = "JSON";
  nodes["jsonButton"]["label"] = kResponseJsonDialogTitle;
  nodes["jsonButton"]["value"] = "JSON";
  if (sending) {
    nodes["loading"] = piece("responseLoading", "response.loading");
    nodes["loading"]["label"] = "Response Loading";
    nodes["loading"]["value"] = true;
  }
  nodes["body"] = piece("responseBody", "response.body");
  nodes["body"]["label"] = "Response Body";
  // An empty body gives "-" as the value to draw, while the "body" key keeps the empty string.
  nodes["body"]["value"] = responseBodyText(shown);
  nodes["body"]["body"] = shown.body;
  nodes["headers"] = piece("responseHeaders", "response.headers");
  nodes["headers"]["label"] = "Response Headers";
  nodes["headers"]["headers"] = shown.headers;
  nodes["headers"]["value"] = responseHeaderLines(shown);
  return nodes;
}

std::string responseJsonText(const ResponseRecord& shown) {
  Json body = nullptr;
  // Trimming serves only this test; the parser and the raw fallback get the body with its
  // whitespace.
  if (!QString::fromStdString(shown.body).trimmed().isEmpty()) {
    std::optional<Json> decoded = parseJson(shown.body);
    body = decoded ? *decoded : Json(shown.body);
  }
  const Json doc = {{"status", shown.statusCode ? Json(*shown.statusCode) : Json(nullptr)},
                    {"headers", shown.headers},
                    {"body", body}};
  return dumpIndented(doc);
}

bool ResponseChangeTracker::responseChanged(const WorkspaceStore& store) {
  if (lastSeen_ && sameResponse(*lastSeen_, store.response)) return false;
  // A change makes a new record instead of altering the old one, so holders of an earlier
  // lastSeen() pointer keep their data. An unchanged response keeps the same pointer.
  lastSeen_ = std::make_shared<const ResponseRecord>(store.response);
  return true;
}

bool isResponseTargetId(const std::string& canonicalId) {
  // rfind with position 0 is a prefix test: "response.body" matches, "response" alone does not.
  return canonicalId == "responseViewer" || canonicalId.rfind("response.", 0) == 0;
}

}  // namespace korvane
