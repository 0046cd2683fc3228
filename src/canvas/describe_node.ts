import type { CanvasNode } from "./nodes";
import { isFrameNode } from "./queries";

// Layer display names. The labels are message keys of the panel dictionary,
// which belongs to the shell: callers pass the shell's `t` as the translator,
// so the model carries no texts of its own.

/** Looks a message key up; returns undefined (or the key itself) when there is no text. */
export type Translate = (key: string) => string | undefined;

const KIND_LABELS: Partial<Record<string, string>> = {
  rect: "editor.layer.rect",
  ellipse: "editor.layer.ellipse",
  image: "editor.layer.image",
  canvasInstance: "editor.instance.label",
  adjustment: "editor.layer.adjustment",
};

function labelKey(node: CanvasNode): string | undefined {
  switch (node.kind) {
    case "region": return "editor.layer.region";
    case "text": return "editor.layer.text";
    case "path":
      if (node.pen === true) return "editor.layer.vector";
      if (node.arrow === true) return "editor.tool.arrow";
      if (node.line === true) return "editor.tool.line";
      if (node.poly === true) return node.polyKind === "star" ? "editor.shape.star" : "editor.shape.polygon";
      return "editor.layer.brush";
    case "group": return isFrameNode(node) ? "editor.layer.frame" : "editor.layer.group";
    case "boolean":
      return typeof node.operation === "string" && ["union", "subtract", "intersect", "exclude"].includes(node.operation)
        ? `editor.props.combine.${node.operation}`
        : "editor.layer.generic";
    default: return KIND_LABELS[node.kind];
  }
}

/** The name the layers list shows: the user's name, else a snippet, else the localised kind label. */
export function describeNode(node: CanvasNode, index: number, labels: Translate): string {
  const lookup = (key: string) => {
    const text = labels(key);
    // A translator that echoes unknown keys counts as having no text.
    return typeof text === "string" && text !== "" && text !== key ? text : undefined;
  };
  const generic = lookup("editor.layer.generic") ?? "Layer";
  const name = typeof node.name === "string" ? node.name.trim() : "";
  if (name !== "") return name;
  if (node.kind === "region" && typeof node.label === "string" && node.label !== "") return node.label.slice(0, 18);
  if (node.kind === "text" && typeof node.text === "string" && node.text !== "") return node.text.slice(0, 18);
  const key = labelKey(node);
  if (key === undefined) return `${generic} ${index + 1}`;
  return lookup(key) ?? generic;
}
