import { useEffect, useLayoutEffect, useRef } from "react";
import type { CanvasDocument } from "../../canvas/nodes";
import type { Camera } from "../../canvas/pages";
import type { EditorSessionCache } from "../../canvas/editor/store/editor_session_cache";
import { StageController } from "./stage_controller";

export interface PageStageProps {
  documentId: string;
  pageId: string;
  editorPageSession: number;
  doc: CanvasDocument | null;
  sessions: EditorSessionCache;
  rememberedCamera: Camera | null;
  boardColor: string;
  isDocumentOpen: (documentId: string) => boolean;
  /** The stage's controller while it is mounted, null after. */
  onController: (controller: StageController | null) => void;
  onEngineChange: () => void;
}

/** The canvas of the focused page. A new page (or document) gets a new controller. */
export function PageStage(props: PageStageProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  // The newest props for the controller's callbacks, which outlive the render that made them.
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });
  const { documentId, pageId, editorPageSession } = props;

  useEffect(() => {
    const p = latest.current;
    const controller = new StageController({
      documentId,
      pageId,
      editorPageSession,
      doc: p.doc,
      sessions: p.sessions,
      isDocumentOpen: p.isDocumentOpen,
      rememberedCamera: p.rememberedCamera,
      boardColor: () => latest.current.boardColor,
      onEngineChange: () => latest.current.onEngineChange(),
    });
    const canvas = canvasRef.current!;
    controller.attach(canvas);
    const down = (e: PointerEvent) => controller.onPointerDown(e);
    const move = (e: PointerEvent) => controller.onPointerMove(e);
    const up = (e: PointerEvent) => controller.onPointerUp(e);
    const wheel = (e: WheelEvent) => controller.onWheel(e);
    const doubleClick = (e: MouseEvent) => controller.onDoubleClick(e);
    // Files dragged over the stage may be dropped; a drop places the pictures among them.
    const dragOver = (e: DragEvent) => {
      if (e.dataTransfer?.types.includes("Files")) e.preventDefault();
    };
    const drop = (e: DragEvent) => {
      const files = e.dataTransfer ? [...e.dataTransfer.files] : [];
      if (files.length === 0) return;
      e.preventDefault();
      void controller.placeImages(files, { x: e.clientX, y: e.clientY });
    };
    canvas.addEventListener("pointerdown", down);
    canvas.addEventListener("pointermove", move);
    canvas.addEventListener("pointerup", up);
    // A cancelled pointer or a capture taken away ends the gesture as a release would.
    canvas.addEventListener("pointercancel", up);
    canvas.addEventListener("lostpointercapture", up);
    // Not passive: the wheel's default scrolling is always prevented.
    canvas.addEventListener("wheel", wheel, { passive: false });
    canvas.addEventListener("dblclick", doubleClick);
    canvas.addEventListener("dragover", dragOver);
    canvas.addEventListener("drop", drop);
    p.onController(controller);
    return () => {
      canvas.removeEventListener("pointerdown", down);
      canvas.removeEventListener("pointermove", move);
      canvas.removeEventListener("pointerup", up);
      canvas.removeEventListener("pointercancel", up);
      canvas.removeEventListener("lostpointercapture", up);
      canvas.removeEventListener("wheel", wheel);
      canvas.removeEventListener("dblclick", doubleClick);
      canvas.removeEventListener("dragover", dragOver);
      canvas.removeEventListener("drop", drop);
      latest.current.onController(null);
      controller.dispose();
    };
  }, [documentId, pageId, editorPageSession]);

  return <canvas ref={canvasRef} className="page-stage" data-testid="page-stage" />;
}
