import type { PaletteEntry, PaletteSection, SectionName } from "./palette_search";

// The palette's list as rows of one height (section headings and entries),
// and the slice of them a scrolled list shows: long lists draw only the rows
// in view.

export const ROW_HEIGHT = 32;
/** Rows drawn beyond each edge of the view, so a quick scroll shows no gap. */
const OVERSCAN = 4;

export type PaletteRow = { readonly kind: "heading"; readonly section: SectionName } | { readonly kind: "entry"; readonly entry: PaletteEntry; readonly position: number };

/** The rows of the sections; `position` counts entries only, as the highlight does. */
export function paletteRows(sections: readonly PaletteSection[]): PaletteRow[] {
  const rows: PaletteRow[] = [];
  let position = 0;
  for (const section of sections) {
    rows.push({ kind: "heading", section: section.name });
    for (const entry of section.entries) rows.push({ kind: "entry", entry, position: position++ });
  }
  return rows;
}

/** The first and past-the-last row to draw for a scroll offset and view height. */
export function visibleRowRange(rowCount: number, scrollTop: number, viewHeight: number): { start: number; end: number } {
  const start = Math.max(0, Math.floor(scrollTop / ROW_HEIGHT) - OVERSCAN);
  const end = Math.min(rowCount, Math.ceil((scrollTop + viewHeight) / ROW_HEIGHT) + OVERSCAN);
  return { start, end: Math.max(start, end) };
}

/** The scroll offset that brings a row into view, or the same offset when it is already in view. */
export function scrollToShow(rowIndex: number, scrollTop: number, viewHeight: number): number {
  const top = rowIndex * ROW_HEIGHT;
  if (top < scrollTop) return top;
  if (top + ROW_HEIGHT > scrollTop + viewHeight) return top + ROW_HEIGHT - viewHeight;
  return scrollTop;
}

/** The highlight after a key: arrows move round the list, Home and End go to its ends; null for other keys. */
export function movedHighlight(key: string, highlight: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case "ArrowDown": return (highlight + 1) % count;
    case "ArrowUp": return (highlight - 1 + count) % count;
    case "Home": return 0;
    case "End": return count - 1;
    default: return null;
  }
}
