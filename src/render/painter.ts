// What a page painter is asked to draw in one frame, and what it reports.
// The stage, exports and thumbnails build a paint request from the editor's
// state; a painter turns it into pixels on a 2-D context.

import type { SpatialQuery } from "../canvas/editor/spatial_index";
import type { CanvasDocument } from "../canvas/nodes";
import type { Camera, Rect } from "../canvas/pages";
import type { BitmapLookup } from "./basic/bitmap_sources";
import type { OverlayOptions } from "./basic/stage_overlay";

export interface PaintRequest {
  /** The page; its node order is the paint order. */
  readonly doc: CanvasDocument;
  readonly viewport: Camera;
  /** Device pixels per CSS pixel (1 for a draft render). */
  readonly dpr: number;
  /** The stage's size in CSS pixels. */
  readonly stageWidth: number;
  readonly stageHeight: number;
  /** Leave out nodes that paint nothing on the stage, found through `spatialIndex` when given. */
  readonly cullOffscreen: boolean;
  readonly spatialIndex?: SpatialQuery | null;
  /** Damage in document units; when their union is small only it is cleared and repainted. */
  readonly dirtyRects?: readonly Rect[] | null;
  /** A preview edit is running; the camera is moving. */
  readonly previewMotion?: boolean;
  readonly cameraMoving?: boolean;
  /** The nodes a preview drag is moving (all by one translation while it runs). */
  readonly draggedNodeIds?: ReadonlySet<string> | null;
  /** Paint only these nodes. */
  readonly paintNodeIds?: ReadonlySet<string> | null;
  /** Leave out this node (it is shown by a field of its own while edited). */
  readonly hiddenNodeId?: string | null;
  /** Draw only the document, or only the editing chrome. */
  readonly artworkOnly?: boolean;
  readonly overlaysOnly?: boolean;
  /** Draw the page's own background. */
  readonly pageBackground: boolean;
  /** Export quality: no motion shortcuts. */
  readonly fullResolution?: boolean;
  /** Draw images and adjustment layers without their adjustments. */
  readonly bypassAdjustments?: boolean;
  /** The decoded pictures; without a lookup pictures draw as placeholders. */
  readonly bitmapOf?: BitmapLookup;
  /** The editing chrome drawn over the page (when not artwork-only). */
  readonly overlay?: OverlayOptions | null;
}

/** What one frame did, for the render statistics. */
export interface FrameReport {
  /** "partial" when only the damage was cleared and repainted; "tiles" when cached tiles were shown. */
  readonly clear: "full" | "partial" | "none" | "tiles";
  /** Nodes handed to the node painter or the plain-rectangle pass. */
  readonly nodesPainted: number;
  /** Whether every node on the stage was drawn (not a partial, tiled or overlay-only frame). */
  readonly fullDocumentPaint: boolean;
  readonly tilesDrawn: number;
  readonly tilesReused: number;
}

export interface Painter {
  /** Draws one frame of the request on the context (its canvas is the stage's backing store). */
  paint(context: CanvasRenderingContext2D, request: PaintRequest): FrameReport;
  /** Drops every cache it keeps. */
  dispose(): void;
}

/** A rectangle of the page rendered at a scale. */
export interface RegionRender {
  readonly dataUrl: string;
  readonly width: number;
  readonly height: number;
  /** The rectangle rendered, in document units. */
  readonly bounds: Rect;
}
