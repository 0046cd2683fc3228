import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { editorEngineFor } from "../../canvas/editor/engine_registry";
import { designStore } from "../../canvas/editor/store/design_store";
import { SharedCameraBatcher } from "../../canvas/editor/viewport/camera_batcher";
import { useDesignStore } from "../../canvas/editor/store/use_design_store";
import type { EditorEngine } from "../../canvas/editor/editor_engine";
import { CANVAS_TOOL_TABLE } from "../../canvas/editor/tools/tool_table";
import { InspectorColumn } from "../layout/inspector_column";
import { LayersColumn } from "../layout/layers_column";
import { publishEditorHandle } from "../editor_handle";
import { onAppEvent } from "../../base/events/app_events";
import { useTranslation } from "../i18n/use_translation";
import { StartScreen } from "../start_screen/start_screen";
import { ProjectLoadingIndicator } from "../project_files/project_loading_indicator";
import { FILE_NEW_EVENT, installWorkspaceInput } from "./workspace_input";
import { WorkspaceNotices } from "./workspace_notices";
import { ToolOptionsBar } from "./tool_options_bar";
import { ShortcutReference } from "./shortcut_reference";
import { ToolFamilyMenu } from "./tool_family_menu";
import { CommandPalette } from "../../panels/command_palette/command_palette";
import { FindReplacePanel } from "../../panels/find_replace/find_replace_panel";
import { SelectionToolbar } from "../../panels/selection_toolbar/selection_toolbar";
import { CanvasContextMenu } from "../../panels/context_menu/context_menu";
import { PageStage } from "./page_stage";
import type { StageController } from "./stage_controller";
import "./editor_workspace.css";

export { FILE_NEW_EVENT };

/** Starts a new document with one empty page in a new tab. */
export function startNewDocument(): void {
  const store = designStore.getState();
  store.beginDocument();
  designStore.getState().newQelProject();
}

function isDocumentOpen(documentId: string): boolean {
  return designStore.getState().openDocuments.some((d) => d.id === documentId);
}

const NO_ENGINE = () => () => {};

/** The canvas tools, the active one pressed. */
function ToolBar({ engine }: { engine: EditorEngine | null }) {
  const { t } = useTranslation();
  const active = useSyncExternalStore(engine ? (listener) => engine.subscribe(listener) : NO_ENGINE, () => engine?.getTool() ?? null);
  return (
    <div className="workspace-toolbar" role="toolbar" aria-label={t("editor.tool.bar")}>
      {CANVAS_TOOL_TABLE.map((tool) => (
        <button
          key={tool.id}
          type="button"
          data-testid={`tool-${tool.id}`}
          aria-pressed={active === tool.id}
          disabled={!engine}
          title={tool.key ? `${t(tool.label)} (${tool.key.toUpperCase()})` : t(tool.label)}
          onClick={() => engine?.setTool(tool.id)}
        >
          {t(tool.label)}
        </button>
      ))}
    </div>
  );
}

/** The editor area: the focused page on its stage, the tool bar, and the history. */
export function EditorWorkspace() {
  const documentId = useDesignStore((s) => s.activeDocumentId);
  const pageId = useDesignStore((s) => s.editingNodeId);
  const editorPageSession = useDesignStore((s) => s.editorPageSession);
  const page = useDesignStore((s) => s.nodes.find((p) => p.id === s.editingNodeId) ?? null);
  const boardColor = useDesignStore((s) => s.canvasBackgroundColor);
  const sessions = useDesignStore((s) => s.editorSessionCache);
  const rememberedCamera = useDesignStore((s) => s.editorPageCameras[s.editingNodeId] ?? null);
  const [controller, setController] = useState<StageController | null>(null);
  const controllerRef = useRef<StageController | null>(null);

  const onController = useCallback((next: StageController | null) => {
    controllerRef.current = next;
    setController(next);
  }, []);

  const onEngineChange = useCallback(() => {
    const engine = controllerRef.current?.engine;
    if (engine?.isDirty() && !designStore.getState().isDirty) designStore.getState().setDirty(true);
  }, []);

  useEffect(() => {
    designStore.getState().setEditorPageDocumentReader((id) => editorEngineFor(id)?.getDocument() ?? null);
    const stopNew = onAppEvent(FILE_NEW_EVENT, startNewDocument);
    // Board-wide camera changes arrive many times a frame; the batcher stores them once per frame.
    const batcher = new SharedCameraBatcher({
      getCamera: () => designStore.getState().editorCamera,
      setCamera: (camera) => designStore.getState().setEditorViewport(camera),
    });
    const unregisterBatcher = designStore.getState().registerCameraBatcher(batcher);
    publishEditorHandle({
      // While drafting, the menu's undo takes back draft anchors and its redo does nothing, as the keys do.
      undo: () => void (controllerRef.current?.pen.undo() || designStore.getState().undo()),
      redo: () => void (controllerRef.current?.pen.redo() || designStore.getState().redo()),
      getViewport: () => {
        const viewport = controllerRef.current?.viewport;
        return viewport
          ? {
              zoomToFit: () => void viewport.zoomToFit(),
              zoomToHundred: () => void viewport.zoomToHundred(),
              zoomToRects: (rects) => void viewport.zoomToSelection(rects),
              toScreenPoint: (x, y) => viewport.toScreenPoint(x, y),
              getZoom: () => viewport.getZoom(),
              zoomIn: () => void viewport.zoomIn(),
              zoomOut: () => void viewport.zoomOut(),
              setZoom: (zoom) => {
                const stage = document.querySelector('[data-testid="page-stage"]')?.getBoundingClientRect();
                if (stage) viewport.zoomAt(zoom / viewport.getZoom(), { x: stage.left + stage.width / 2, y: stage.top + stage.height / 2 });
              },
            }
          : null;
      },
    });
    return () => {
      stopNew();
      unregisterBatcher();
      batcher.dispose();
      publishEditorHandle(null);
      designStore.getState().setEditorPageDocumentReader(null);
    };
  }, []);

  // The editor's keys and pasted pictures, read from the one keymap table.
  useEffect(() => installWorkspaceInput(() => controllerRef.current), []);

  if (!documentId || !page)
    return (
      <>
        <StartScreen onNewDocument={startNewDocument} />
        <WorkspaceNotices />
        <ProjectLoadingIndicator />
      </>
    );

  return (
    <main className="editor-area editor-workspace" data-testid="editor-area">
      <LayersColumn engine={controller?.engine ?? null} />
      <div className="workspace-stage-column">
        <ToolBar engine={controller?.engine ?? null} />
        <ToolOptionsBar stage={controller} />
        <PageStage
          documentId={documentId}
          pageId={pageId}
          editorPageSession={editorPageSession}
          doc={page.data.editorDoc}
          sessions={sessions}
          rememberedCamera={rememberedCamera}
          boardColor={boardColor}
          isDocumentOpen={isDocumentOpen}
          onController={onController}
          onEngineChange={onEngineChange}
        />
        <WorkspaceNotices />
        <ProjectLoadingIndicator />
        <ShortcutReference />
        <ToolFamilyMenu />
        <CommandPalette stage={controller} />
        <FindReplacePanel stage={controller} />
        <CanvasContextMenu stage={controller} />
        <SelectionToolbar engine={controller?.engine ?? null} />
      </div>
      <InspectorColumn engine={controller?.engine ?? null} />
    </main>
  );
}
