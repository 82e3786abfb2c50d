#pragma once
// The record of which plugin produced each node of an app definition, made natively on the JSON text
// each transform answers (node_owners.h says which maps are nodes and what the owners mean). The
// text is read once, without building a tree: each value gets a hash of what it holds (a map's
// whatever the order of its members), each node the hash of its own members (all but `children` and
// the host's owner key), and a node of the answer keeps the owner of a node of the record before it
// only when their own members are equal, which is checked on the texts, never taken from the hashes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane {

class NodeOwnerRecord {
 public:
  // The record of a starting definition: its nodes have no owner. Null when the text is not JSON (or
  // nests deeper than the host reads).
  static std::shared_ptr<NodeOwnerRecord> starting(std::u16string_view text);

  // The record of the definition plugin `plugin` answered against this one: a node equal in its own
  // members to a node of this record with the same id (or, without an id, with the same own members
  // in the same order) keeps that node's owner, any other is the plugin's. Without a top-level
  // kNodeOwnersMember (which the answer loses: `text()` is then the answer without it). Null when the
  // answer is not JSON.
  std::shared_ptr<NodeOwnerRecord> noted(std::u16string_view answer, const std::string& plugin);

  // The definition text the record is of, and whether it is the answer without the host's owners
  // member (else it is the answer as it came).
  const std::u16string& text() const { return text_; }
  bool droppedHostMember() const { return droppedHostMember_; }
  std::size_t nodeCount() const { return nodes_.size(); }
  // The owner of the node at a place in preorder ("" for none).
  const std::string& ownerAt(std::size_t place) const { return names_[owners_[place]]; }
  // The owners as the host reads them back: {"names": [plugin ids], "units": [for each node in
  // preorder, the index of its owner's id]}.
  std::string reportJson() const;

  // A text span [begin, end) of the record's text.
  struct Span {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
  };
  struct Node {
    std::uint64_t ownHash = 0;  // the own members, whatever their order
    std::uint64_t idHash = 0;   // the id's value, when there is one
    bool hasId = false;
    std::uint32_t firstMember = 0;  // the own members' spans in `members_`, in text order
    std::uint32_t memberCount = 0;
  };

 private:
  NodeOwnerRecord() = default;
  // Reads `text_` into the nodes and their own members; false when it is not JSON. With `dropped`,
  // a top-level kNodeOwnersMember is taken out of the text first (and `dropped` set).
  bool scan(bool* dropped);
  void index();
  bool sameOwnMembers(const Node& node, const NodeOwnerRecord& prior, const Node& other, bool anyOrder) const;
  std::uint32_t nameIndex(const std::string& name);

  std::u16string text_;
  bool droppedHostMember_ = false;
  std::vector<Node> nodes_;
  std::vector<Span> members_;
  std::vector<std::string> names_{""};
  std::vector<std::uint32_t> owners_;

  // Where an answer noted against this record looks nodes up, made on first use: the places of the
  // nodes with an id by the id's hash, and of those without one by their own members' hash.
  // Each list is of (hash, place) pairs, in order.
  bool indexed_ = false;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> byId_;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> withoutId_;
};

}  // namespace korvane
