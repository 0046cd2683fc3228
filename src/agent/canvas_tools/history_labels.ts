// The fixed history labels of agent edits, as the history panel shows them.

export const AGENT_HISTORY_LABEL = {
  dozazeShape: "AI: Dozaze shape",
  deleteLayers: "AI: Delete layers",
  groupLayers: "AI: Group Layers",
  renameLayer: "AI: Rename Layer",
  dozazeFrame: "AI: Dozaze frame",
  mutateLayerStyle: "AI: Mutate Layer Style",
  mutateAutoLayout: "AI: Mutate Auto Layout",
  ungroupLayers: "AI: Ungroup Layers",
  /** `mutate_layer_layout` records its change as the document-set action. */
  mutateLayerLayout: "editor.document.set",
  duplicateLayer: "editor.history.entry.duplicate",
  reorderLayer: "editor.history.entry.layerOrder",
} as const;
