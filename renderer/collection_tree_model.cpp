/*
 * Decides what the collection tree lists, which items are open and which request is selected, and
 * carries out moves. The raw search text lives in the view; collectionSearchQuery normalises it,
 * and the matching functions expect that normalised form. Open state has two homes: during a
 * search the view keeps a set of collapsed keys, otherwise the store's plugin data keeps a saved
 * map for each kind. Moves go through the same expansion functions, so they follow the same split.
 */
#include "renderer/collection_tree_model.h"

#include "renderer/studio_view_state.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <algorithm>

namespace korvane {
namespace {

bool isAscii(const std::string& text) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass as
  // ASCII.
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isAscii(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Text of blanks alone trims to nothing and does not count as a search.
bool searching(const StudioViewState& view) { return !collectionSearchQuery(view.collectionSearchText).isEmpty(); }

// The kind in front keeps a folder and a collection with the same id apart in the one set of
// collapsed keys.
std::string searchStateKey(CollectionItemKind kind, const std::string& id) {
  return collectionItemKindName(kind) + "." + id;
}

// Expects a folder that already passed the search. Once a name on the way down matches, the whole
// subtree is listed: for "auth", a folder "Auth" keeps its request "Login", while a folder "Users"
// keeps "Auth check" but drops "List", unless that one's URL or method matches.
ListedFolder listFolder(const FolderPtr& folder, const QString& query, bool everything) {
  ListedFolder out{folder, {}, {}};
  const bool all = everything || textContainsQuery(folder->name, query);
  for (const FolderPtr& inner : folder->folders)
    if (all || folderMatchesSearch(*inner, query)) out.folders.push_back(listFolder(inner, query, all));
  for (const RequestPtr& request : folder->requests)
    if (all || requestMatchesSearch(*request, query)) out.requests.push_back(request);
  return out;
}

// Compares addresses, not ids, so an editing copy of a stored request does not count as held.
bool folderHolds(const FolderRecord& folder, const RequestRecord* request) {
  for (const RequestPtr& r : folder.requests)
    if (r.get() == request) return true;
  return std::any_of(folder.folders.begin(), folder.folders.end(),
                     [&](const FolderPtr& inner) { return folderHolds(*inner, request); });
}

bool treeHolds(const WorkspaceStore& store, const RequestRecord* request) {
  for (const CollectionPtr& collection : store.collections) {
    for (const RequestPtr& r : collection->requests)
      if (r.get() == request) return true;
    for (const FolderPtr& folder : collection->folders)
      if (folderHolds(*folder, request)) return true;
  }
  return false;
}

}  // namespace

CollectionTreeViewState& collectionTreeStateOf(StudioViewState& view) {
  return view.extension<CollectionTreeViewState>();
}

QString collectionSearchQuery(const QString& searchText) { return searchText.trimmed().toLower(); }

// Only the text is lower-cased here. The query must come from collectionSearchQuery: "Get" would
// match nothing, while "get" finds "GET".
bool textContainsQuery(const std::string& text, const QString& query) {
  if (query.isEmpty()) return true;
  // Plain ASCII is searched in place without building a QString. Other text needs Qt's
  // lower-casing, because asciiLower leaves the bytes of a letter such as É unchanged.
  if (isAscii(text) && isAscii(query)) {
    const QByteArray needle = query.toLatin1();
    auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                          [](char a, char b) { return asciiLower(a) == b; });
    return it != text.end();
  }
  return QString::fromStdString(text).toLower().contains(query);
}

// The method counts as well, so "get" lists the GET requests along with a name such as "Budget
// report".
bool requestMatchesSearch(const RequestRecord& request, const QString& query) {
  return textContainsQuery(request.name, query) || textContainsQuery(request.url, query) ||
         textContainsQuery(request.method, query);
}

// A match deep inside is enough, which keeps the folders leading to a matching request in the
// list.
bool folderMatchesSearch(const FolderRecord& folder, const QString& query) {
  if (textContainsQuery(folder.name, query)) return true;
  for (const RequestPtr& request : folder.requests)
    if (requestMatchesSearch(*request, query)) return true;
  return std::any_of(folder.folders.begin(), folder.folders.end(),
                     [&](const FolderPtr& inner) { return folderMatchesSearch(*inner, query); });
}

bool collectionMatchesSearch(const CollectionRecord& collection, const QString& query) {
  if (textContainsQuery(collection.name, query)) return true;
  for (const RequestPtr& request : collection.requests)
    if (requestMatchesSearch(*request, query)) return true;
  return std::any_of(collection.folders.begin(), collection.folders.end(),
                     [&](const FolderPtr& folder) { return folderMatchesSearch(*folder, query); });
}

std::vector<ListedCollection> listCollectionTree(const std::vector<CollectionPtr>& collections, const QString& query) {
  std::vector<ListedCollection> out;
  for (const CollectionPtr& collection : collections) {
    if (!collectionMatchesSearch(*collection, query)) continue;
    ListedCollection listed{collection, {}, {}};
    // An empty query also matches the name, so without a search nothing below is filtered out.
    const bool all = textContainsQuery(collection->name, query);
    for (const FolderPtr& folder : collection->folders)
      if (all || folderMatchesSearch(*folder, query)) listed.folders.push_back(listFolder(folder, query, all));
    for (const RequestPtr& request : collection->requests)
      if (all || requestMatchesSearch(*request, query)) listed.requests.push_back(request);
    out.push_back(std::move(listed));
  }
  return out;
}

std::string expansionStateKey(CollectionItemKind kind) { return collectionItemKindName(kind) + "ExpansionState"; }

bool isTreeItemExpanded(const StudioViewState& view, CollectionItemKind kind, const std::string& id) {
  // The set holds only what was collapsed, so an item it does not know is open. Below, the default
  // is the reverse: an item without a saved entry is closed.
  if (kind != CollectionItemKind::request && searching(view))
    return view.searchCollapsedKeys.count(searchStateKey(kind, id)) == 0;
  const WorkspaceStore* store = view.store();
  if (!store) return false;
  const Json* map = find(store->pluginData, expansionStateKey(kind));
  if (!map || !map->is_object()) return false;
  const Json* value = find(*map, id);
  return value && value->is_boolean() && value->get<bool>();
}

void setTreeItemExpanded(StudioViewState& view, CollectionItemKind kind, const std::string& id, bool expanded) {
  if (kind != CollectionItemKind::request && searching(view)) {
    // The saved map is left alone, so the earlier open state returns when the search ends.
    if (expanded) view.searchCollapsedKeys.erase(searchStateKey(kind, id));
    else view.searchCollapsedKeys.insert(searchStateKey(kind, id));
    view.scheduleRebuild();
    return;
  }
  WorkspaceStore* store = view.store();
  if (!store) return;
  const std::string key = expansionStateKey(kind);
  const Json* current = find(store->pluginData, key);
  // Works on a copy, since current points into the plugin data about to be replaced. Entries for
  // other ids are kept; a value that is not an object gives way to a new map.
  Json map = current && current->is_object() ? *current : Json::object();
  map[id] = expanded;
  store->setPluginDataEntry(key, std::move(map));
  scheduleSave(*store);
}

void setCollectionSearch(StudioViewState& view, const QString& text) {
  view.collectionSearchText = text;
  // Tiles collapsed under the previous query would otherwise hide results of the new one.
  view.searchCollapsedKeys.clear();
  view.scheduleRebuild();
}

// Tries the most exact match first. Say two records share the id r1 and the user opened the second
// as a copy: the copy's address is not in the tree, the remembered record picks the second row,
// and the id lookup alone would give the first.
RequestPtr selectedTreeRequest(StudioViewState& view) {
  const WorkspaceStore* store = view.store();
  if (!store || !store->activeRequest) return nullptr;
  const RequestPtr& active = store->activeRequest;
  if (treeHolds(*store, active.get())) return active;
  RequestPtr opened = collectionTreeStateOf(view).lastOpened.lock();
  // The id is compared because the active request may have changed since that record was opened,
  // and the tree is checked because the record may have been removed while something still holds
  // it.
  if (opened && opened->id == active->id && treeHolds(*store, opened.get())) return opened;
  return findRequestById(*store, active->id);
}

// The state holds a weak pointer, so remembering a record does not keep it alive after its
// deletion.
void rememberOpenedTreeRequest(StudioViewState& view, const RequestPtr& request) {
  collectionTreeStateOf(view).lastOpened = request;
}

// Trimming serves only the test: "  Login" is returned with its blanks, and three blanks give the
// substitute.
std::string shownRequestName(const std::string& name) {
  return QString::fromStdString(name).trimmed().isEmpty() ? std::string(kUntitledRequestName) : name;
}

Json collectionsAccordionNode() {
  return Json{{"type", "collectionsAccordion"}, {"id", "collectionsAccordion"}, {"targetId", "collectionsAccordion"},
              {"label", "Collections"},         {"value", "Collections"},       {"expanded", false}};
}

Json collectionSearchNode(const QString& searchText) {
  return Json{{"type", "input"},
              {"id", "collectionSearchInput"},
              {"targetId", "collectionSearchInput"},
              {"label", "Search collections"},
              {"value", searchText.toStdString()}};
}

// The kind goes in front of the record id, so c1 becomes collection.c1; folder and request tiles
// follow the same pattern with their own prefix.
Json collectionTileNode(const CollectionRecord& collection, bool expanded) {
  const std::string id = "collection." + collection.id;
  return Json{{"type", "collectionTile"}, {"id", id},
              {"targetId", id},           {"label", collection.name},
              {"name", collection.name},  {"value", collection.name},
              {"expanded", expanded}};
}

Json folderTileNode(const FolderRecord& folder, bool expanded) {
  const std::string id = "folder." + folder.id;
  return Json{{"type", "folderTile"}, {"id", id},           {"targetId", id},      {"label", folder.name},
              {"name", folder.name},  {"value", folder.name}, {"expanded", expanded}};
}

Json requestTileNode(const RequestRecord& request, bool selected, bool expanded) {
  const std::string id = "request." + request.id;
  return Json{{"type", "requestTile"},   {"id", id},
              {"targetId", id},          {"label", request.name},
              {"name", request.name},    {"method", request.method},
              {"url", request.url},      {"value", request.name},
              {"selected", selected},    {"expanded", expanded}};
}

bool canAcceptTreeDrop(const WorkspaceStore& store, const TreeItemRef& dragged, const TreeDropTarget& target) {
  return canMoveItem(store, dragged, target.collectionId, target.folder, target.before);
}

bool moveTreeItem(StudioViewState& view, const TreeItemRef& item, const TreeDropTarget& target) {
  WorkspaceStore* store = view.store();
  // The rule is checked before the store is touched, and the move can still refuse; in both cases
  // nothing is expanded.
  if (!store || !canAcceptTreeDrop(*store, item, target)) return false;
  if (!moveTreeItemTo(*store, item, target.collectionId, target.folder, target.before)) return false;
  // A moved collection has no container to open.
  if (item.kind == CollectionItemKind::collection) return true;
  // Opens the destination so the moved item can be seen. During a search this only takes the tiles
  // out of the collapsed set and leaves the saved map as it was.
  setTreeItemExpanded(view, CollectionItemKind::collection, target.collectionId, true);
  if (target.folder) setTreeItemExpanded(view, CollectionItemKind::folder, target.folder->id, true);
  return true;
}

Json exportTreeItemAction(const TreeItemRef& item) {
  if (item.kind == CollectionItemKind::collection)
    return Json{{"command", "collection.exportById"}, {"payload", Json{{"collectionId", item.id}}}};
  // Folders and requests share this command, so the payload names the kind beside the id.
  return Json{{"command", "collection.exportItemById"},
              {"payload", Json{{"kind", collectionItemKindName(item.kind)}, {"itemId", item.id}}}};
}

QString requestDetailsText(const RequestRecord& request) {
  QStringList headers;
  // Headers that are not an object are treated as none. With an empty body as well, the panel
  // still shows both headings, over "No headers" and "No body".
  if (request.headers.is_object())
    for (auto it = request.headers.begin(); it != request.headers.end(); ++it)
      headers << QString::fromStdString(it.key() + ": " + textForm(it.value()));
  const QString headerText = headers.isEmpty() ? QStringLiteral("No headers") : headers.join('\n');
  const QString body = request.body.empty() ? QStringLiteral("No body") : QString::fromStdString(request.body);
  return QStringLiteral("Headers\n") + headerText + QStringLiteral("\n\nBody\n") + body;
}

}  // namespace korvane
