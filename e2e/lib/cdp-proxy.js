// A small WebSocket proxy between Playwright and the web view's debugging endpoint. Qt's
// endpoint does not implement Browser.setDownloadBehavior, which Playwright sends when it
// connects; the proxy answers that call itself and forwards everything else unchanged.
import { WebSocketServer, WebSocket } from 'ws';

export async function startCdpProxy(browserWsUrl) {
  const server = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  await new Promise((resolve) => server.once('listening', resolve));
  server.on('connection', (client) => {
    const upstream = new WebSocket(browserWsUrl, { perMessageDeflate: false, maxPayload: 256 * 1024 * 1024 });
    const queued = [];
    upstream.on('open', () => {
      for (const m of queued.splice(0)) upstream.send(m);
    });
    client.on('message', (data, isBinary) => {
      const text = data.toString();
      if (!isBinary) {
        let message;
        try {
          message = JSON.parse(text);
        } catch {
          message = null;
        }
        if (message && message.method === 'Browser.setDownloadBehavior') {
          const reply = { id: message.id, result: {} };
          if (message.sessionId) reply.sessionId = message.sessionId;
          client.send(JSON.stringify(reply));
          return;
        }
      }
      if (upstream.readyState === WebSocket.OPEN) upstream.send(text);
      else queued.push(text);
    });
    upstream.on('message', (data) => {
      if (client.readyState === WebSocket.OPEN) client.send(data.toString());
    });
    const closeBoth = () => {
      if (client.readyState === WebSocket.OPEN) client.close();
      if (upstream.readyState === WebSocket.OPEN) upstream.close();
    };
    client.on('close', closeBoth);
    upstream.on('close', closeBoth);
    upstream.on('error', closeBoth);
  });
  const { port } = server.address();
  const path = new URL(browserWsUrl).pathname;
  return {
    url: `ws://127.0.0.1:${port}${path}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
