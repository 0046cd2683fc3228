import { useCallback, useEffect, useRef, useState, useSyncExternalStore, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import { AboutBox } from "../about/about_box";
import { AgentOpenButton, AgentPanel, agentController } from "../../panels/agent/agent_panel";
import { isDesktopHost } from "../../base/host/host_bridge";
import { onAppEvent } from "../../base/events/app_events";
import { getSetting, watchSetting } from "../settings/settings_store";
import type { StartModes } from "../startup/start_modes";
import { TitleBar } from "../title_bar/title_bar";
import {
  NARROW_MAX_WIDTH,
  SPLIT_DEFAULT,
  agentPanelState,
  clampSplit,
  isDrag,
  snapSplit,
  splitsVertically,
} from "./root_layout";
import "./root_screen.css";

/** Dispatched on `window` (by the host's menu or any part of the page) to show the About box. */
export const OPEN_ABOUT_EVENT = "qel:open-about";

function useNarrowWindow(): boolean {
  const query = `(max-width: ${NARROW_MAX_WIDTH}px)`;
  const [narrow, setNarrow] = useState(() => window.matchMedia(query).matches);
  useEffect(() => {
    const list = window.matchMedia(query);
    const update = () => setNarrow(list.matches);
    list.addEventListener("change", update);
    return () => list.removeEventListener("change", update);
  }, [query]);
  return narrow;
}

function useAgentEnabled(modes: StartModes): boolean {
  const [stored, setStored] = useState(() => getSetting("qel.agent.enabled"));
  useEffect(() => watchSetting("qel.agent.enabled", setStored), []);
  return !modes.aiHidden && stored !== false;
}

/** The split handle of narrow windows: drag to resize, tap to snap. */
function SplitHandle({ percent, onChange, container }: { percent: number; onChange: (p: number) => void; container: () => HTMLElement | null }) {
  const press = useRef<{ x: number; y: number; dragging: boolean } | null>(null);
  const onPointerDown = (event: ReactPointerEvent) => {
    press.current = { x: event.clientX, y: event.clientY, dragging: false };
    (event.target as Element).setPointerCapture?.(event.pointerId);
  };
  const onPointerMove = (event: ReactPointerEvent) => {
    const start = press.current;
    const box = container()?.getBoundingClientRect();
    if (!start || !box) return;
    if (!start.dragging && !isDrag(event.clientX - start.x, event.clientY - start.y)) return;
    start.dragging = true;
    onChange(clampSplit(((event.clientY - box.top) / box.height) * 100));
  };
  const onPointerUp = () => {
    if (press.current && !press.current.dragging) onChange(snapSplit(percent));
    press.current = null;
  };
  return (
    <div
      className="split-handle"
      data-testid="split-handle"
      role="separator"
      aria-orientation="horizontal"
      aria-valuenow={Math.round(percent)}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
    />
  );
}

export function RootScreen({ modes, editor }: { modes: StartModes; editor: ReactNode }) {
  const [aboutOpen, setAboutOpen] = useState(false);
  const [agentOpen, setAgentOpen] = useState(false);
  const [split, setSplit] = useState(SPLIT_DEFAULT);
  const aiEnabled = useAgentEnabled(modes);
  const narrow = useNarrowWindow();
  const rootRef = useRef<HTMLDivElement>(null);
  const openAbout = useCallback(() => setAboutOpen(true), []);

  useEffect(() => {
    window.addEventListener(OPEN_ABOUT_EVENT, openAbout);
    const offs = [
      onAppEvent(OPEN_ABOUT_EVENT, openAbout),
      onAppEvent("qel:open-agent-panel", () => aiEnabled && setAgentOpen(true)),
      onAppEvent("qel:agent-prompt", () => aiEnabled && setAgentOpen(true)),
      onAppEvent("qel:toggle-agent-panel", () => aiEnabled && setAgentOpen((open) => !open)),
    ];
    return () => {
      window.removeEventListener(OPEN_ABOUT_EVENT, openAbout);
      offs.forEach((off) => off());
    };
  }, [aiEnabled, openAbout]);

  // The welcome overlay and the browser drawer are not part of this build yet.
  const overlays = { welcomeOpen: false, browserDrawerOpen: false };
  const generating = useSyncExternalStore(agentController().subscribe, () => agentController().getState().running);
  const panel = agentPanelState({ open: agentOpen, generating, intentPending: false, aiEnabled, ...overlays });
  const workspace = splitsVertically({ narrow, aiEnabled, ...overlays }) ? (
    <div className="root-split" ref={rootRef} data-testid="root-split">
      <div className="root-split-canvas" style={{ height: `${split}%` }}>
        {editor}
      </div>
      <SplitHandle percent={split} onChange={setSplit} container={() => rootRef.current} />
      <div className="root-split-panel">
        <AgentPanel visible onClose={() => setAgentOpen(false)} />
      </div>
    </div>
  ) : (
    <div className="root-workspace">
      <div className="root-editor">{editor}</div>
      {panel.present && <AgentPanel visible={panel.visible} onClose={() => setAgentOpen(false)} />}
      {aiEnabled && !panel.visible && <AgentOpenButton onOpen={() => setAgentOpen(true)} />}
    </div>
  );

  return (
    <div className="root-screen" data-testid="root-screen" data-embedded={modes.embed ? "true" : undefined}>
      {!modes.embed && <TitleBar showWindowControls={isDesktopHost()} onOpenAbout={openAbout} />}
      {workspace}
      {!modes.embed && aboutOpen && <AboutBox onClose={() => setAboutOpen(false)} />}
    </div>
  );
}
