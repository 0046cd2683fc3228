import { dispatchAppEvent } from "../../base/events/app_events";
import { clipboardDataOf } from "../../canvas/editor/clipboard/layer_clipboard";
import type { EditorEngine } from "../../canvas/editor/editor_engine";
import { bindingFor, chordKey, chordOf, FAMILY_TAP_MS, familyOfChord, type KeyBinding } from "../../canvas/editor/keymap/keymap_table";
import { NUDGE_STEP, NUDGE_STEP_WITH_SHIFT } from "../../canvas/editor/keymap/pending_key_edit";
import { flippedNodes, groupedNodes, lockToggled, reorderedNodes, ungroupedNodes, type OrderMove } from "../../canvas/editor/selection/arrangement";
import { descendantsClosure } from "../../canvas/editor/tools/move_gesture";
import { toolAfterPress } from "../../canvas/editor/tools/tool_table";
import type { CanvasDocument } from "../../canvas/nodes";
import { designStore } from "../../canvas/editor/store/design_store";
import { convertSelectedToPath, destructiveBoolean, expandSelectedStroke } from "../../canvas/editor/path_operations/path_operations";
import { align, layoutSelection, type AlignKind } from "../../canvas/editor/layout_selection/layout_selection";
import type { BooleanOperation, GeometryKernel } from "../../canvas/geometry_kernel/geometry_kernel";
import { readyGeometryKernel, whenGeometryKernelReady } from "../../canvas/geometry_kernel/ready_kernel";
import type { StageController } from "./stage_controller";
import { flipImagePixels } from "./image_flip";
import { toggleShortcutReference } from "./shortcut_reference";
import { closeFamilyMenu, isFamilyMenuOpen, openFamilyMenu } from "./tool_family_menu";

// The window's keys for the editor, read from the one keymap table, and the
// paste of pictures. Keys are ignored while a dialog or menu is open, and
// while typing in a field only the global keys act; a binding found always
// keeps the browser's own action away, even for a command that is not built
// yet.

export const FILE_NEW_EVENT = "qel:file-new";
const TOGGLE_AGENT_PANEL_EVENT = "qel:toggle-agent-panel";
export const OPEN_COMMAND_PALETTE_EVENT = "qel:open-command-palette";
export const OPEN_FIND_REPLACE_EVENT = "qel:open-find-replace";

/** What Delete needs of the page's editor. */
export interface DeletableSelection {
  isBackgroundSelected(): boolean;
  clipboard: { deleteSelected(): boolean };
}

/**
 * Delete and Backspace: the selected layers, or the page itself when the page
 * (its background) is what is selected. An empty selection, as a click on the
 * empty board leaves, deletes nothing.
 */
export function deleteFromKeyboard(engine: DeletableSelection, deletePage: () => boolean): boolean {
  return engine.isBackgroundSelected() ? deletePage() : engine.clipboard.deleteSelected();
}

const isTypingTarget = (target: EventTarget | null): boolean => {
  const element = target as HTMLElement | null;
  return !!element && (element.isContentEditable === true || ["INPUT", "TEXTAREA", "SELECT"].includes(element.tagName));
};

/** A modal dialog, a menu or a floating surface holds the keys. */
function surfaceOpen(target: EventTarget | null): boolean {
  if (typeof document === "undefined") return false;
  if (document.querySelector('[role="dialog"][aria-modal="true"], [role="menu"], [data-floating-surface="open"]')) return true;
  const element = target as HTMLElement | null;
  return !!element?.closest?.('[role="dialog"], [role="menu"]');
}

/** Plain letters and digits belong to lists that search as one types (the layers list and the like). */
function insideTypeaheadList(target: EventTarget | null, binding: KeyBinding, event: KeyboardEvent): boolean {
  const element = target as HTMLElement | null;
  if (!element?.closest?.('[role="tree"], [role="listbox"], [role="grid"]')) return false;
  return !event.ctrlKey && !event.metaKey && !event.altKey && /^[A-Z0-9]$/.test(chordKey(event)) && binding.context === "canvas";
}

