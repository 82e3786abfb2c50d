#pragma once
// The MCP server made with the MCP SDK (tests/support/mcp/sdk_server.mjs), run under Node on
// 127.0.0.1 at a free port for one test. It is waited for with a deadline and killed when the object
// goes; it also ends by itself when its standard input closes, so a crashed test leaves nothing behind.
// scripts/install-deps.sh installs Node and the SDK.

#include "core/json.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace korvane::test {

struct McpSdkServerOptions {
  bool eventStream = true;  // replies as server-sent events, else as JSON bodies
  bool stateful = true;     // the server opens sessions (and expects their DELETE)
  int tools = 3;            // generated tools beyond "echo" and "fail"
  int pageSize = 0;         // tools/list page size; 0 lists all at once
};

class McpSdkServer {
 public:
  explicit McpSdkServer(McpSdkServerOptions options = {});
  ~McpSdkServer();

  // False (with the reason in error()) when Node or the SDK is missing or the server did not start.
  bool started() const { return port_ != 0; }
  QString error() const { return error_; }
  QString endpoint() const;  // http://127.0.0.1:<port>/mcp
  // Every HTTP request that reached the endpoint: {method, rpc, session, protocol}.
  Json requests() const;

 private:
  QProcess process_;
  quint16 port_ = 0;
  QString error_;
};

}  // namespace korvane::test
