// Who writes opening lines: the server when it has an assistant, else a
// connected bridge, else nobody; `connect` is the user's press on "Connect".
import { useCallback, useEffect, useState } from 'react';
import {
  connectBridgeWriter,
  isBridgePaired,
  isLoopbackOrigin,
  liveBridge,
  workspaceTemplatesApiProviders,
  type OpeningLineWriter,
} from './aiDeps';

export interface OpeningLineWriterState {
  writer: OpeningLineWriter;
  connect: () => void;
  connecting: boolean;
  error: string | null;
}

export function useOpeningLineWriter(active: boolean): OpeningLineWriterState {
  const [writer, setWriter] = useState<OpeningLineWriter>({ kind: 'checking' });
  const [connecting, setConnecting] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!active) return;
    let live = true;
    const controller = new AbortController();
    setWriter({ kind: 'checking' });
    void (async () => {
      const server = await workspaceTemplatesApiProviders(controller.signal).catch(() => []);
      if (server.some((p) => p.installed)) {
        if (live) setWriter({ kind: 'server' });
        return;
      }
      const loopback = isLoopbackOrigin();
      const bridge = loopback || isBridgePaired() ? await connectBridgeWriter(false, liveBridge, loopback, controller.signal) : null;
      if (live) setWriter(bridge ?? { kind: 'none' });
    })();
    return () => {
      live = false;
      controller.abort();
    };
  }, [active]);

  const connect = useCallback(() => {
    setConnecting(true);
    setError(null);
    connectBridgeWriter(true, liveBridge, isLoopbackOrigin())
      .then((w) => {
        if (w) setWriter(w);
      })
      .catch((e: unknown) => setError(e instanceof Error ? e.message : String(e)))
      .finally(() => setConnecting(false));
  }, []);

  return { writer, connect, connecting, error };
}
