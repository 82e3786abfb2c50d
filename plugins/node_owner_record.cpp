/*
 * Tracks which plugin each node of a JSON layout tree belongs to while plugins answer with
 * rewritten definitions. A record starts from one text with owner index 0 for each node; noted()
 * scans a plugin's answer into a new record and looks its nodes up in the old one, by id or,
 * without an id, by their own members. A node whose own members are unchanged keeps its owner, and
 * the rest go to the plugin. The Scanner fills nodes_ in document order and members_ with offsets
 * into text_, so a changed text needs a new scan. The report lists the owners in node order.
 */
#include "plugins/node_owner_record.h"

#include "core/json.h"
#include "core/json_nesting.h"
#include "plugins/node_owners.h"
#include "plugins/transform_script.h"

#include <QStringView>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <random>

namespace korvane {

namespace {

// The hashes only find candidates (equality is always checked on the texts); a seed drawn once per
// process keeps a plugin from choosing texts that land on the same hash anyway.
std::uint64_t drawSeed() {
  std::random_device device;
  return (std::uint64_t{device()} << 32) ^ device();
}
// Hashes made with this seed mean nothing in another process, so they must not be stored or sent.
const std::uint64_t kHashSeed = drawSeed();

// Each step can be undone (xor with a shifted copy, multiplication by an odd number), so different
// inputs never meet here; the function only spreads the bits.
std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

// The order of the arguments counts, which is what lists need; maps add up member hashes instead.
std::uint64_t combine(std::uint64_t a, std::uint64_t b) { return mix(a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2))); }

// What kind of value a hash is of, so that equal texts of different kinds differ.
enum Tag : std::uint64_t { kNullTag = 1, kTrueTag, kFalseTag, kNumberTag, kStringTag, kArrayTag, kObjectTag };

// The values true, false and null all pass 0, and [] and {} both pass combine(0, 0), so the tag
// alone tells them apart.
std::uint64_t tagged(Tag tag, std::uint64_t value) { return combine(kHashSeed + tag, value); }

// How a value is read: as plain data, as the whole definition, as a node, or as a node's `children`.
enum class Role : std::uint8_t { Plain, Top, Node, NodeList };

// The member names that matter to the record.
enum class Key : std::uint8_t { Other, Children, Id, OwnerKey, Layout, OwnersMember };

// One open map or list on the Scanner's stack. The key, keyHash and memberBegin stay here until
// the member's value has ended, since whole containers may be read in between; the next member
// overwrites them.
struct Frame {
  bool object = false;
  Role role = Role::Plain;
  bool afterValue = false;
  std::uint64_t acc = 0;  // lists: element by element; maps: the sum of their members' hashes
  std::uint32_t count = 0;
  // The member being read.
  Key key = Key::Other;
  std::uint64_t keyHash = 0;
  std::uint32_t memberBegin = 0;
  // A node's own members so far, and where its `children` nodes begin.
  std::uint32_t node = 0;
  // The length of own_ when the node opened: its own spans are the ones from here on.
  std::uint32_t ownMark = 0;
  std::uint64_t ownAcc = 0;
  std::uint32_t ownCount = 0;
  std::uint32_t childrenMark = 0;
  bool hadChildren = false;
};

bool isJsonSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

int hexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Whether two JSON values are equal as the engine compares them: numbers by value, maps whatever the
// order of their members.
bool sameValue(const Json& a, const Json& b) {
  // Must come before the type check, so that 1 and 1.0 are equal even if parsed to different
  // types. The Scanner hashes numbers as doubles too, so both agree.
  if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!sameValue(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    // With equal sizes and unique keys, finding each member of a in b is enough; no check the
    // other way round is needed.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      const auto other = b.find(it.key());
      if (other == b.end() || !sameValue(it.value(), *other)) return false;
    }
    return true;
  }
  return a == b;
}

// The top-level members of a definition text: where the map opens and closes, each member's text
// and whether it is the host's owners member.
struct TopMembers {
  std::uint32_t open = 0;
  std::uint32_t close = 0;
  std::vector<NodeOwnerRecord::Span> members;
  // Parallel to members: entry i tells whether members[i] is to be dropped.
  std::vector<bool> hostOwned;
  bool any() const {
    for (bool owned : hostOwned)
      if (owned) return true;
    return false;
  }
};

