// Project files the desktop host was asked to open (command line, and later
// the host's own requests) are taken from it and opened one by one. Only one
// loop runs at a time; a request made while it runs makes it take the host's
// list once more before it ends.
import { logError } from "../../base/log/sanitize";

export interface PendingFileLoopOptions {
  take: () => Promise<string[]>;
  /** Opens one project file; resolves to whether it opened. */
  open: (path: string) => Promise<boolean>;
  /** Tells the user that a file could not be opened. */
  onOpenFailed: (path: string) => void;
}

export interface PendingFileLoop {
  request(): Promise<void>;
  stop(): void;
}

export function createPendingFileLoop({ take, open, onOpenFailed }: PendingFileLoopOptions): PendingFileLoop {
  let running: Promise<void> | null = null;
  let again = false;
  let stopped = false;

  async function drain(): Promise<void> {
    for (;;) {
      let paths: string[];
      try {
        paths = await take();
      } catch (error) {
        logError("Failed to receive QEL documents from the desktop", error);
        return;
      }
      if (stopped || paths.length === 0) return;
      for (const path of paths) {
        if (stopped) return;
        let opened = false;
        let failure: unknown = path;
        try {
          opened = await open(path);
        } catch (error) {
          failure = error;
        }
        if (!opened) {
          logError("Failed to open QEL document from the desktop", failure);
          onOpenFailed(path);
        }
      }
    }
  }

  async function run(): Promise<void> {
    try {
      do {
        again = false;
        await drain();
      } while (again && !stopped);
    } finally {
      running = null;
    }
  }

  return {
    request() {
      if (stopped) return Promise.resolve();
      if (running) {
        again = true;
        return running;
      }
      running = run();
      return running;
    },
    stop() {
      stopped = true;
    },
  };
}
