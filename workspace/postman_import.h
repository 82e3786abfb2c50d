#pragma once
// Turns Postman collection files (format version 2.0 and 2.1) into collection records. Only the
// collection's name and id, the item tree, and each request's method, URL, headers and raw body are
// read; every value of the wrong shape falls back to its default, so a decoded map never fails.
// This is the reading of the built-in collections at load. Files the user imports go through the
// built-in collection import plugin, which reads the whole request (URL parts, body modes, auth)
// on the plugin worker and names what a request cannot hold.

#include "core/json.h"
#include "workspace/records.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane {

// Sentences of readPostmanCollection's refusals.
inline constexpr const char* kPostmanNotJson = "The collection file is not valid JSON.";
inline constexpr const char* kPostmanNotCollection =
    "The file is not a Postman collection (format version 2.0 or 2.1).";
inline constexpr const char* kPostmanTooDeep = "The collection file is nested too deeply.";

// Folders nested deeper than this are dropped, and texts whose brackets nest deeper than
// kPostmanMaxTextDepth are refused, so a hostile file cannot exhaust the stack.
inline constexpr int kPostmanMaxFolderDepth = 200;
inline constexpr int kPostmanMaxTextDepth = 1000;

// Lower-case ASCII letters and digits joined by single "-"; "collection" when nothing is left.
std::string slugify(std::string_view text);

CollectionPtr importPostmanCollection(const Json& document);
// The folders and the requests of one item list; an element with both "request" and "item" is a request.
std::pair<std::vector<FolderPtr>, std::vector<RequestPtr>> importPostmanItems(const Json& items,
                                                                               const std::string& parentId);
RequestPtr importPostmanRequest(const Json& item, const std::string& parentId);

// True for a JSON object that carries an item list or names a Postman v2 collection schema.
bool isPostmanCollection(const Json& document);

// Decodes a collection file and imports it; throws AppException with one of the sentences above when
// the text is not JSON, nests too deeply or is not a Postman v2 collection.
CollectionPtr readPostmanCollection(std::string_view text);

}  // namespace korvane
