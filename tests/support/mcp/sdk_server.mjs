// An MCP server made with the SDK, for the bridges tests. It listens on 127.0.0.1 at a free port and
// prints "listening <port>" once it accepts connections.
//
//   node sdk_server.mjs [--responses sse|json] [--sessions stateful|stateless] [--tools N] [--page-size P]
//
// Tools are "tool-1" .. "tool-N" (echo their arguments), plus "echo" and "fail" (answers with isError).
// tools/list hands them out P per page with a cursor. GET /requests lists every HTTP request that
// reached /mcp: {method, rpc, session, protocol}.
import http from 'node:http';
import { randomUUID } from 'node:crypto';
import { Server } from '@modelcontextprotocol/sdk/server/index.js';
import { StreamableHTTPServerTransport } from '@modelcontextprotocol/sdk/server/streamableHttp.js';
import { CallToolRequestSchema, ListToolsRequestSchema } from '@modelcontextprotocol/sdk/types.js';

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

const jsonResponses = option('responses', 'sse') === 'json';
const stateful = option('sessions', 'stateful') === 'stateful';
const toolCount = Number(option('tools', '3'));
const pageSize = Number(option('page-size', '0'));

const tools = [
  { name: 'echo', description: 'Echoes its arguments', inputSchema: { type: 'object', properties: { text: { type: 'string' } } } },
  { name: 'fail', description: 'Always reports an error', inputSchema: { type: 'object' } },
];
for (let i = 1; i <= toolCount; ++i)
  tools.push({ name: `tool-${i}`, description: `Generated tool number ${i}`, inputSchema: { type: 'object' } });

function makeServer() {
  const server = new Server({ name: 'korvane-test-server', version: '2.0.0' }, { capabilities: { tools: {} } });
  server.setRequestHandler(ListToolsRequestSchema, async (request) => {
    if (!(pageSize > 0)) return { tools };
    const start = Number(request.params?.cursor ?? '0');
    const end = start + pageSize;
    return end < tools.length ? { tools: tools.slice(start, end), nextCursor: String(end) } : { tools: tools.slice(start) };
  });
  server.setRequestHandler(CallToolRequestSchema, async (request) => {
    const text = JSON.stringify(request.params.arguments ?? {});
    if (request.params.name === 'fail') return { content: [{ type: 'text', text: 'failed on purpose' }], isError: true };
    return { content: [{ type: 'text', text }] };
  });
  return server;
}

const seen = [];
const sessions = new Map();

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

async function handleMcp(req, res) {
  const text = req.method === 'POST' ? await readBody(req) : '';
  let body;
  try {
    body = text ? JSON.parse(text) : undefined;
  } catch {
    body = undefined;
  }
  const session = req.headers['mcp-session-id'] ?? null;
  seen.push({ method: req.method, rpc: body?.method ?? null, session, protocol: req.headers['mcp-protocol-version'] ?? null });

  if (!stateful) {
    const server = makeServer();
    const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: undefined, enableJsonResponse: jsonResponses });
    res.on('close', () => {
      transport.close();
      server.close();
    });
    await server.connect(transport);
    await transport.handleRequest(req, res, body);
    return;
  }

  let transport = session ? sessions.get(session) : undefined;
  if (!transport && !session && body?.method === 'initialize') {
    transport = new StreamableHTTPServerTransport({
      sessionIdGenerator: () => randomUUID(),
      enableJsonResponse: jsonResponses,
      onsessioninitialized: (id) => sessions.set(id, transport),
    });
    transport.onclose = () => {
      if (transport.sessionId) sessions.delete(transport.sessionId);
    };
    await makeServer().connect(transport);
  }
  if (!transport) {
    res.writeHead(404, { 'content-type': 'application/json' });
    res.end(JSON.stringify({ jsonrpc: '2.0', error: { code: -32001, message: 'Session not found' }, id: null }));
    return;
  }
  await transport.handleRequest(req, res, body);
}

const httpServer = http.createServer((req, res) => {
  const path = new URL(req.url, 'http://127.0.0.1').pathname;
  if (path === '/requests') {
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify(seen));
    return;
  }
  if (path !== '/mcp') {
    res.writeHead(404);
    res.end();
    return;
  }
  handleMcp(req, res).catch((error) => {
    if (!res.headersSent) res.writeHead(500);
    res.end(String(error));
  });
});

httpServer.listen(0, '127.0.0.1', () => {
  process.stdout.write(`listening ${httpServer.address().port}\n`);
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
