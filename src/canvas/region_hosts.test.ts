import { describe, expect, it } from "vitest";

import type { CanvasDocument, CanvasNode } from "./nodes";
import { attachUnhostedRegions } from "./region_hosts";

describe("region hosts", () => {
  const img = { id: "img", kind: "image", x: 100, y: 100, width: 200, height: 100, visible: true } as CanvasNode;
  const region = (id: string, x: number, y: number) => ({ id, kind: "region", x, y, width: 20, height: 20 }) as CanvasNode;

  it("attaches a region to the image under its centre in the image's local coordinates, and removes one over no image", () => {
    const doc = { version: 2, width: 500, height: 500, backgroundColor: "", nodes: [img, region("in", 150, 120), region("out", 400, 400)] } as CanvasDocument;
    const opened = attachUnhostedRegions(doc);
    expect(opened.nodes.map((n) => n.id)).toEqual(["img", "in"]);
    expect(opened.nodes[1]).toMatchObject({ hostId: "img", x: 50, y: 20 });
  });

  it("undoes the host's rotation", () => {
    const turned = { ...img, x: 0, y: 0, width: 100, height: 100, rotation: 180 } as CanvasNode;
    const doc = { version: 2, width: 500, height: 500, backgroundColor: "", nodes: [turned, region("r", 10, 10)] } as CanvasDocument;
    expect(attachUnhostedRegions(doc).nodes[1]).toMatchObject({ hostId: "img", x: expect.closeTo(70, 9), y: expect.closeTo(70, 9) });
  });
});