// Reads a JSON text, noting its nodes. Iterative, so deep data costs no stack.
class Scanner {
 public:
  Scanner(std::u16string_view text, std::vector<NodeOwnerRecord::Node>& nodes, std::vector<NodeOwnerRecord::Span>& members,
          TopMembers& top)
      : s_(text.data()), n_(text.size()), nodes_(nodes), members_(members), top_(top) {}

  // Each turn closes the innermost container or reads one element or member. For
  // {"layout":{"id":"a"}} the turns are: read "layout" and open its map, read "id" with its value,
  // close the node, close the top map. False means the text is not JSON the Scanner accepts, and
  // the lists may then be half filled.
  bool run() {
    skipSpace();
    // A text that is a list or a plain value can still be read, but it yields no nodes.
    if (!beginValue(at(u'{') ? Role::Top : Role::Plain)) return false;
    while (!stack_.empty()) {
      skipSpace();
      if (pos_ >= n_) return false;
      // Reading a container pushes a frame, which may move the stack, so this reference must not
      // be used after the call at the end of the turn.
      Frame& frame = stack_.back();
      const char16_t close = frame.object ? u'}' : u']';
      if (s_[pos_] == close) {
        ++pos_;
        if (!endContainer()) return false;
        continue;
      }
      // After a comma the value must follow in the same turn, without another look for the closing
      // bracket: [] is accepted above, [1,] is refused.
      if (frame.afterValue) {
        if (s_[pos_] != u',') return false;
        ++pos_;
        skipSpace();
      }
      if (!(frame.object ? beginMember() : beginValue(frame.role == Role::NodeList ? Role::Node : Role::Plain)))
        return false;
    }
    skipSpace();
    return pos_ == n_;
  }

 private:
  bool at(char16_t c) const { return pos_ < n_ && s_[pos_] == c; }
  void skipSpace() {
    while (pos_ < n_ && isJsonSpace(s_[pos_])) ++pos_;
  }

  bool beginMember() {
    Frame& frame = stack_.back();
    if (!at(u'"')) return false;
    // Points at the key's opening quote, so the member's span covers key and value.
    frame.memberBegin = static_cast<std::uint32_t>(pos_);
    const std::size_t contentBegin = pos_ + 1;
    bool escaped = false;
    if (!readString(frame.keyHash, escaped)) return false;
    frame.key = keyOf(frame.role, std::u16string_view(s_ + contentBegin, pos_ - 1 - contentBegin), escaped);
    skipSpace();
    if (!at(u':')) return false;
    ++pos_;
    skipSpace();
    Role role = Role::Plain;
    if (frame.role == Role::Node && frame.key == Key::Children) {
      // The last `children` is the node's: nodes read from an earlier one are dropped.
      if (frame.hadChildren) nodes_.resize(frame.childrenMark);
      frame.childrenMark = static_cast<std::uint32_t>(nodes_.size());
      frame.hadChildren = true;
      role = Role::NodeList;
    } else if (frame.role == Role::Top && frame.key == Key::Layout) {
      // Nodes come from the layout only, so when the member is repeated the whole list can go and
      // the last one counts.
      nodes_.clear();
      role = Role::Node;
    }
    return beginValue(role);
  }

  static Key keyOf(Role role, std::u16string_view raw, bool escaped) {
    if (role != Role::Node && role != Role::Top) return Key::Other;
    std::u16string decoded;
    if (escaped) {
      if (!decode(raw, decoded)) return Key::Other;
      raw = decoded;
    }
    const auto is = [raw](const char* name) {
      const std::size_t size = std::strlen(name);
      if (raw.size() != size) return false;
      for (std::size_t i = 0; i < size; ++i)
        if (raw[i] != static_cast<char16_t>(name[i])) return false;
      return true;
    };
    if (role == Role::Node) {
      if (is("children")) return Key::Children;
      if (is("id")) return Key::Id;
      if (is(kNodeOwnerKey)) return Key::OwnerKey;
      return Key::Other;
    }
    if (is("layout")) return Key::Layout;
    if (is(kNodeOwnersMember)) return Key::OwnersMember;
    return Key::Other;
  }

