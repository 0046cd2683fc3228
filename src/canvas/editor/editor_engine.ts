import { ancestryOf } from "../ancestry";
import { deserialiseDocument } from "../document_io";
import { freezeDeep } from "../immutability";
import { DEFAULT_PAGE_BACKGROUND, dozazeDocument, dozazeImageNode, type CanvasDocument, type CanvasNode } from "../nodes";
import { ClipboardController, type ClipboardControllerOptions } from "./clipboard/clipboard_controller";
import { DirtyState, serialisedDocumentText } from "./dirty_state";
import type {
  DocumentSession,
  EditorPageEngine,
  HistoryEntry,
  HistoryEntryView,
  HistorySnapshot,
  NodeSelection,
  PixelSelection,
  SetDocOptions,
} from "./editor_types";
import { ActionScopes, COALESCED_HISTORY_LABEL, FALLBACK_HISTORY_LABEL, OPEN_HISTORY_LABEL, toolHistoryLabel } from "./history/action_registry";
import { ContoursRegistry } from "./history/contours_registry";
import { resyncBooleanNodes } from "./path_operations/boolean_sync";
import { EditorHistory, type GestureContext } from "./history/editor_history";
import { validateSnapshot } from "./history/snapshot_contract";
import type { PageSpatialIndex, PageSpatialIndexFactory, SpatialQuery, WasmEngineStatus } from "./spatial_index";
import { normalizeGrid, type Grid } from "./viewport/grid";
import { DEFAULT_TOOL, isCanvasToolId, type CanvasToolId } from "./tools/tool_table";
import { displayGuides, readStoredGuides, sortGuides, type DisplayLine, type Guide } from "./viewport/guides";
import {
  clickSelection,
  clickUnitOf,
  existingSelection,
  idsWithinRect,
  selectAllIds,
  selectedGroupOf,
  selectionUnits,
  toggledUnitSelection,
  unitSelectionIds,
} from "./selection/click_units";

// The editor of one page. It owns the page's document while the page is open,
// with its selection and undo history; every change to the document goes
// through `setDoc`, which by default records one history entry.

export const NEW_DOCUMENT_SIZE = 1024;
export const COALESCE_DELAY_MS = 250;

/** Work that holds pixels outside the document until it is flushed (masks, paint layers). */
export interface PixelWork {
  hasUncommittedPixels(): boolean;
  isDirty(): boolean;
  flush(): Promise<void> | void;
  documentRestored?(): void;
}

export interface EditorEngineOptions {
  /** The page id the engine is registered under. */
  pageId?: string;
  validateHistory?: boolean;
  now?: () => number;
  /** Measures text and settles auto layout before a committed change lands. */
  settleDocument?: (doc: CanvasDocument) => CanvasDocument;
  /** Overrides the engine's own tool in naming commits made without a label (the shell's wider tool set). */
  activeTool?: () => string | null;
  /** Called at most once per frame after changes, and at once after a commit. */
  onChange?: () => void;
  scheduleFrame?: (callback: () => void) => () => void;
  clipboard?: ClipboardControllerOptions;
  /** Builds the page's spatial index; the shell gives the compiled scene engine or the R-tree. */
  spatialIndex?: PageSpatialIndexFactory;
  /** The grid the page starts with (the shell reads it from the user's settings); the default grid without one. */
  grid?: Grid;
}

export interface OpenOptions {
  sourceImage?: { src: string; width: number; height: number; imageId?: string | null } | null;
  /** The saved form to compare against, when it differs from what is opened. */
  appliedDoc?: unknown;
  /** Open as changed: the page counts as unsaved until it is saved. */
  previewDirty?: boolean;
}

export interface UpdateOptions {
  commit?: boolean;
  name?: string | null;
}

export type NodePatch = Readonly<Record<string, unknown>>;

interface PendingCoalesced {
  nodeId: string;
  timer: ReturnType<typeof setTimeout>;
}

