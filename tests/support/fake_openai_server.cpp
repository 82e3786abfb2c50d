#include "fake_openai_server.h"

namespace korvane::test {

FakeOpenAiServer::FakeOpenAiServer() : server_(std::make_unique<LocalHttpServer>()) {}
FakeOpenAiServer::~FakeOpenAiServer() = default;
QString FakeOpenAiServer::baseUrl() const { return server_->origin(); }
void FakeOpenAiServer::enqueue(ScriptedReply reply) { queue_.push_back(std::move(reply)); }
void FakeOpenAiServer::enqueueOutputText(const std::string&) {}
void FakeOpenAiServer::enqueueError(int, const std::string&, const std::string&, const std::string&, HeaderList) {}
const QList<ReceivedRequest>& FakeOpenAiServer::requests() const { return server_->requests(); }
int FakeOpenAiServer::requestCount() const { return static_cast<int>(server_->requests().size()); }
Json FakeOpenAiServer::requestJson(int) const { return nullptr; }
bool FakeOpenAiServer::waitForRequests(int, int) { return false; }
std::vector<FormPart> FakeOpenAiServer::parseMultipart(const ReceivedRequest&) { return {}; }
HttpRoute FakeOpenAiServer::next() { return {}; }

}  // namespace korvane::test