  // The characters of a string's text between its quotes, escapes read; false for an escape JSON
  // does not have.
  static bool decode(std::u16string_view raw, std::u16string& out) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != u'\\') {
        out += raw[i];
        continue;
      }
      if (++i >= raw.size()) return false;
      switch (raw[i]) {
        case u'"': case u'\\': case u'/': out += raw[i]; break;
        case u'b': out += u'\b'; break;
        case u'f': out += u'\f'; break;
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u't': out += u'\t'; break;
        case u'u': {
          if (raw.size() - i < 5) return false;
          char16_t unit = 0;
          for (int k = 1; k <= 4; ++k) {
            const int digit = hexValue(raw[i + k]);
            if (digit < 0) return false;
            unit = static_cast<char16_t>(unit * 16 + digit);
          }
          out += unit;
          i += 4;
          break;
        }
        default: return false;
      }
    }
    return true;
  }

  // A plain value is hashed and delivered at once; a container only pushes its frame, and
  // endContainer() delivers its hash later.
  bool beginValue(Role role) {
    if (pos_ >= n_) return false;
    const char16_t c = s_[pos_];
    if (c == u'{' || c == u'[') {
      // Bounds the open containers. sameValue() recurses over the same data, so its depth is
      // bounded with it.
      if (stack_.size() >= kMaxJsonNesting) return false;
      Frame frame;
      frame.object = c == u'{';
      frame.role = Role::Plain;
      // A role holds only if the value has the right shape: a `children` that is a map, or a list
      // inside a `children` list, is plain data and makes no nodes.
      if (frame.object && (role == Role::Top || role == Role::Node)) frame.role = role;
      if (!frame.object && role == Role::NodeList) frame.role = role;
      if (frame.role == Role::Node) {
        // The slot is taken on opening, so a parent comes before its children. It is kept as an
        // index because nodes_ may move as it grows.
        frame.node = static_cast<std::uint32_t>(nodes_.size());
        frame.ownMark = static_cast<std::uint32_t>(own_.size());
        nodes_.emplace_back();
      }
      if (frame.role == Role::Top) top_.open = static_cast<std::uint32_t>(pos_);
      ++pos_;
      stack_.push_back(frame);
      return true;
    }
    std::uint64_t hash = 0;
    if (c == u'"') {
      bool escaped = false;
      if (!readString(hash, escaped)) return false;
    } else if (c == u'-' || (c >= u'0' && c <= u'9')) {
      if (!readNumber(hash)) return false;
    } else if (!readLiteral(hash)) {
      return false;
    }
    deliver(hash);
    return true;
  }

  bool readString(std::uint64_t& hash, bool& escaped) {
    const std::size_t begin = ++pos_;  // past the opening quote
    while (pos_ < n_) {
      const char16_t unit = s_[pos_];
      if (unit == u'"') break;
      if (unit < 0x20) return false;
      if (unit == u'\\') {
        escaped = true;
        // Skips the escaped unit too, so \" does not end the string; whether the escape exists is
        // left to decode(). A backslash at the very end moves pos_ beyond n_, which the check
        // after the loop catches.
        pos_ += 2;
        continue;
      }
      ++pos_;
    }
    if (pos_ >= n_) return false;
    const std::u16string_view raw(s_ + begin, pos_ - begin);
    ++pos_;  // the closing quote
    if (!escaped) {
      hash = tagged(kStringTag, hashUnits(raw));
      return true;
    }
    // Escapes are read first, so that a text hashes the same however it was written.
    scratch_.clear();
    if (!decode(raw, scratch_)) return false;
    hash = tagged(kStringTag, hashUnits(scratch_));
    return true;
  }

  // A hash of UTF-16 code units, four at a time.
  static std::uint64_t hashUnits(std::u16string_view units) {
    // The length goes in first. Ten units then make two words of four and two single steps. The
    // byte order of a word depends on the machine, which does not matter within one process.
    std::uint64_t h = kHashSeed ^ units.size();
    std::size_t i = 0;
    for (; i + 4 <= units.size(); i += 4) {
      std::uint64_t word = 0;
      std::memcpy(&word, units.data() + i, sizeof word);
      h = (h ^ word) * 0x9fb21c651e98df25ULL;
      h ^= h >> 29;
    }
    for (; i < units.size(); ++i) h = (h ^ units[i]) * 0x100000001b3ULL;
    return h;
  }

  bool readNumber(std::uint64_t& hash) {
    const std::size_t begin = pos_;
    const auto digits = [this] {
      const std::size_t from = pos_;
      while (pos_ < n_ && s_[pos_] >= u'0' && s_[pos_] <= u'9') ++pos_;
      return pos_ - from;
    };
    if (at(u'-')) ++pos_;
    // A leading zero stands alone: of 01 only the 0 is read, and run() then refuses the 1 left
    // behind.
    if (at(u'0')) ++pos_;
    else if (digits() == 0) return false;
    bool whole = true;
    if (at(u'.')) {
      ++pos_;
      whole = false;
      if (digits() == 0) return false;
    }
    if (at(u'e') || at(u'E')) {
      ++pos_;
      whole = false;
      if (at(u'+') || at(u'-')) ++pos_;
      if (digits() == 0) return false;
    }
    // Numbers are equal by value (1 and 1.0 alike), as in the engine.
    double value = 0;
    const std::size_t length = pos_ - begin;
    std::string ascii(length, '0');
    for (std::size_t i = 0; i < length; ++i) ascii[i] = static_cast<char>(s_[begin + i]);
    // Up to 15 characters the integer is below 2^53 (999999999999999 against 9007199254740992), so
    // the conversion to double is exact.
    if (whole && length <= 15) {
      long long integer = 0;
      std::from_chars(ascii.data(), ascii.data() + length, integer);
      value = static_cast<double>(integer);
    } else {
      std::from_chars(ascii.data(), ascii.data() + length, value);
    }
    // The hash takes the bits, and the two zeros differ in their sign bit.
    if (value == 0) value = 0;  // -0 equals 0
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    hash = tagged(kNumberTag, bits);
    return true;
  }

  // Gets whatever is not a container, string or number, so a stray character fails here. For a
  // text such as truex the x is left for run() to refuse.
  bool readLiteral(std::uint64_t& hash) {
    const auto word = [this](const char* literal) {
      const std::size_t size = std::strlen(literal);
      if (n_ - pos_ < size) return false;
      for (std::size_t i = 0; i < size; ++i)
        if (s_[pos_ + i] != static_cast<char16_t>(literal[i])) return false;
      pos_ += size;
      return true;
    };
    if (word("true")) hash = tagged(kTrueTag, 0);
    else if (word("false")) hash = tagged(kFalseTag, 0);
    else if (word("null")) hash = tagged(kNullTag, 0);
    else return false;
    return true;
  }

  bool endContainer() {
    // Copied, because the pop destroys it; the pop comes first so that deliver() finds the parent
    // on top.
    const Frame frame = stack_.back();
    stack_.pop_back();
    if (frame.role == Role::Node) {
      NodeOwnerRecord::Node& node = nodes_[frame.node];
      // own_ works as a stack shared by the open nodes. In
      // {"id":"a","children":[{"id":"b"}],"x":1} the child opens at mark 1, moves its one span to
      // members_[0] and cuts own_ back to 1; then "x" is added, and the parent's two spans land
      // side by side at members_[1] and [2].
      node.firstMember = static_cast<std::uint32_t>(members_.size());
      node.memberCount = frame.ownCount;
      node.ownHash = combine(frame.ownAcc, frame.ownCount);
      members_.insert(members_.end(), own_.begin() + frame.ownMark, own_.end());
      own_.resize(frame.ownMark);
    }
    if (frame.role == Role::Top) top_.close = static_cast<std::uint32_t>(pos_ - 1);
    deliver(frame.object ? tagged(kObjectTag, combine(frame.acc, frame.count)) : tagged(kArrayTag, combine(frame.acc, frame.count)));
    return true;
  }

  // A value read whole: into the list or the member it belongs to.
  void deliver(std::uint64_t hash) {
    if (stack_.empty()) return;
    Frame& frame = stack_.back();
    frame.afterValue = true;
    ++frame.count;
    if (!frame.object) {
      frame.acc = combine(frame.acc, hash);
      return;
    }
    const std::uint64_t member = combine(frame.keyHash, hash);
    // A sum that wraps around, so {"a":1,"b":2} and {"b":2,"a":1} hash alike.
    frame.acc += member;
    // Relies on being called right after the value was consumed: pos_ is then just past it, before
    // any space or comma.
    const NodeOwnerRecord::Span span{frame.memberBegin, static_cast<std::uint32_t>(pos_)};
    if (frame.role == Role::Top) {
      top_.members.push_back(span);
      top_.hostOwned.push_back(frame.key == Key::OwnersMember);
    }
    // Children and the owner mark are not own members, so a change in either leaves the node
    // itself unchanged. They still count in the hash of the whole map.
    if (frame.role != Role::Node || frame.key == Key::Children || frame.key == Key::OwnerKey) return;
    own_.push_back(span);
    frame.ownAcc += member;
    ++frame.ownCount;
    // An id of whatever kind counts, null or a map included; of repeated ids the last one's hash
    // stays.
    if (frame.key == Key::Id) {
      nodes_[frame.node].hasId = true;
      nodes_[frame.node].idHash = hash;
    }
  }

  const char16_t* s_;
  std::size_t n_;
  std::size_t pos_ = 0;
  std::vector<Frame> stack_;
  std::vector<NodeOwnerRecord::Span> own_;
  std::u16string scratch_;
  std::vector<NodeOwnerRecord::Node>& nodes_;
  std::vector<NodeOwnerRecord::Span>& members_;
  TopMembers& top_;
};