function defaultScheduleFrame(callback: () => void): () => void {
  if (typeof requestAnimationFrame === "function") {
    const handle = requestAnimationFrame(() => callback());
    return () => cancelAnimationFrame(handle);
  }
  const handle = setTimeout(callback, 16);
  return () => clearTimeout(handle);
}

/** A stored snapshot, checked; text is parsed, and a bare document in text (older stored histories) has no pixel selection. */
type ReadSnapshot = Partial<HistorySnapshot> & { doc: CanvasDocument };

function readSnapshot(stored: HistorySnapshot | string): ReadSnapshot {
  return validateSnapshot(stored) as ReadSnapshot;
}

/** The ids of the document's nodes, from the parent index every reader of this node list shares. */
function nodeIdsOf(nodes: readonly CanvasNode[]): ReadonlyMap<string, unknown> {
  return ancestryOf(nodes).byId;
}

export class EditorEngine implements EditorPageEngine {
  readonly pageId: string;
  private doc: CanvasDocument;
  private docVersion = 0;
  private selection: NodeSelection = { kind: "none", ids: [] };
  private selectedGroupId: string | null = null;
  /** The node list every selected id was last found in; null when the selection was set unchecked. */
  private selectionFoundIn: readonly CanvasNode[] | null = null;
  private selectedIds: { ids: readonly string[]; set: ReadonlySet<string> } | null = null;
  private selectedNodes: { nodes: readonly CanvasNode[]; ids: readonly string[]; list: readonly CanvasNode[] } | null = null;
  private isolationGroupId: string | null = null;
  private pixelSelection: PixelSelection | null = null;
  private readonly history: EditorHistory;
  private readonly scopes = new ActionScopes();
  private readonly dirty = new DirtyState();
  private readonly contours = new ContoursRegistry();
  private readonly pixelWork: PixelWork[] = [];
  private pending: PendingCoalesced | null = null;
  private readonly listeners = new Set<() => void>();
  private readonly repaintListeners = new Set<() => void>();
  private cancelFrame: (() => void) | null = null;
  private disposed = false;
  private spatial: PageSpatialIndex | null = null;
  private temporaryGuides: readonly DisplayLine[] = [];
  private grid: Grid | null = null;
  private snappingEnabled = true;
  private tool: CanvasToolId = DEFAULT_TOOL;
  private previousTool: CanvasToolId | null = null;
  private readonly options: EditorEngineOptions;
  /** Copy, cut, paste, duplicate and delete of layers, and the style clipboard. */
  readonly clipboard: ClipboardController;

  constructor(options: EditorEngineOptions = {}) {
    this.options = options;
    this.clipboard = new ClipboardController(this, options.clipboard);
    this.pageId = options.pageId ?? "";
    this.history = new EditorHistory({ validate: options.validateHistory, now: options.now });
    this.doc = dozazeDocument(NEW_DOCUMENT_SIZE, NEW_DOCUMENT_SIZE);
  }

  // ---- opening ------------------------------------------------------------

  /** Opens a stored page document; a missing one becomes a new 1024 × 1024 page. */
  open(saved: unknown, options: OpenOptions = {}): void {
    let doc = saved == null ? null : deserialiseDocument(saved);
    if (!doc) {
      // A page opened on a picture takes the picture's size; an empty one the default page.
      const image = options.sourceImage;
      const sized = image && image.width > 0 && image.height > 0 && Number.isFinite(image.width) && Number.isFinite(image.height);
      doc = dozazeDocument(sized ? image.width : NEW_DOCUMENT_SIZE, sized ? image.height : NEW_DOCUMENT_SIZE, DEFAULT_PAGE_BACKGROUND);
      if (image) {
        const node = dozazeImageNode(0, 0, image.width, image.height, image.imageId ?? null, image.src);
        doc = freezeDeep({ ...doc, nodes: [node] });
      }
    }
    this.cancelPendingTimer();
    this.selection = { kind: "none", ids: [] };
    this.selectedGroupId = null;
    this.isolationGroupId = null;
    this.pixelSelection = null;
    this.history.mute(() => this.setDoc(doc, { commit: false }));
    this.history.reset(this.takeSnapshot(), OPEN_HISTORY_LABEL);
    if (options.previewDirty) this.dirty.setApplied("");
    else if (options.appliedDoc !== undefined) {
      const applied = deserialiseDocument(options.appliedDoc);
      this.dirty.setApplied(applied ? serialisedDocumentText(applied) : "", applied);
    } else this.dirty.markApplied(this.doc);
    this.notifyNow();
  }