/** The nodes a nudge or a flip moves: a selected group with its contents, or the selected unlocked nodes whose place is not locked. */
function movableIds(engine: EditorEngine): Set<string> {
  const doc = engine.getDocument();
  const group = engine.getSelectedGroup();
  if (group) return group.locked === true || group.lockPosition === true ? new Set() : descendantsClosure(doc, [group.id]);
  const ids = engine.getSelectedNodes().filter((n) => n.locked !== true && n.lockPosition !== true).map((n) => n.id);
  return descendantsClosure(doc, ids);
}

/** The selection's units: the selected group, else the selected nodes. */
function selectedUnits(engine: EditorEngine): string[] {
  const group = engine.getSelectedGroupId();
  return group ? [group] : [...engine.getSelectedIds()];
}

/** Runs a keyed change as one entry of the action, with the selection it leaves recorded in that entry. */
function runKeyed(engine: EditorEngine, action: string, doc: CanvasDocument | null, select?: readonly string[]): boolean {
  if (!doc) return false;
  engine.runAction(action, () => {
    engine.setDoc(doc, { commit: false });
    if (select) engine.mute(() => engine.selectExactly(select));
    engine.commit();
  });
  return true;
}

const ORDER: Readonly<Record<string, OrderMove>> = { bringToFront: "front", sendToBack: "back", bringForward: "forward", sendBackward: "backward" };
const ARROWS: Readonly<Record<string, [number, number]>> = { ArrowUp: [0, -1], ArrowDown: [0, 1], ArrowLeft: [-1, 0], ArrowRight: [1, 0] };

async function flipSelection(engine: EditorEngine, axis: "horizontal" | "vertical"): Promise<void> {
  const flipped = flippedNodes(engine.getDocument(), selectedUnits(engine), axis);
  if (!flipped) return;
  let doc = flipped.doc;
  // Pictures flip their pixels: each becomes a new stored asset, and the node points at it.
  for (const id of flipped.images) {
    const node = doc.nodes.find((n) => n.id === id);
    const imageId = node && typeof node.imageId === "string" ? await flipImagePixels(node.imageId, axis) : null;
    if (imageId) doc = { ...doc, nodes: doc.nodes.map((n) => (n.id === id ? { ...n, imageId } : n)) };
  }
  runKeyed(engine, "editor.transform.change", doc);
}

/**
 * Escape does the first of: cancel the gesture (its start comes back), leave
 * the entered group (selecting it), clear the node selection, deselect the
 * page.
 */
function escapeStep(stage: StageController): boolean {
  const engine = stage.engine;
  if (stage.cancelDrag()) return true;
  if (stage.pen.escape()) return true;
  const entered = engine.getIsolationGroupId();
  if (entered) {
    engine.setIsolationGroupId(null);
    if (!engine.selectGroup(entered)) engine.selectExactly([entered]);
    return true;
  }
  if (engine.getSelectedIds().length > 0) {
    engine.select(null);
    return true;
  }
  if (engine.isBackgroundSelected()) {
    engine.select(null);
    return true;
  }
  return false;
}

/** Enter on a selected group goes inside it: its children become what a click selects, the first of them selected. */
function enterSelectedGroup(engine: EditorEngine): boolean {
  const group = engine.getSelectedGroup() ?? (engine.getSelected()?.kind === "group" ? engine.getSelected() : null);
  if (!group) return false;
  const children = engine.getDocument().nodes.filter((n) => n.parentId === group.id);
  if (children.length === 0) return false;
  engine.setIsolationGroupId(group.id);
  engine.selectExactly([children[0]!.id]);
  return true;
}

const DESTRUCTIVE_BOOLEANS: Readonly<Record<string, BooleanOperation>> = {
  booleanUnion: "union",
  booleanSubtract: "subtract",
  booleanIntersect: "intersect",
  booleanExclude: "exclude",
};
const ALIGN_KEYS: Readonly<Record<string, AlignKind>> = { A: "left", D: "right", W: "top", S: "bottom", H: "center", V: "middle" };

/** Runs a path operation now, or once the geometry kernel has loaded (the first use after start). */
function withKernel(operation: (kernel: GeometryKernel) => unknown): boolean {
  const kernel = readyGeometryKernel();
  if (kernel) return operation(kernel) === true;
  void whenGeometryKernelReady().then(operation, () => undefined);
  return true;
}

