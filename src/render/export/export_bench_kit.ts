import { invoke, isDesktopHost, writeFileBytes } from "../../base/host/host_bridge";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { exportBackground, exportDocument, svgOfDocument } from "./export_document";
import { renderForExport } from "./export_render";
import { saveExportFiles } from "./export_save";
import { encodeCanvas } from "./raster_encode";
import { writeSvg } from "./svg_writer";

// What the export benchmark runs inside the application's page (the desktop
// host's web view or Chromium), each piece beside its peer in the same run.
// Loaded only under test automation.

export interface ExportBenchResult {
  engine: string;
  width: number;
  height: number;
  /** Medians in milliseconds. */
  pngExport: number;
  /** The write alone (host file or browser download), to say where the time goes. */
  write: number;
  renderPlusToBlob: number;
  /** The render alone, to say where the time goes. */
  render: number;
  webp: number;
  webpBytes: number;
  /** What the canvas's own toBlob("image/webp") gave, in time and type. */
  canvasWebp: number;
  canvasWebpType: string;
  svg: number;
  /** The SVG writer without measuring text (lines unwrapped, widths estimated), to say what measuring costs. */
  svgUnmeasured: number;
  /** The SVG as the export makes it: pictures and rasters looked for, then written with text measured. */
  svgExport: number;
  json: number;
  wrotePath: string | null;
}

/** A 1440 × 900 page of `count` layers: rectangles, ellipses, gradients and short texts. */
export function benchPage(count: number): CanvasDocument {
  let seed = 42;
  const next = () => {
    seed ^= seed << 13;
    seed ^= seed >>> 17;
    seed ^= seed << 5;
    return (seed >>> 0) / 4294967296;
  };
  const nodes: CanvasNode[] = [];
  for (let i = 0; i < count; i++) {
    const base = { id: `n${i}`, x: next() * 1400, y: next() * 860, width: 8 + next() * 60, height: 8 + next() * 40, opacity: 1, visible: true, rotation: next() < 0.1 ? next() * 90 : 0 };
    const colour = `#${Math.floor(next() * 0xffffff).toString(16).padStart(6, "0")}`;
    switch (i % 10) {
      case 0:
        nodes.push({ ...base, kind: "text", text: `Label ${i}`, fontSize: 12, fill: colour } as CanvasNode);
        break;
      case 1:
        nodes.push({ ...base, kind: "rect", fill: `linear-gradient(${Math.floor(next() * 360)}deg, ${colour}, #ffffff)`, cornerRadius: 4 } as CanvasNode);
        break;
      case 2:
      case 3:
        nodes.push({ ...base, kind: "ellipse", fill: colour, stroke: "#000000", strokeWidth: 1 } as CanvasNode);
        break;
      default:
        nodes.push({ ...base, kind: "rect", fill: colour, cornerRadius: i % 3 === 0 ? 6 : 0 } as CanvasNode);
    }
  }
  return { version: 2, width: 1440, height: 900, backgroundColor: "#f4f4f4", nodes };
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

async function timed<T>(work: () => Promise<T> | T): Promise<[number, T]> {
  const start = performance.now();
  const value = await work();
  return [performance.now() - start, value];
}

function canvasBlob(canvas: HTMLCanvasElement, type: string, quality?: number): Promise<Blob | null> {
  return new Promise((resolve) => canvas.toBlob(resolve, type, quality));
}

/** The SVG pieces `rounds` times each, alternating with JSON.stringify of the same page. */
async function svgTimes(doc: CanvasDocument, rounds: number): Promise<Pick<ExportBenchResult, "svg" | "svgUnmeasured" | "svgExport" | "json">> {
  const svg: number[] = [];
  const svgUnmeasured: number[] = [];
  const svgExport: number[] = [];
  const json: number[] = [];
  const measureCtx = document.createElement("canvas").getContext("2d");
  for (let r = 0; r < rounds; r++) {
    svg.push((await timed(() => writeSvg(doc, { measureCtx })))[0]);
    svgUnmeasured.push((await timed(() => writeSvg(doc)))[0]);
    svgExport.push((await timed(() => svgOfDocument(doc, { transparent: false })))[0]);
    json.push((await timed(() => JSON.stringify(doc)))[0]);
  }
  return { svg: median(svg), svgUnmeasured: median(svgUnmeasured), svgExport: median(svgExport), json: median(json) };
}

/** The SVG pieces alone, for measuring the writer without the raster exports around it. */
export async function runSvgBench(options: { count?: number; rounds?: number } = {}): Promise<Pick<ExportBenchResult, "svg" | "svgUnmeasured" | "svgExport" | "json"> & { engine: string }> {
  return { engine: navigator.userAgent, ...(await svgTimes(benchPage(options.count ?? 10_000), options.rounds ?? 5)) };
}

/** Runs each piece `rounds` times, alternating with its peer; `savePath` (host) is a path the host granted for the write. */
export async function runExportBench(options: { count?: number; rounds?: number; savePath?: string | null } = {}): Promise<ExportBenchResult> {
  const doc = benchPage(options.count ?? 10_000);
  const rounds = options.rounds ?? 5;
  const savePath = options.savePath ?? null;
  const png: number[] = [];
  const write: number[] = [];
  const peer: number[] = [];
  const renderOnly: number[] = [];
  let size = { width: 0, height: 0 };
  for (let r = 0; r < rounds; r++) {
    const [tPeer, peerRender] = await timed(async () => {
      const rendered = await renderForExport({ doc, scale: 2, background: exportBackground(doc) });
      await canvasBlob(rendered.canvas, "image/png");
      return rendered;
    });
    peer.push(tPeer);
    size = { width: peerRender.width, height: peerRender.height };
    const [tRender] = await timed(() => renderForExport({ doc, scale: 2, background: exportBackground(doc) }));
    renderOnly.push(tRender);
    let tWrite = 0;
    const [tPng] = await timed(async () => {
      const output = await exportDocument(doc, { format: "png", scale: 2, range: "frame", transparent: false, name: "bench" });
      [tWrite] = await timed(async () => {
        if (savePath) await writeFileBytes(savePath, output.files[0]!.bytes);
        else if (!isDesktopHost()) await saveExportFiles(output.files);
      });
    });
    png.push(tPng);
    write.push(tWrite);
  }
  const rendered = await renderForExport({ doc, scale: 2, background: exportBackground(doc) });
  const webp: number[] = [];
  const canvasWebp: number[] = [];
  let webpBytes = 0;
  let canvasWebpType = "";
  for (let r = 0; r < rounds; r++) {
    const [t, blob] = await timed(() => encodeCanvas(rendered.canvas, "webp", 0.9));
    webp.push(t);
    webpBytes = blob.size;
    const [tc, own] = await timed(() => canvasBlob(rendered.canvas, "image/webp", 0.9));
    canvasWebp.push(tc);
    canvasWebpType = own?.type ?? "none";
  }
  const svgPieces = await svgTimes(doc, rounds);
  return {
    engine: navigator.userAgent,
    ...size,
    pngExport: median(png),
    write: median(write),
    renderPlusToBlob: median(peer),
    render: median(renderOnly),
    webp: median(webp),
    webpBytes,
    canvasWebp: median(canvasWebp),
    canvasWebpType,
    ...svgPieces,
    wrotePath: savePath,
  };
}

/** Asks the host for a path to write to (a save dialog the benchmark answers), so the write is a granted one. */
export async function benchSavePath(): Promise<string | null> {
  return isDesktopHost() ? invoke<string | null>("pick_save_file", { options: { default_name: "bench@2x.png" } }) : null;
}
