import type { Point } from "../../cubic_bounds";
import type { Translate } from "../../describe_node";
import type { CanvasDocument } from "../../nodes";
import type { EditorEngine } from "../editor_engine";
import { duplicateSelection, type DuplicateMemory } from "./duplicate";
import {
  layerClipboardOf,
  layerNamesText,
  pasteIntoDocument,
  systemClipboardPayload,
  systemClipboardStillMatches,
  withSystemWrite,
  withoutCopiedSet,
  copySetOf,
  type LayerClipboard,
  type SystemClipboardData,
} from "./layer_clipboard";
import { copyStyleOf, pasteStyleInto, type StyleClipboard } from "./style_clipboard";
import { selectSameIds, type SelectSameCriterion } from "../selection/select_same";

// Copy, cut, paste, duplicate and delete of layers, and the style clipboard,
// for one page's editor. The layer clipboard is one per application, so a
// copy on one page pastes on any other.

/** Writes one item of several types (texts, or a picture's bytes); resolves whether the system clipboard took it. */
export interface SystemClipboardWriter {
  write(items: Readonly<Record<string, string | Blob>>, plainText: string): Promise<boolean>;
}

/** Makes the SVG and PNG of a selection for the system clipboard (the render layer lends it); null when there is nothing to draw. */
export type SelectionPictureMaker = (doc: CanvasDocument, ids: readonly string[]) => Promise<{ svg: string; png: Blob | null } | null>;

let registeredPictures: SelectionPictureMaker | null = null;

/** Lends every page's clipboard the maker of selection pictures (null takes it back). */
export function registerSelectionPictures(maker: SelectionPictureMaker | null): void {
  registeredPictures = maker;
}

export const browserClipboardWriter: SystemClipboardWriter = {
  async write(items, plainText) {
    const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
    if (!clipboard) return false;
    const item = (types: [string, string | Blob][]) =>
      new ClipboardItem(Object.fromEntries(types.map(([type, value]) => [type, value instanceof Blob ? value : new Blob([value], { type })])));
    const entries = Object.entries(items);
    // Engines that do not take SVG refuse the whole item; the rest of it is worth a second try.
    for (const types of [entries, entries.filter(([type]) => type !== "image/svg+xml")]) {
      if (typeof ClipboardItem !== "function" || types.length <= 1) break;
      try {
        await clipboard.write([item(types)]);
        return true;
      } catch {
        // A combined write can be refused; a smaller one or the plain text may still go through.
      }
    }
    try {
      await clipboard.writeText(plainText);
      return true;
    } catch {
      return false;
    }
  },
};

let layerClipboard: LayerClipboard | null = null;

export function currentLayerClipboard(): LayerClipboard | null {
  return layerClipboard;
}

/** Forgets the application's layer clipboard (a new session, or tests). */
export function clearLayerClipboard(): void {
  layerClipboard = null;
}

export interface ClipboardControllerOptions {
  writer?: SystemClipboardWriter;
  /** The centre of the visible part of the page in document units, or null. */
  viewportCenter?: () => Point | null;
  /** Names the copied layers in the text other applications receive; the shell passes its translator. */
  labels?: Translate;
  /** The selection's SVG and PNG for other applications; default the registered maker. */
  selectionPictures?: SelectionPictureMaker;
}

const NO_LABELS: Translate = () => undefined;

export class ClipboardController {
  private styleClipboard: StyleClipboard | null = null;
  private duplicateMemory: DuplicateMemory | null = null;
  private readonly writer: SystemClipboardWriter;
  private readonly viewportCenter: () => Point | null;
  private readonly labels: Translate;
  private readonly selectionPictures: SelectionPictureMaker | undefined;

  constructor(
    private readonly engine: EditorEngine,
    options: ClipboardControllerOptions = {},
  ) {
    this.writer = options.writer ?? browserClipboardWriter;
    this.viewportCenter = options.viewportCenter ?? (() => null);
    this.labels = options.labels ?? NO_LABELS;
    this.selectionPictures = options.selectionPictures;
  }

  private async pictures(doc: CanvasDocument, ids: readonly string[]): Promise<{ svg: string; png: Blob | null } | null> {
    const maker = this.selectionPictures ?? registeredPictures;
    if (!maker || ids.length === 0) return null;
    try {
      return await maker(doc, ids);
    } catch {
      // Pictures are an extra for other programs; the layers are on the clipboard without them.
      return null;
    }
  }

  /** The selection as SVG text, every picture embedded; null with nothing selected. */
  async getSelectedSvg(): Promise<string | null> {
    return (await this.pictures(this.engine.getDocument(), this.unitIds()))?.svg ?? null;
  }

  /** Puts the selection on the system clipboard as SVG (text, HTML and image/svg+xml) only. */
  async copySelectedSvg(): Promise<boolean> {
    const svg = await this.getSelectedSvg();
    if (svg === null) return false;
    const payload = systemClipboardPayload(svg, svg);
    return this.writer.write(payload.items, payload.plainText);
  }