/** Runs a bound command; false when it is not built (the key is still kept from the browser). */
export function runCommand(binding: KeyBinding, event: KeyboardEvent, stage: StageController | null): boolean {
  const engine = stage?.engine ?? null;
  const store = designStore.getState();
  const command = binding.command;
  if (command.startsWith("tool.")) {
    if (!engine) return false;
    const next = toolAfterPress(command.slice(5), engine.getTool(), engine.getPreviousTool());
    return next !== null && engine.setTool(next);
  }
  // Every other command first settles a pending nudge or opacity, so each keeps its own entry.
  if (command !== "nudge" && command !== "opacityDigit") stage?.keyEdits.commitAll();
  switch (command) {
    // While drafting, undo takes back draft anchors and redo does nothing; an edited path stops being edited first.
    case "undo": return stage?.pen.undo() || void store.undo(), true;
    case "redo": return stage?.pen.redo() || void store.redo(), true;
    case "newDocument": return dispatchAppEvent(FILE_NEW_EVENT), true;
    case "toggleAgentPanel": return dispatchAppEvent(TOGGLE_AGENT_PANEL_EVENT), true;
    case "shortcutReference": return toggleShortcutReference(), true;
    case "commandPalette": return dispatchAppEvent(OPEN_COMMAND_PALETTE_EVENT), true;
    case "findReplace": return dispatchAppEvent(OPEN_FIND_REPLACE_EVENT), true;
  }
  if (!engine || !stage) return false;
  const doc = engine.getDocument();
  switch (command) {
    case "delete": return stage.pen.delete() || deleteFromKeyboard(engine, () => store.deleteEditorPage(store.editingNodeId));
    case "copy": return void engine.clipboard.copy(), true;
    case "cut": return void engine.clipboard.cut(), true;
    case "duplicate": return void engine.clipboard.duplicateSelected(), true;
    case "selectAll": return engine.selectAll(), true;
    case "deselect": return engine.select(null), true;
    case "escape": return escapeStep(stage);
    case "enter": return stage.pen.enter() || stage.editSelectedText() || enterSelectedGroup(engine);
    case "penDone": return stage.pen.done();
    case "zoomIn": return void stage.viewport.zoomIn(), true;
    case "zoomOut": return void stage.viewport.zoomOut(), true;
    case "zoomToFit": return void stage.viewport.zoomToFit(), true;
    case "zoomToSelection": return stage.zoomToSelection();
    case "zoomTo100": return void stage.viewport.zoomToHundred(), true;
    case "toggleGrid": return stage.toggleGrid(), true;
    case "toggleSnapping": return engine.toggleSnapping(), true;
    case "toggleRulers": return stage.toggleRulers(), true;
    case "group": {
      const grouped = groupedNodes(doc, selectedUnits(engine));
      return grouped !== null && runKeyed(engine, "editor.group.change", grouped.doc, [grouped.groupId]);
    }
    case "frameSelection": {
      const framed = groupedNodes(doc, selectedUnits(engine), true);
      return framed !== null && runKeyed(engine, "editor.group.change", framed.doc, [framed.groupId]);
    }
    case "ungroup": {
      const released = ungroupedNodes(doc, selectedUnits(engine));
      return released !== null && runKeyed(engine, "editor.group.change", released.doc, released.released);
    }
    case "bringToFront":
    case "sendToBack":
    case "bringForward":
    case "sendBackward":
      return runKeyed(engine, "editor.layer.order", reorderedNodes(doc, selectedUnits(engine), ORDER[command]!));
    case "toggleLock":
      return runKeyed(engine, "editor.layer.settings", lockToggled(doc, selectedUnits(engine)));
    case "convertToPath": return withKernel((kernel) => convertSelectedToPath(engine, kernel));
    case "expandStroke": return withKernel((kernel) => expandSelectedStroke(engine, kernel));
    case "booleanUnion":
    case "booleanSubtract":
    case "booleanIntersect":
    case "booleanExclude":
      return withKernel((kernel) => destructiveBoolean(engine, kernel, DESTRUCTIVE_BOOLEANS[command]!));
    case "align": {
      const kind = ALIGN_KEYS[chordKey(event)];
      return kind !== undefined && layoutSelection(engine, align, kind);
    }
    case "flipHorizontal":
    case "flipVertical":
      return void flipSelection(engine, command === "flipHorizontal" ? "horizontal" : "vertical"), true;
    case "nudge": {
      const [sx, sy] = ARROWS[event.key] ?? [0, 0];
      const step = event.shiftKey ? NUDGE_STEP_WITH_SHIFT : NUDGE_STEP;
      if (stage.pen.nudge(sx * step, sy * step)) return true;
      stage.keyEdits.nudgeBy(movableIds(engine), sx * step, sy * step);
      return true;
    }
    case "opacityDigit": {
      const ids = selectedUnits(engine).filter((id) => doc.nodes.find((n) => n.id === id)?.locked !== true);
      if (ids.length === 0) return false;
      stage.keyEdits.typeOpacityDigit(ids, chordKey(event));
      return true;
    }
  }
  return false;
}