  // ---- the document -------------------------------------------------------

  getDocument(): CanvasDocument {
    return this.doc;
  }

  get documentVersion(): number {
    return this.docVersion;
  }

  /** The one entry point for changing the page. */
  setDoc(doc: CanvasDocument, options: SetDocOptions = {}): void {
    this.replaceDoc(doc, options, false);
  }

  /** `keepsNodeIds` says the new page holds exactly the node ids of the current one (patched nodes only). */
  private replaceDoc(doc: CanvasDocument, options: SetDocOptions, keepsNodeIds: boolean): void {
    const { commit = true, name = null, preview = false } = options;
    if (preview) {
      this.doc = doc;
      this.docVersion += 1;
      this.requestRepaint();
      return;
    }
    // A pending coalesced change is its own step, recorded before this one replaces it.
    if (commit) this.flushPendingToolCommit();
    const earlierNodes = this.doc.nodes;
    // Booleans follow their operands before anything else reads the page.
    const synced = resyncBooleanNodes(doc, earlierNodes);
    const settled = this.options.settleDocument ? this.options.settleDocument(synced) : synced;
    this.doc = settled;
    this.docVersion += 1;
    this.dropMissingFromSelection(keepsNodeIds && settled === doc ? earlierNodes : null);
    if (commit) {
      const label = name ?? this.scopes.outermostLabel() ?? toolHistoryLabel(this.activeToolName()) ?? FALLBACK_HISTORY_LABEL;
      this.scopes.run("editor.document.set", () => this.history.push(this.takeSnapshot(), label));
    }
    this.requestRepaint();
    this.requestNotify();
  }

  /** Pushes the current state as an entry and tells listeners at once. */
  commit(label?: string | null): boolean {
    this.flushPendingToolCommit();
    const name = label ?? this.scopes.outermostLabel() ?? toolHistoryLabel(this.activeToolName()) ?? FALLBACK_HISTORY_LABEL;
    const pushed = this.scopes.run("editor.document.commit", () => this.history.push(this.takeSnapshot(), name));
    this.notifyNow();
    return pushed;
  }

  updateNode(id: string, patch: NodePatch, options: UpdateOptions = {}): boolean {
    return this.updateNodes([{ ...patch, id }], options);
  }

  /** Merges each patch into its node; returns false when no listed node exists. */
  updateNodes(patches: ReadonlyArray<NodePatch & { id: string }>, options: UpdateOptions = {}): boolean {
    this.flushPendingToolCommit();
    const next = this.patchedDocument(patches);
    if (!next) return false;
    this.replaceDoc(next, { commit: options.commit ?? true, name: options.name ?? null }, true);
    return true;
  }

  /** Merges a patch now and commits it once the node has been left alone for a moment. */
  updateNodeCoalesced(id: string, patch: NodePatch, _options: UpdateOptions = {}): boolean {
    if (this.pending && this.pending.nodeId !== id) this.flushPendingToolCommit();
    const next = this.patchedDocument([{ ...patch, id }]);
    if (!next) return false;
    this.setDoc(next, { commit: false });
    if (this.pending) clearTimeout(this.pending.timer);
    this.pending = { nodeId: id, timer: setTimeout(() => this.flushPendingToolCommit(), COALESCE_DELAY_MS) };
    return true;
  }

  flushPendingToolCommit(): boolean {
    if (!this.pending) return false;
    this.cancelPendingTimer();
    return this.commit(COALESCED_HISTORY_LABEL);
  }

