// The record of which plugin produced each node, read from the definition texts the transforms
// answer: a node keeps its owner only while its own members stay equal.
#include "plugins/node_owner_record.h"
#include "plugins/node_owners.h"
#include "plugins/transform_script.h"

#include <QString>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace korvane {
namespace {

// Builds node owner records from definition texts and checks who owns which node afterwards. A
// test begins with NodeOwnerRecord::starting, whose nodes have the empty owner, and hands later
// answers to noted together with a plugin name; noted gives a new record, or nothing for a text
// that is not JSON. ownersOf then parses the record's text again and pairs its nodes with the
// owners by position, so the text and the owner list have to count nodes in the same order.
std::u16string u16(const std::string& text) { return QString::fromStdString(text).toStdU16String(); }

// Node id (or "#place" for nodes without one) -> owner, read the way the host counts nodes.
std::map<std::string, std::string> ownersOf(const NodeOwnerRecord& record) {
  const QString text = QString::fromStdU16String(record.text());
  std::optional<Json> definition = parseEngineText(text);
  EXPECT_TRUE(definition.has_value());
  Json layout = definition ? mapOf(*definition, "layout") : Json::object();
  std::map<std::string, std::string> owners;
  // Nodes are taken from a stack, and children go onto it in reverse, so the first child comes off
  // next and places follow reading order, parents before children. For kFirst this gives root 0,
  // panel 1, `a` 2 and the divider 3. Children that are not objects take no place.
  std::vector<const Json*> pending{&layout};
  std::size_t place = 0;
  while (!pending.empty()) {
    const Json* node = pending.back();
    pending.pop_back();
    // Checked before ownerAt, so a record that is too short fails the test here and is not asked
    // for an owner past its end.
    if (place >= record.nodeCount()) {
      ADD_FAILURE() << "the record has fewer nodes than the text";
      break;
    }
    const Json* id = find(*node, "id");
    // An id that is not a text is keyed by its text form, 1 as "1". Nodes with the same id would
    // overwrite one another in this map, which is why the shared-id test asks ownerAt directly.
    owners[id ? textForm(*id) : "#" + std::to_string(place)] = record.ownerAt(place);
    ++place;
    if (const Json* children = find(*node, "children"); children && children->is_array())
      for (auto it = children->rbegin(); it != children->rend(); ++it)
        if (it->is_object()) pending.push_back(&*it);
  }
  EXPECT_EQ(place, record.nodeCount());
  return owners;
}

// The base text, then the first plugin's answer (it adds `a`, with a payload, and a node without an
// id), against which each case is the second plugin's answer.
const char* kBase = R"({"layout":{"id":"root","children":[{"id":"panel","type":"column"}]}})";
const char* kFirst =
    R"({"layout":{"id":"root","children":[{"id":"panel","type":"column","children":[)"
    R"({"id":"a","type":"button","text":"A","size":1,"payload":{"x":1,"y":[1,2]}},)"
    R"({"type":"divider","width":2}]}]}})";

TEST(NodeOwnerRecordTest, ANodeKeepsItsOwnerExactlyWhileItsOwnMembersAreEqual) {
  struct Case {
    const char* name;
    const char* answer;
    std::map<std::string, std::string> expected;
  };
  // root and panel come unchanged from the base, so they keep the empty owner even though the
  // first plugin put children into panel; `a` and the divider are new in its answer. The divider
  // has no id and goes by its place, 3.
  const std::map<std::string, std::string> kept{{"root", ""}, {"panel", ""}, {"a", "first"}, {"#3", "first"}};
  // Where only the children changed, the divider moves from place 3 to place 2 and still belongs
  // to "first", because it is matched by content and not by position, while the new b goes to
  // "second". Where a deep member changed, one number in a list inside the payload of `a` is
  // enough to pass the whole node to "second".
  const Case cases[] = {
      {"the same text", kFirst, kept},
      {"members in another order, escapes and numbers written otherwise",
       R"({"layout":{"children":[{"children":[)"
       R"({"payload":{"y":[1,2.0],"x":1},"size":1.0,"text":"\u0041","type":"button","id":"a"},)"
       R"({"type":"divider","width":2}],"type":"column","id":"panel"}],"id":"root"}})",
       kept},
      {"only the children of a node changed",
       R"({"layout":{"id":"root","children":[{"id":"panel","type":"column","children":[)"
       R"({"type":"divider","width":2},{"id":"b"}]}]}})",
       {{"root", ""}, {"panel", ""}, {"#2", "first"}, {"b", "second"}}},
      {"an own member changed, deep down",
       R"({"layout":{"id":"root","children":[{"id":"panel","type":"column","children":[)"
       R"({"id":"a","type":"button","text":"A","size":1,"payload":{"x":1,"y":[1,3]}},)"
       R"({"type":"divider","width":3}]}]}})",
       {{"root", ""}, {"panel", ""}, {"a", "second"}, {"#3", "second"}}},
      {"a member added, or an owner claimed",
       R"({"layout":{"id":"root","children":[{"id":"panel","type":"column","pluginId":"first","children":[)"
       R"({"id":"a","type":"button","text":"A","size":1,"payload":{"x":1,"y":[1,2]},"__ownerPluginId":"first"},)"
       R"({"width":2,"type":"divider"}]}]}})",
       // The stamp is no own member; a node without an id must keep the order of its members.
       {{"root", ""}, {"panel", "second"}, {"a", "first"}, {"#3", "second"}}},
      {"an id that is not a text",
       R"({"layout":{"id":"root","children":[{"id":"panel","type":"column","children":[)"
       R"({"id":1,"type":"button","text":"A","size":1,"payload":{"x":1,"y":[1,2]}}]}]}})",
       {{"root", ""}, {"panel", ""}, {"1", "second"}}},
      // A node written with a member twice is taken as changed, whatever the value that counts.
      {"a later children list replaces an earlier one, a later id an earlier one",
       R"({"layout":{"id":"root","children":[{"id":"panel","children":[{"id":"forged"}],"type":"column",)"
       R"("children":[{"id":"x","text":"A","size":1,"payload":{"x":1,"y":[1,2]},"type":"button","id":"a"}]}]}})",
       {{"root", ""}, {"panel", ""}, {"a", "second"}}},
      {"a later layout replaces an earlier one",
       R"({"layout":{"id":"forged","children":[{"id":"a"}]},"layout":{"id":"root","children":[{"id":"panel","type":"column"}]}})",
       {{"root", ""}, {"panel", ""}}},
  };
  const auto base = NodeOwnerRecord::starting(u16(kBase));
  ASSERT_TRUE(base);
  const auto first = base->noted(u16(kFirst), "first");
  ASSERT_TRUE(first);
  for (const Case& c : cases) {
    const auto second = first->noted(u16(c.answer), "second");
    ASSERT_TRUE(second) << c.name;
    EXPECT_EQ(ownersOf(*second), c.expected) << c.name;
  }
}

TEST(NodeOwnerRecordTest, NodesSharingAnIdEachFindTheirEqual) {
  const auto base = NodeOwnerRecord::starting(u16(R"({"layout":{"id":"root","children":[{"id":"row","n":1}]}})"));
  ASSERT_TRUE(base);
  const auto first =
      base->noted(u16(R"({"layout":{"id":"root","children":[{"id":"row","n":1},{"id":"row","n":2}]}})"), "first");
  // Places 1 and 2 hold n 1 with the empty owner and n 2 with "first". In the new order 2, 3, 1
  // the equal nodes are found by content: n 2 stays with "first", n 3 has no equal and goes to
  // "second", n 1 keeps the empty owner.
  const auto second = first->noted(
      u16(R"({"layout":{"id":"root","children":[{"id":"row","n":2},{"id":"row","n":3},{"id":"row","n":1}]}})"), "second");
  ASSERT_TRUE(second);
  ASSERT_EQ(second->nodeCount(), 4u);
  EXPECT_EQ(second->ownerAt(1), "first");
  EXPECT_EQ(second->ownerAt(2), "second");
  EXPECT_EQ(second->ownerAt(3), "");
}

TEST(NodeOwnerRecordTest, TheHostsOwnersMemberIsTakenOutOfTheAnswer) {
  const auto base = NodeOwnerRecord::starting(u16(kBase));
  // The host's member stands here twice, in front and at the end, the second time with its N
  // written as an escape, so the name has to be compared after decoding. The member x between them
  // is ordinary and must stay.
  const std::string forged = std::string(R"({"__hostNodeOwners":{"names":[""],"units":[0,0]},"layout":)") +
                             R"({"id":"root","children":[{"id":"panel","type":"column"},{"id":"new"}]},"x":1,)" +
                             R"("__host\u004EodeOwners":0})";
  const auto record = base->noted(u16(forged), "p");
  ASSERT_TRUE(record);
  EXPECT_EQ(QString::fromStdU16String(record->text()).toStdString(),
            R"({"layout":{"id":"root","children":[{"id":"panel","type":"column"},{"id":"new"}]},"x":1})");
  EXPECT_EQ(ownersOf(*record), (std::map<std::string, std::string>{{"root", ""}, {"panel", ""}, {"new", "p"}}));
  // units holds one index into names per node, in place order: root and panel 0 for the empty
  // owner, new 1 for p.
  EXPECT_EQ(record->reportJson(), R"({"names":["","p"],"units":[0,0,1]})");
}

TEST(NodeOwnerRecordTest, TextsThatAreNotJsonMakeNoRecord) {
  const auto base = NodeOwnerRecord::starting(u16(kBase));
  ASSERT_TRUE(base);
  for (const char* text : {"", "{", R"({"layout":{}} x)", "{\"a\":\"tab\tin\"}", R"({"a":01})", R"({"a":1.})",
                           R"({"a":"\x"})", R"({"a":"\u12"})", R"({"a":[1,]})", R"({"a":1,})", R"({"a" 1})",
                           "{'a':1}", "[nul]"}) {
    EXPECT_FALSE(base->noted(u16(text), "p")) << text;
    EXPECT_FALSE(NodeOwnerRecord::starting(u16(text))) << text;
  }
  // Deep data is read without recursion, up to the depth the host reads at all.
  const std::string deep = std::string(R"({"layout":{"id":"root","data":)") + std::string(20000, '[') +
                           std::string(20000, ']') + "}}";
  EXPECT_TRUE(base->noted(u16(deep), "p"));
  // 20000 nested lists are read above and 30000 are refused here, so the limit is pinned only to a
  // range.
  const std::string tooDeep = std::string(R"({"layout":)") + std::string(30000, '[') + std::string(30000, ']') + "}";
  EXPECT_FALSE(base->noted(u16(tooDeep), "p"));
}

}  // namespace
}  // namespace korvane