/** Whether text is selected on the page, which the browser's own copy takes. */
const pageTextSelected = () => typeof window !== "undefined" && (window.getSelection?.()?.toString() ?? "") !== "";

/** Installs the window's key and paste handling for the editor; the returned function removes it. */
export function installWorkspaceInput(getStage: () => StageController | null): () => void {
  let pointer = { x: 0, y: 0 };
  // A family key held down: a tap runs its tool key on release, a hold opens the family's menu.
  let held: { chord: string; binding: KeyBinding; event: KeyboardEvent; timer: ReturnType<typeof setTimeout> } | null = null;
  const onPointerMove = (event: PointerEvent) => (pointer = { x: event.clientX, y: event.clientY });
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.defaultPrevented || surfaceOpen(event.target)) return;
    const binding = bindingFor(event, isTypingTarget(event.target));
    if (!binding || insideTypeaheadList(event.target, binding, event)) return;
    const family = familyOfChord(chordOf(event));
    if (family && binding.command.startsWith("tool.")) {
      event.preventDefault();
      // Repeats of a held key change nothing.
      if (event.repeat || held) return;
      const members = family.members;
      held = { chord: chordOf(event), binding, event, timer: setTimeout(() => openFamilyMenu({ x: pointer.x, y: pointer.y, members }), FAMILY_TAP_MS) };
      return;
    }
    if ((binding.command === "copy" || binding.command === "cut") && pageTextSelected()) return;
    event.preventDefault();
    runCommand(binding, event, getStage());
  };
  const onKeyUp = (event: KeyboardEvent) => {
    if (event.key in ARROWS) {
      getStage()?.pen.commitNudge();
      getStage()?.keyEdits.commitNudge();
    }
    if (held && chordKey(event) === chordKey(held.event)) {
      const { binding, event: pressed, timer } = held;
      held = null;
      clearTimeout(timer);
      if (!isFamilyMenuOpen()) {
        runCommand(binding, pressed, getStage());
        return;
      }
      const picked = closeFamilyMenu(pointer.x, pointer.y);
      if (picked) getStage()?.engine.setTool(picked);
    }
  };
  const onBlur = () => {
    getStage()?.keyEdits.commitAll();
    if (held) clearTimeout(held.timer);
    held = null;
    closeFamilyMenu(-1, -1);
  };
  const onPaste = (event: ClipboardEvent) => {
    if (isTypingTarget(event.target) || !event.clipboardData) return;
    const stage = getStage();
    if (!stage) return;
    stage.keyEdits.commitAll();
    if (stage.engine.clipboard.paste(clipboardDataOf(event.clipboardData))) {
      event.preventDefault();
      return;
    }
    // Picture data when the layer clipboard has nothing to paste; a pasted URL is never fetched.
    const files = [...event.clipboardData.files].filter((file) => file.type === "" || file.type.startsWith("image/"));
    if (files.length === 0) return;
    event.preventDefault();
    void stage.placeImages(files, null);
  };
  window.addEventListener("pointermove", onPointerMove, true);
  window.addEventListener("keydown", onKeyDown);
  window.addEventListener("keyup", onKeyUp);
  window.addEventListener("blur", onBlur);
  window.addEventListener("paste", onPaste);
  return () => {
    window.removeEventListener("pointermove", onPointerMove, true);
    window.removeEventListener("keydown", onKeyDown);
    window.removeEventListener("keyup", onKeyUp);
    window.removeEventListener("blur", onBlur);
    window.removeEventListener("paste", onPaste);
  };
}