// A node's own members as a JSON map, for the rare pair whose texts differ while their hashes agree.
std::optional<Json> ownMembersValue(const std::u16string& text, const std::vector<NodeOwnerRecord::Span>& members,
                                    const NodeOwnerRecord::Node& node) {
  // Puts the spans back together with commas: "id":"a" and "x":1 become {"id":"a","x":1}. The
  // children are not in it, so only the node itself is parsed.
  std::u16string map(1, u'{');
  for (std::uint32_t i = 0; i < node.memberCount; ++i) {
    const NodeOwnerRecord::Span span = members[node.firstMember + i];
    if (i > 0) map += u',';
    map.append(text, span.begin, span.end - span.begin);
  }
  map += u'}';
  return parseEngineText(QStringView(map.data(), static_cast<qsizetype>(map.size())));
}

}  // namespace

// Rebuilds nodes_ and members_ from text_. With `dropped` given, host members are cut from the
// text and the flag is set; it is never cleared here. Without it they stay in the text.
bool NodeOwnerRecord::scan(bool* dropped) {
  TopMembers top;
  nodes_.clear();
  members_.clear();
  if (!Scanner(text_, nodes_, members_, top).run()) return false;
  if (!dropped || !top.any()) return true;
  // The host's owners member goes: the other members are kept as they were written.
  std::u16string kept(text_, 0, top.open + 1);
  // With X as the host's member, {"a":1, "X":2, "b":3} becomes {"a":1,"b":3}: spaces between
  // members go, spaces inside them stay.
  bool first = true;
  for (std::size_t i = 0; i < top.members.size(); ++i) {
    if (top.hostOwned[i]) continue;
    if (!first) kept += u',';
    kept.append(text_, top.members[i].begin, top.members[i].end - top.members[i].begin);
    first = false;
  }
  kept += u'}';
  kept.append(text_, top.close + 1, std::u16string::npos);
  text_ = std::move(kept);
  *dropped = true;
  // The offsets were those of the longer text, so everything is read again; passing null keeps
  // this to one repeat.
  return scan(nullptr);
}

