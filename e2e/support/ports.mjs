// Loopback ports for the servers the tests start: chosen free by the system,
// never a fixed port another program may hold.
import { createServer } from "node:net";

/** A loopback port nothing listens on at the moment it is returned. */
export function freeLoopbackPort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}