  /** Agent tools call this after their edits, which `setDoc` has already recorded. */
  commitEditorDocument(_options: { message?: string } = {}): void {
    this.flushPendingToolCommit();
  }

  private cancelPendingTimer(): void {
    if (this.pending) clearTimeout(this.pending.timer);
    this.pending = null;
  }

  private patchedDocument(patches: ReadonlyArray<NodePatch & { id: string }>): CanvasDocument | null {
    // Patches in page order, one per node (what an edit of the selection gives), are merged in one walk
    // beside the node list, with no id map; those after the first out of order are merged by id afterwards.
    let matched = 0;
    let nodes: readonly CanvasNode[] = this.doc.nodes.map((node) => {
      const patch = patches[matched];
      if (patch === undefined || patch.id !== node.id) return node;
      matched += 1;
      return freezeDeep({ ...node, ...patch } as CanvasNode);
    });
    let changed = matched > 0;
    if (matched < patches.length) {
      const byId = new Map<string, NodePatch>();
      for (let i = matched; i < patches.length; i++) {
        const patch = patches[i]!;
        const earlier = byId.get(patch.id);
        byId.set(patch.id, earlier ? { ...earlier, ...patch } : patch);
      }
      nodes = nodes.map((node) => {
        const patch = byId.get(node.id);
        if (!patch) return node;
        changed = true;
        // The patch was found under this node's id, so the id it carries is the node's: no patch renames a node.
        return freezeDeep({ ...node, ...patch } as CanvasNode);
      });
    }
    return changed ? freezeDeep({ ...this.doc, nodes }) : null;
  }

  // ---- actions and history ---------------------------------------------------

  /** Runs a reducer inside a named action, whose label names the entries it makes. */
  runAction<T>(actionId: string, reducer: () => T): T {
    return this.scopes.run(actionId, reducer);
  }

  private takeSnapshot(): HistorySnapshot {
    let pixelSelection: HistorySnapshot["pixelSelection"] = null;
    if (this.pixelSelection) {
      const { contours, ...rest } = this.pixelSelection;
      pixelSelection = { ...rest, contoursRef: this.contours.nameOf(contours) };
    }
    const snapshot: HistorySnapshot = { doc: this.doc, pixelSelection, selectedIds: [...this.selection.ids], selectedGroupId: this.selectedGroupId };
    validateSnapshot(snapshot);
    return snapshot;
  }

  canUndo(): boolean {
    return this.pending !== null || this.history.canUndo() || this.hasUncommittedPixels();
  }

  canRedo(): boolean {
    return this.pending === null && this.history.canRedo();
  }

  // Each step rejects with UnreadableHistoryEntryError, and moves nothing, when its entry cannot be read.

  async undo(): Promise<void> {
    await this.beforeHistoryMove();
    const snapshot = this.history.undo(readSnapshot);
    if (snapshot !== null) this.applySnapshot(snapshot, true);
  }

  async redo(): Promise<void> {
    await this.beforeHistoryMove();
    const snapshot = this.history.redo(readSnapshot);
    if (snapshot !== null) this.applySnapshot(snapshot, true);
  }

  async jumpToHistory(index: number): Promise<void> {
    await this.beforeHistoryMove();
    const snapshot = this.history.jump(index, readSnapshot);
    if (snapshot !== null) this.applySnapshot(snapshot, true);
  }

  private async beforeHistoryMove(): Promise<void> {
    await this.flushPendingWrites();
  }

  /** Commits the pending change and writes pixels held by paint and mask work into the document, so a reader (export, save) sees what the board shows. */
  async flushPendingWrites(): Promise<void> {
    this.flushPendingToolCommit();
    for (const work of [...this.pixelWork]) await work.flush();
  }

  /** Whether some paint or mask work still holds pixels the document lacks. */
  hasUncommittedPixels(): boolean {
    return this.pixelWork.some((w) => w.hasUncommittedPixels());
  }