// Null when the text cannot be read. Host members are left in place here.
std::shared_ptr<NodeOwnerRecord> NodeOwnerRecord::starting(std::u16string_view text) {
  std::shared_ptr<NodeOwnerRecord> record(new NodeOwnerRecord);
  record->text_.assign(text);
  if (!record->scan(nullptr)) return nullptr;
  record->owners_.assign(record->nodes_.size(), 0);
  return record;
}

// Runs once, at the first noted() that needs it, and nodes_ must not change afterwards. Sorting by
// hash and then position puts equal hashes side by side, earliest node first.
void NodeOwnerRecord::index() {
  if (indexed_) return;
  indexed_ = true;
  for (std::uint32_t i = 0; i < nodes_.size(); ++i) {
    const Node& node = nodes_[i];
    if (node.hasId) byId_.emplace_back(node.idHash, i);
    else withoutId_.emplace_back(node.ownHash, i);
  }
  std::sort(byId_.begin(), byId_.end());
  std::sort(withoutId_.begin(), withoutId_.end());
}

bool NodeOwnerRecord::sameOwnMembers(const Node& node, const NodeOwnerRecord& prior, const Node& other,
                                     bool anyOrder) const {
  // Different hashes settle it cheaply. Equal ones do not prove equality, so the texts are
  // compared next, member by member in their written order.
  if (node.ownHash != other.ownHash) return false;
  bool sameText = node.memberCount == other.memberCount;
  for (std::uint32_t i = 0; sameText && i < node.memberCount; ++i) {
    const Span a = members_[node.firstMember + i];
    const Span b = prior.members_[other.firstMember + i];
    sameText = a.end - a.begin == b.end - b.begin &&
               std::memcmp(text_.data() + a.begin, prior.text_.data() + b.begin, (a.end - a.begin) * sizeof(char16_t)) == 0;
  }
  // Without `anyOrder` only identical text counts, so the costlier parsing is left out.
  if (sameText || !anyOrder) return sameText;
  // Written differently (members in another order, other escapes): compared as values.
  const std::optional<Json> mine = ownMembersValue(text_, members_, node);
  const std::optional<Json> theirs = ownMembersValue(prior.text_, prior.members_, other);
  return mine && theirs && sameValue(*mine, *theirs);
}

