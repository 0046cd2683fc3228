import { freezeDeep } from "./immutability";
import { pageToLocal } from "./node_geometry";
import type { CanvasDocument, CanvasNode } from "./nodes";

// When a page is opened, regions without a host are attached to the image
// under their centre, so that they move and crop with it.

export function attachUnhostedRegions(doc: CanvasDocument): CanvasDocument {
  if (!doc.nodes.some((n) => n.kind === "region" && typeof n.hostId !== "string")) return doc;
  const images = doc.nodes.filter((n) => n.kind === "image" && n.visible !== false);
  const nodes: CanvasNode[] = [];
  for (const node of doc.nodes) {
    if (node.kind !== "region" || typeof node.hostId === "string") {
      nodes.push(node);
      continue;
    }
    const cx = node.x + node.width / 2;
    const cy = node.y + node.height / 2;
    // The topmost image wins, as it is the one the user sees under the region.
    const host = [...images].reverse().find((img) => {
      const p = pageToLocal(img, cx, cy);
      return p.x >= 0 && p.y >= 0 && p.x <= img.width && p.y <= img.height;
    });
    if (!host) continue;
    // Converting the centre keeps the region over the same pixels whatever the host's rotation.
    const centre = pageToLocal(host, cx, cy);
    nodes.push({ ...node, hostId: host.id, x: centre.x - node.width / 2, y: centre.y - node.height / 2 });
  }
  return freezeDeep({ ...doc, nodes });
}
