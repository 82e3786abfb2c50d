#pragma once
// The records of the request tree (collections, folders, requests) and of the last response, with
// their JSON forms. Tree records are shared by reference between the store and the editors, so they
// are held by std::shared_ptr; a copy is always explicit (cloneRequest).

#include "core/json.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane {

struct RequestRecord;
struct FolderRecord;
struct CollectionRecord;
using RequestPtr = std::shared_ptr<RequestRecord>;
using FolderPtr = std::shared_ptr<FolderRecord>;
using CollectionPtr = std::shared_ptr<CollectionRecord>;

struct RequestRecord {
  std::string id;
  std::string name;
  std::string method = "GET";
  std::string url;
  Json headers = Json::object();  // text to text, in insertion order
  std::string body;
};

struct FolderRecord {
  std::string id;
  std::string name;
  std::vector<FolderPtr> folders;
  std::vector<RequestPtr> requests;
};

struct CollectionRecord {
  std::string id;
  std::string name;
  std::vector<RequestPtr> requests;
  std::vector<FolderPtr> folders;
};

struct ResponseRecord {
  std::optional<long long> statusCode;  // none: no response yet, or a failed send
  Json headers = Json::object();        // text to text
  std::string body;
};

enum class CollectionItemKind { collection, folder, request };

// "collection", "folder", "request": used inside tree keys.
std::string collectionItemKindName(CollectionItemKind kind);
// "CollectionItemKind.collection" and so on.
std::string collectionItemKindText(CollectionItemKind kind);

// A JSON value of the wrong kind in a record map. The conversion fails as a whole.
class RecordTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Record to JSON, keys in their fixed order.
Json collectionToJson(const CollectionRecord& collection);
Json folderToJson(const FolderRecord& folder);
Json requestToJson(const RequestRecord& request);
Json responseToJson(const ResponseRecord& response);
Json collectionsToJson(const std::vector<CollectionPtr>& collections);
// Whether `json` is what collectionsToJson / requestToJson would make of the records now, found
// without making it (a large workspace's JSON takes long to build, and a comparison does not).
bool collectionsEqualJson(const std::vector<CollectionPtr>& collections, const Json& json);
bool requestEqualsJson(const RequestRecord& request, const Json& json);

// JSON to a new record that shares nothing with the value. Missing and null keys take the defaults;
// a value of the wrong type throws RecordTypeError.
CollectionPtr collectionFromJson(const Json& map);
FolderPtr folderFromJson(const Json& map);
RequestPtr requestFromJson(const Json& map);
ResponseRecord responseFromJson(const Json& map);

// Same id, name, method, url and body, and a headers map of its own.
RequestPtr cloneRequest(const RequestRecord& request);

// A header entry from plugin or editor data: the value's text form, null becoming "".
std::pair<std::string, std::string> stringEntry(const std::string& key, const Json& value);
// stringEntry applied to every entry of a map; anything but a map gives an empty map.
Json stringEntries(const Json& map);

// "collection-<microseconds>-<counter>"; the counter runs for the whole process, so ids made in
// the same microsecond still differ.
std::string newCollectionId();
// Decimal millisecond (request) and microsecond (folder) ids. Each is the current time, or one more
// than the last id of its kind when the clock has not moved on, so two ids are never equal.
std::string newRequestId();
std::string newFolderId();

CollectionPtr newDefaultCollection();  // "My Collection" holding one default request
RequestPtr newDefaultRequest();        // "New Request 1", GET, empty url, headers and body

// The collection's first root request, else the first request found depth-first in its folders.
RequestPtr firstRequestOf(const CollectionRecord& collection);

// The JSON form of records wherever they sit inside a value being written.
void to_json(Json& json, const RequestRecord& request);
void to_json(Json& json, const FolderRecord& folder);
void to_json(Json& json, const CollectionRecord& collection);
void to_json(Json& json, const ResponseRecord& response);

}  // namespace korvane
