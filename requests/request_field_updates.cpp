/*
 * Copies the entries of a JSON map onto a request record one field at a time, and ends a store's
 * sending state by clearing its flag before the listeners are told, so they read the cleared
 * value.
 */
#include "requests/request_field_updates.h"

#include "workspace/workspace_store.h"

namespace korvane {

namespace {

std::string textOrEmpty(const Json& value) { return value.is_null() ? std::string() : textForm(value); }

}  // namespace

void applyRequestFieldUpdates(RequestRecord& request, const Json& fields) {
  if (!fields.is_object()) return;
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    const std::string& key = it.key();
    const Json& value = it.value();
    if (key == "activeRequest.name") {
      request.name = textOrEmpty(value);
    } else if (key == "activeRequest.method") {
      request.method = value.is_null() ? std::string("GET") : textForm(value);
    } else if (key == "activeRequest.url") {
      request.url = textOrEmpty(value);
    } else if (key == "activeRequest.body") {
      request.body = textOrEmpty(value);
    } else if (key == "activeRequest.headers" && value.is_object()) {
      // The new map replaces the old one whole, so a header missing from the update is gone
      // afterwards; {"X-A": null} leaves X-A alone with an empty text.
      Json headers = Json::object();
      for (auto h = value.begin(); h != value.end(); ++h) headers[h.key()] = textOrEmpty(h.value());
      request.headers = std::move(headers);
    }
  }
}

void finishLoading(WorkspaceStore& store) {
  store.loading = false;
  store.notify();
}

}  // namespace korvane