  /** Puts a stored state back; throws EditorSnapshotContractError, changing nothing, when it cannot be read. */
  restoreSnapshot(stored: HistorySnapshot | string, fromHistory = false): void {
    this.applySnapshot(readSnapshot(stored), fromHistory);
  }

  /** Puts a read state back: document, pixel selection and (from history) the selection left there. */
  private applySnapshot(snapshot: ReadSnapshot, fromHistory: boolean): void {
    const pixel = snapshot.pixelSelection;
    for (const work of this.pixelWork) work.documentRestored?.();
    this.pixelSelection = pixel ? { ...pixel, contours: this.contours.resolve(pixel.contoursRef) } : null;
    this.history.mute(() => {
      this.setDoc(snapshot.doc, { commit: false });
      const existing = nodeIdsOf(this.doc.nodes);
      if (fromHistory && Array.isArray(snapshot.selectedIds)) {
        const kept = snapshot.selectedIds.filter((id) => existing.has(id));
        const groupId = snapshot.selectedGroupId;
        const group = groupId ? this.doc.nodes.find((n) => n.id === groupId) : undefined;
        if (group?.kind === "group") this.setSelection(kept, groupId!);
        else this.setSelection(kept, null);
      } else {
        this.setSelection(this.selection.ids.filter((id) => existing.has(id)), this.selectedGroupId);
      }
      // Every id kept was just found in this page, so the next patch of it need not look them up again.
      this.selectionFoundIn = this.doc.nodes;
      const isolation = this.isolationGroupId ? this.doc.nodes.find((n) => n.id === this.isolationGroupId) : undefined;
      if (isolation?.kind !== "group") this.isolationGroupId = null;
    });
    this.notifyNow();
  }

  getHistoryEntries(): HistoryEntryView[] {
    const index = this.history.currentIndex;
    return this.history.list().map((entry, i) => ({
      id: entry.id,
      name: entry.name,
      timestamp: entry.timestamp,
      ...(entry.commandId !== undefined ? { commandId: entry.commandId, args: entry.args } : {}),
      active: i === index,
      future: i > index,
    }));
  }

  getCurrentHistoryIndex(): number {
    return this.history.currentIndex;
  }

  tagLastHistoryEntry(commandId: string, args: unknown): void {
    const entry = this.history.currentEntry;
    if (!entry) return;
    entry.commandId = commandId;
    entry.args = args;
  }

  mute<T>(fn: () => T): T {
    return this.history.mute(fn);
  }

  beginBatch(): number {
    return this.history.beginBatch();
  }

  endBatch(): number {
    return this.history.endBatch();
  }

  beginGesture(key: string, context: GestureContext = {}): boolean {
    return this.history.gestures.begin(key, { getSnapshot: () => this.takeSnapshot(), ...context });
  }

  markGestureChanged(key: string): boolean {
    return this.history.gestures.markChanged(key);
  }

  commitGesture(key: string): boolean {
    const pushed = this.history.gestures.commit(key);
    if (pushed) this.notifyNow();
    return pushed;
  }

  cancelGesture(key: string): boolean {
    return this.history.gestures.cancel(key);
  }

  captureDocumentSession(): DocumentSession {
    return {
      current: this.takeSnapshot(),
      history: { entries: this.history.list().map((e) => ({ ...e })), currentIndex: this.history.currentIndex },
      applied: this.dirty.applied,
    };
  }

  restoreDocumentSession(session: DocumentSession): void {
    this.history.load(session.history.entries as HistoryEntry[], session.history.currentIndex);
    if (session.current) this.restoreSnapshot(session.current, true);
    this.dirty.setApplied(session.applied, session.applied ? this.appliedBaselineCandidate(session.applied) : null);
  }

  // The document the applied text was taken from is usually one the history still holds.
  private appliedBaselineCandidate(text: string): CanvasDocument | null {
    for (const snapshot of [this.doc, ...this.history.snapshots().map((s) => (typeof s === "string" ? null : s.doc))]) {
      if (snapshot && serialisedDocumentText(snapshot) === text) return snapshot;
    }
    return null;
  }