  private unitIds(): string[] {
    const group = this.engine.getSelectedGroup();
    return group ? [group.id] : [...this.engine.getSelectedIds()];
  }

  /**
   * Copies the selected layers. The entry is the clipboard at once; the
   * system write is recorded on it only if it is still the current entry
   * when the write finishes.
   */
  async copy(): Promise<boolean> {
    const doc = this.engine.getDocument();
    const units = this.unitIds();
    const entry = layerClipboardOf(doc, units);
    if (!entry) return false;
    layerClipboard = entry;
    const pictures = entry.isPixelSelection ? null : await this.pictures(doc, units);
    const payload = systemClipboardPayload(pictures?.svg ?? null, layerNamesText(entry, this.labels));
    const items = pictures?.png ? { ...payload.items, "image/png": pictures.png } : payload.items;
    const written = await this.writer.write(items, payload.plainText);
    if (written && layerClipboard === entry) layerClipboard = withSystemWrite(entry, payload);
    return true;
  }

  async cut(): Promise<boolean> {
    const doc = this.engine.getDocument();
    const units = this.unitIds();
    if (!(await this.copy())) return false;
    // The page may have changed while the clipboard was written; remove what is selected now.
    const current = this.engine.getDocument();
    const setIds = current === doc && layerClipboard ? layerClipboard.setIds : copySetOf(current, units).setIds;
    const next = withoutCopiedSet(current, setIds);
    if (next) this.engine.runAction("editor.clipboard.change", () => this.engine.setDoc(next));
    this.engine.select(null);
    return true;
  }

  hasLayerClipboard(): boolean {
    return layerClipboard !== null;
  }

  /** Whether an internal paste would go ahead for this system clipboard content. */
  canPasteFromInternalClipboard(data: SystemClipboardData | null = null): boolean {
    if (!layerClipboard) return false;
    return data === null || systemClipboardStillMatches(layerClipboard, data);
  }

  /**
   * Pastes the layer clipboard. Returns false when there is nothing to paste
   * or the system clipboard now holds something else, which the caller then
   * imports instead. Without paste data (a menu command) the internal copy is used.
   */
  paste(data: SystemClipboardData | null = null): boolean {
    const entry = layerClipboard;
    if (!entry || !this.canPasteFromInternalClipboard(data)) return false;
    const result = pasteIntoDocument(this.engine.getDocument(), entry, { selectedIds: this.engine.getSelectedIds(), viewportCenter: this.viewportCenter() });
    if (!result) return false;
    this.engine.runAction("editor.clipboard.change", () => {
      this.engine.setDoc(result.doc);
      if (entry.isPixelSelection) this.engine.setPixelSelection(null);
      this.engine.selectExactly(result.rootIds);
    });
    return true;
  }

  duplicateSelected(options: { commit?: boolean; repeatTransform?: boolean } = {}): boolean {
    const { commit = true, repeatTransform = true } = options;
    const result = duplicateSelection(
      this.engine.getDocument(),
      { selectedIds: this.engine.getSelectedIds(), selectedGroupId: this.engine.getSelectedGroupId() },
      this.duplicateMemory,
      repeatTransform,
    );
    if (!result) return false;
    this.duplicateMemory = result.memory;
    this.engine.runAction("editor.clipboard.change", () => {
      this.engine.setDoc(result.doc, { commit: false });
      // The copies' selection belongs to the duplicate's own entry, not the one before it, which undo returns to.
      this.engine.mute(() => {
        if (result.asGroupUnit) this.engine.selectGroup(result.asGroupUnit);
        else this.engine.selectExactly(result.newIds);
      });
      if (commit) this.engine.commit(null);
    });
    return true;
  }

  /** Removes the selected layers with their contents and clipped layers. */
  deleteSelected(): boolean {
    const doc = this.engine.getDocument();
    const next = withoutCopiedSet(doc, copySetOf(doc, this.unitIds()).setIds);
    if (!next) return false;
    this.engine.runAction("editor.layer.delete", () => this.engine.setDoc(next));
    this.engine.select(null);
    return true;
  }

  copyStyle(): boolean {
    const node = this.engine.getSelected();
    if (!node) return false;
    this.styleClipboard = copyStyleOf(node);
    return true;
  }

  hasStyleClipboard(): boolean {
    return this.styleClipboard !== null;
  }

  pasteStyle(): boolean {
    if (!this.styleClipboard) return false;
    const next: CanvasDocument | null = pasteStyleInto(this.engine.getDocument(), this.engine.getSelectedIds(), this.styleClipboard);
    if (!next) return false;
    this.engine.setDoc(next, { name: "editor.history.entry.pasteStyle" });
    return true;
  }

  selectSame(criterion: SelectSameCriterion): boolean {
    const primary = this.engine.getSelectedId();
    if (!primary) return false;
    this.engine.selectExactly(selectSameIds(this.engine.getDocument(), primary, criterion));
    return true;
  }
}
