#pragma once
// The plugin developer documentation the assistant shows the model: eleven fixed entries, scored
// against the request text so that the seven that fit it best travel with the build and repair
// requests, as a list in the user document and as a Markdown excerpt in the system text.

#include "core/json.h"

#include <string>
#include <vector>

namespace korvane {

struct DeveloperDoc {
  std::string id;
  std::string title;
  std::vector<std::string> keywords;
  std::string content;
};

// The eleven entries, in table order.
const std::vector<DeveloperDoc>& developerDocs();

// How many entries a request carries.
inline constexpr std::size_t kChosenDocsCount = 7;

// The request text's tokens: lower-cased pieces of at least three characters, each kept once.
std::vector<std::string> docTokens(const std::string& loweredRequest);
// A chosen entry {id, title, content, score} for one entry scored against the request.
Json scoreDeveloperDoc(const DeveloperDoc& doc, const std::string& loweredRequest,
                       const std::vector<std::string>& tokens);
// The seven best entries for the request text, best first.
Json selectDeveloperDocs(const std::string& requestText);
// "## title", the content, an empty line, for each chosen entry; no trailing blank lines.
std::string renderDocsExcerpt(const Json& chosen);

}  // namespace korvane