  /** Every document the page or its history references, for asset garbage collection. */
  getAssetRetentionNodes(): Array<{ data: { editorDoc: CanvasDocument } }> {
    const docs = new Set<CanvasDocument>([this.doc]);
    for (const snapshot of this.history.snapshots()) {
      if (typeof snapshot !== "string") docs.add(snapshot.doc);
      else {
        try {
          const value = validateSnapshot(snapshot);
          docs.add(value.doc as CanvasDocument);
        } catch {
          // A stored entry that cannot be read references nothing.
        }
      }
    }
    return [...docs].map((doc) => ({ data: { editorDoc: structuredClone(doc) as CanvasDocument } }));
  }

  // ---- saved state ----------------------------------------------------------

  isDirty(): boolean {
    return this.pending !== null || this.pixelWork.some((w) => w.isDirty()) || this.dirty.isDirty(this.doc);
  }

  markApplied(): void {
    this.dirty.markApplied(this.doc);
    this.requestNotify();
  }

  // ---- selection state ------------------------------------------------------

  getSelection(): NodeSelection {
    return this.selection;
  }

  getSelectedGroupId(): string | null {
    return this.selectedGroupId;
  }

  getIsolationGroupId(): string | null {
    return this.isolationGroupId;
  }

  setIsolationGroupId(id: string | null): void {
    this.isolationGroupId = id;
    this.requestNotify();
  }

  getPixelSelection(): PixelSelection | null {
    return this.pixelSelection;
  }

  setPixelSelection(selection: PixelSelection | null): void {
    this.pixelSelection = selection;
    this.requestNotify();
  }

  /**
   * Sets the node selection. Unless recording is muted, the current history
   * entry takes the new selection, so undo returns to what the user left.
   */
  setSelection(ids: readonly string[], groupId: string | null, kind?: NodeSelection["kind"]): void {
    const unique = [...new Set(ids)];
    this.selectionFoundIn = null;
    const nextKind = kind ?? (unique.length > 0 ? "node" : "none");
    const groupChanged = groupId !== this.selectedGroupId;
    this.selection = { kind: nextKind, ids: unique };
    this.selectedGroupId = groupId;
    if (!this.history.isMuted) {
      const entry = this.history.currentEntry;
      if (entry && typeof entry.snapshot !== "string") {
        entry.snapshot.selectedIds = [...unique];
        if (groupChanged) entry.snapshot.selectedGroupId = groupId;
      }
    }
    this.requestNotify();
  }

  // ---- selection operations -------------------------------------------------

  private nodeById(id: string | null | undefined): CanvasNode | null {
    return id ? (this.doc.nodes.find((n) => n.id === id) ?? null) : null;
  }

  /** Selects the click unit of the node; null clears the selection and leaves any entered group. */
  select(id: string | null): void {
    const node = this.nodeById(id);
    if (!node) {
      this.isolationGroupId = null;
      this.setSelection([], null);
      return;
    }
    const { ids, groupId } = clickSelection(this.doc, node, this.isolationGroupId);
    this.setSelection(ids, groupId);
  }

  toggleSelect(id: string): void {
    const node = this.nodeById(id);
    if (!node) return;
    this.setSelection(toggledUnitSelection(this.doc, this.selection.ids, node, this.isolationGroupId), null);
  }

  /** Selects exactly the listed nodes that exist, each on its own (no click units). */
  selectExactly(ids: readonly string[]): void {
    this.setSelection(existingSelection(this.doc, ids), null);
    this.selectionFoundIn = this.doc.nodes;
  }

  toggleExactly(id: string): void {
    if (!this.nodeById(id)) return;
    const ids = this.selection.ids.includes(id) ? this.selection.ids.filter((x) => x !== id) : [...this.selection.ids, id];
    this.setSelection(ids, null);
  }

  selectBackground(): void {
    this.setSelection([], null, "background");
  }