// Names are only appended, so an index once given stays valid.
std::uint32_t NodeOwnerRecord::nameIndex(const std::string& name) {
  for (std::uint32_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) return i;
  names_.push_back(name);
  return static_cast<std::uint32_t>(names_.size() - 1);
}

// Makes the record of the plugin's answer, leaving this one's texts and owners as they are. If
// {"id":"a","x":1} had owner 0, then {"x":1.0,"id":"a"} keeps 0, while {"id":"a","x":2} goes to
// the plugin.
std::shared_ptr<NodeOwnerRecord> NodeOwnerRecord::noted(std::u16string_view answer, const std::string& plugin) {
  std::shared_ptr<NodeOwnerRecord> record(new NodeOwnerRecord);
  record->text_.assign(answer);
  // Room for an eighth more than before: 800 nodes reserve 900.
  record->nodes_.reserve(nodes_.size() + nodes_.size() / 8);
  record->members_.reserve(members_.size() + members_.size() / 8);
  if (!record->scan(&record->droppedHostMember_)) return nullptr;
  index();
  // The names are copied before the plugin is added, so the old indexes mean the same in the new
  // record and can be copied over below.
  record->names_ = names_;
  const std::uint32_t plugins = record->nameIndex(plugin);
  record->owners_.reserve(record->nodes_.size());
  for (const Node& node : record->nodes_) {
    std::uint32_t owner = plugins;
    // The two lists are apart, so a node that gained or lost its id matches nothing old and goes
    // to the plugin.
    const auto& places = node.hasId ? byId_ : withoutId_;
    const std::uint64_t key = node.hasId ? node.idHash : node.ownHash;
    // Position 0 makes the search land on the first entry of that hash; the loop then tries each
    // node sharing it, and the first equal one wins. A match is not used up, so copies of a node
    // all take its owner.
    for (auto it = std::lower_bound(places.begin(), places.end(), std::make_pair(key, std::uint32_t{0}));
         it != places.end() && it->first == key; ++it) {
      if (record->sameOwnMembers(node, *this, nodes_[it->second], node.hasId)) {
        owner = owners_[it->second];
        break;
      }
    }
    record->owners_.push_back(owner);
  }
  return record;
}

// Unit i is the index into names for node i: names ["a","b"] with units [0,1,0] give the third
// node to "a".
std::string NodeOwnerRecord::reportJson() const {
  Json names = Json::array();
  for (const std::string& name : names_) names.push_back(name);
  Json units = Json::array();
  for (std::uint32_t owner : owners_) units.push_back(owner);
  return dumpCompact(Json{{"names", std::move(names)}, {"units", std::move(units)}});
}

}  // namespace korvane