  /** Selects a group as one unit: its artwork, with the group recorded as the selected unit. */
  selectGroup(id: string): boolean {
    const group = this.nodeById(id);
    if (group?.kind !== "group") return false;
    this.isolationGroupId = null;
    this.setSelection(unitSelectionIds(this.doc, group), id);
    return true;
  }

  selectAll(): void {
    this.setSelection(selectAllIds(this.doc), null);
  }

  selectWithin(rect: { x: number; y: number; width: number; height: number }, options: { add?: readonly string[] } = {}): void {
    this.setSelection([...(options.add ?? []), ...idsWithinRect(this.doc, rect)], null);
  }

  clickUnitOf(node: CanvasNode): string {
    return clickUnitOf(this.doc, node, this.isolationGroupId);
  }

  unitSelectionIds(node: CanvasNode): string[] {
    return unitSelectionIds(this.doc, node);
  }

  selectionUnits(): string[] {
    return selectionUnits(this.doc, this.selection.ids, this.isolationGroupId);
  }

  getSelectedId(): string | null {
    return this.selection.ids.at(-1) ?? null;
  }

  getSelectedIds(): readonly string[] {
    return this.selection.ids;
  }

  getSelected(): CanvasNode | null {
    return this.nodeById(this.getSelectedId());
  }

  getSelectedNodes(): CanvasNode[] {
    // Panels read the selected nodes on every change and their edits read them again for the same page:
    // the list is found once per node list and selection, and each caller gets its own copy.
    const known = this.selectedNodes;
    if (known?.nodes === this.doc.nodes && known.ids === this.selection.ids) return [...known.list];
    const wanted = this.selectedIdSet();
    const list = this.doc.nodes.filter((n) => wanted.has(n.id));
    this.selectedNodes = { nodes: this.doc.nodes, ids: this.selection.ids, list };
    return [...list];
  }

  /** The selected ids as a set, made once per selection: panels ask for the selected nodes on every change. */
  private selectedIdSet(): ReadonlySet<string> {
    if (this.selectedIds?.ids !== this.selection.ids) this.selectedIds = { ids: this.selection.ids, set: new Set(this.selection.ids) };
    return this.selectedIds.set;
  }

  isSelected(id: string): boolean {
    return this.selection.ids.includes(id);
  }

  isBackgroundSelected(): boolean {
    return this.selection.kind === "background";
  }

  getSelectedGroup(): CanvasNode | null {
    return selectedGroupOf(this.doc, this.selection.ids, this.selectedGroupId);
  }

  /** `earlierNodes` is the list the page held before a change that kept every node id, else null. */
  private dropMissingFromSelection(earlierNodes: readonly CanvasNode[] | null): void {
    if (this.selection.ids.length === 0) return;
    // A selection found whole in the earlier list is whole in this one: a paint change over
    // thousands of selected nodes then neither indexes the new list nor looks each id up.
    if (earlierNodes !== null && earlierNodes === this.selectionFoundIn) {
      this.selectionFoundIn = this.doc.nodes;
      return;
    }
    // A patched page holds exactly the ids of the earlier one, whose index its editor has usually just read.
    const existing = nodeIdsOf(earlierNodes ?? this.doc.nodes);
    const kept = this.selection.ids.filter((id) => existing.has(id));
    if (kept.length !== this.selection.ids.length) {
      const groupId = this.selectedGroupId && existing.has(this.selectedGroupId) ? this.selectedGroupId : null;
      this.history.mute(() => this.setSelection(kept, groupId));
    }
    this.selectionFoundIn = this.doc.nodes;
  }

  // ---- spatial index ----------------------------------------------------------

  private spatialIndex(): PageSpatialIndex {
    if (!this.spatial) {
      const build = this.options.spatialIndex;
      if (!build) throw new Error("This page editor was opened without a spatial index.");
      this.spatial = build(() => this.doc);
    }
    return this.spatial;
  }

  /** The page's spatial index, brought up to date with the current document. */
  getSpatialIndex(): SpatialQuery {
    return this.spatialIndex().getSpatialIndex();
  }

  /** Settles once the compiled engine took over or failed to load. */
  spatialReady(): Promise<void> {
    return this.spatialIndex().settled;
  }

  getWasmEngineStatus(): WasmEngineStatus {
    return this.spatialIndex().getWasmEngineStatus();
  }

  // ---- guides, grid and snapping ------------------------------------------

  /** The page's stored guides with the temporary ones (snap lines) merged in for display. */
  getGuides(): Array<Guide | DisplayLine> {
    return displayGuides(readStoredGuides(this.doc.guides), this.temporaryGuides);
  }

  getDocumentGuides(): Guide[] {
    return readStoredGuides(this.doc.guides);
  }

  /** Temporary guides, such as snap lines; never stored. */
  setGuides(guides: readonly DisplayLine[]): void {
    this.temporaryGuides = guides;
    this.requestRepaint();
  }

  /** Stores the page's guides as one step. */
  setDocumentGuides(guides: readonly Guide[], name = "editor.history.entry.guides"): void {
    this.setDoc(freezeDeep({ ...this.doc, guides: sortGuides(guides) }), { name });
  }

  getGrid(): Grid {
    this.grid ??= normalizeGrid(this.options.grid);
    return this.grid;
  }

  /** Changes this page's grid only; keeping it for the next session is the shell's, which owns the settings. */
  setGrid(grid: Partial<Grid>): void {
    this.grid = normalizeGrid({ ...this.getGrid(), ...grid });
    this.requestRepaint();
    this.requestNotify();
  }

  getSnappingEnabled(): boolean {
    return this.snappingEnabled;
  }

  setSnappingEnabled(enabled: boolean): void {
    this.snappingEnabled = enabled;
    this.requestNotify();
  }

  toggleSnapping(): boolean {
    this.setSnappingEnabled(!this.snappingEnabled);
    return this.snappingEnabled;
  }

  // ---- tools ------------------------------------------------------------------

  getTool(): CanvasToolId {
    return this.tool;
  }

  /** The tool the last change replaced, which the active tool's key returns to. */
  getPreviousTool(): CanvasToolId | null {
    return this.previousTool;
  }

  /** Makes a tool active, remembering the one it replaces; an unknown id changes nothing. */
  setTool(id: string): boolean {
    if (!isCanvasToolId(id)) return false;
    if (id !== this.tool) {
      this.previousTool = this.tool;
      this.tool = id;
      this.requestNotify();
    }
    return true;
  }

  private activeToolName(): string | null {
    return this.options.activeTool ? this.options.activeTool() : this.tool;
  }

  // ---- pixel work, repaint and notification ---------------------------------

  registerPixelWork(work: PixelWork): () => void {
    this.pixelWork.push(work);
    return () => {
      const at = this.pixelWork.indexOf(work);
      if (at >= 0) this.pixelWork.splice(at, 1);
    };
  }

  /** Listeners run at most once per frame after changes, and at once after a commit. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  onRepaint(listener: () => void): () => void {
    this.repaintListeners.add(listener);
    return () => this.repaintListeners.delete(listener);
  }

  private requestRepaint(): void {
    for (const listener of [...this.repaintListeners]) listener();
  }

  private requestNotify(): void {
    if (this.disposed || this.cancelFrame) return;
    const schedule = this.options.scheduleFrame ?? defaultScheduleFrame;
    this.cancelFrame = schedule(() => {
      this.cancelFrame = null;
      this.emit();
    });
  }

  private notifyNow(): void {
    if (this.disposed) return;
    this.cancelFrame?.();
    this.cancelFrame = null;
    this.emit();
  }

  private emit(): void {
    this.options.onChange?.();
    for (const listener of [...this.listeners]) listener();
  }

  dispose(): void {
    this.disposed = true;
    this.cancelPendingTimer();
    this.cancelFrame?.();
    this.cancelFrame = null;
    this.listeners.clear();
    this.repaintListeners.clear();
    this.spatial?.free();
    this.spatial = null;
  }

  get isDisposed(): boolean {
    return this.disposed;
  }
}
